// index_core/tests/index_fixture.h
//
// Small index file sets for the reader tests, written field by field with
// the shared format codecs: a list of dictionary entries (in file order)
// and the token sequence in location order. Also the test helpers that
// make an other-endian copy of an index and that damage files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "index_core/dict_format.h"
#include "index_core/locs_format.h"

namespace server::testing {

struct FixtureEntry {
  std::int32_t kind = 0;
  std::u16string key;
  std::u16string q1, q2 = u"0", q3, q4 = u"0";
  std::u16string form;
  std::vector<std::u16string> values;  // one per additional key (kind 0)
  bool accelerate = false;             // give it an accelerator row
};

struct FixtureToken {
  std::int32_t entry = 0;
  std::int32_t text = 0;  // text (document) number
  std::int32_t value = 0;
};

struct FixtureSpec {
  std::vector<std::u16string> addkeys;                 // idents of the additional keys
  std::vector<std::vector<int>> schemes;               // column lists (−1: the key)
  std::vector<FixtureEntry> entries;                   // nvdbdict order
  std::vector<FixtureToken> tokens;                    // location order
  std::int32_t documents = 1;                          // accelerator width
  std::int32_t buckets = 7;                            // few, so chains form
  std::int32_t recordsPerBlock = 30000;
};

// What the files say, for the checks.
struct FixtureModel {
  std::vector<std::u16string> strings;                 // by string id
  std::vector<indexer::DictEntryRecord> dictionary;
  std::vector<indexer::LocRecord> locs;                // by nvdblocs position
  std::vector<std::vector<std::int32_t>> accelRows;
  struct LemmaTable {
    std::vector<int> columns;
    std::vector<std::vector<std::u16string>> lemmaColumns;  // lemma order
    std::vector<std::int32_t> lemmaFrequency;
  };
  std::vector<LemmaTable> lemmaTables;                 // file order (nvdblemma0 first)
};

// Writes nvid.xml, nvdbwl, nvdbdict, nvdbtype, nvdblemma*, nvdblocs,
// nvdbthread and nvdbaccel into dir (little-endian) and returns what they
// hold.
FixtureModel writeFixtureIndex(const FixtureSpec& spec, const std::filesystem::path& dir);

// A copy of the index in from, written into to with every 32-bit integer
// and 16-bit text unit in the other byte order (blocks re-compressed).
void writeOtherEndianCopy(const std::filesystem::path& from, const std::filesystem::path& to);

// Damage.
void truncateBy(const std::filesystem::path& file, std::uint64_t bytes);
void flipByte(const std::filesystem::path& file, std::uint64_t offset);
void setI32(const std::filesystem::path& file, std::uint64_t offset, std::int32_t value);
void copyIndex(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace server::testing
