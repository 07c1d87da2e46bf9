// vostel/tests/vostel_fixture.h
//
// What the legacy server's tests share: scratch directories, corpora
// indexed by the real nuvra-indexer (the bundled sample corpus and a
// generated one, each indexed once per test program), hit files, and text
// helpers. Uses the platform layer only, so the library's own tests can
// link it beside the shared library.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vostel::testing {

namespace fs = std::filesystem;

std::string u8(std::u16string_view text);
std::u16string u16(std::string_view text);

// A fresh directory, removed with everything in it at the end.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const fs::path& path() const { return path_; }
  fs::path operator/(std::string_view name) const { return path_ / name; }

 private:
  fs::path path_;
};

// An external entity a text of a corpus includes: the text's file (below
// the corpus root) and the reference in it.
struct IncludedEntity {
  std::string file;
  std::string reference;
};

// A corpus project indexed by the real indexer, with what its texts
// include, as its description says.
struct IndexedCorpus {
  fs::path root;
  std::vector<IncludedEntity> entities;
  fs::path parameterFile() const { return root / "corpus_parameters.xml"; }
  fs::path index() const { return root / "index"; }
};

// The sample corpus (samples/demo), indexed once per test program.
const IndexedCorpus& sampleCorpus();
// A generated corpus of about 120,000 words in 12 texts (several pages of
// occurrences), indexed once per test program.
const IndexedCorpus& generatedCorpus();
// A copy of an indexed corpus in dir, for tests that damage it.
IndexedCorpus copyCorpus(const IndexedCorpus& from, const fs::path& dir);
// The sample corpus with more texts (path under texts/, bytes) at the end
// of its file list, indexed in dir.
struct ExtraText {
  std::string path;
  std::string bytes;
};
IndexedCorpus sampleWithTexts(const fs::path& dir, const std::vector<ExtraText>& texts);
// Indexes a corpus (a changed copy) again with the real indexer.
void reindex(const IndexedCorpus& corpus);

// A hit record as the solution files hold it.
struct Hit {
  std::int32_t thread = 0, word = 0, position = 0, extent = 0, lastOffset = 0, length = 0,
               reserved = 0, followingToken = 0;
  bool operator==(const Hit&) const = default;
};
void writeHits(const fs::path& file, const std::vector<Hit>& hits);
std::vector<Hit> readHits(const fs::path& file);
// Hits whose fields follow from i: thread i / perThread, word i, position
// 10 * i, extent i % 7.
std::vector<Hit> numberedHits(int n, int perThread);

std::string readBytes(const fs::path& file);
void writeBytes(const fs::path& file, std::string_view bytes);
// A UTF-16LE file with a byte-order mark, one U+000A after each line.
void writeUtf16Lines(const fs::path& file, const std::vector<std::u16string>& lines);
// Sets the 32-bit little-endian integer at offset.
void setI32(const fs::path& file, std::uint64_t offset, std::int32_t value);
std::int32_t getI32(const fs::path& file, std::uint64_t offset);

}  // namespace vostel::testing
