// server/text_entities.h
//
// CTextEntities: every text entity (a corpus file, or an external entity
// that one includes) that the indexer recorded, with its name, path,
// encoding and inclusion point, read from the occurrences of the
// corpus-namespace markers "ename", "encoding", "path" and "attach".
// Start-up checks that the four markers are there, one occurrence per
// entity each; the table itself is read the first time an entity is asked
// for (few queries need one, and reading it inflates occurrence blocks and
// every entity's name).
//
// It also reads a byte range of an entity's file back as UTF-16 text with
// the ICU converter of the entity's recorded encoding (the shared
// indexer::TextDecoder), mapping byte offsets inside the range to unit
// indexes of the text.
// Threads: under the server's call lock. The table is built on the first
// request and then only read; the decoder and the open files are reused by
// every read.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "index_core/text_decoder.h"
#include "platform/file.h"

namespace server {

class ServerContext;
namespace index {
class BootReport;
class IndexReaders;
}

class CTextEntities {
 public:
  struct Entity {
    std::u16string name;
    std::u16string path;       // relative to the corpus's textpath
    std::u16string encoding;   // ICU converter name
    std::int32_t parent = -1;  // including entity, −1 for a top-level text
    std::int32_t attachOffset = 0;     // inclusion point's byte offset + 1
    std::int32_t attachWordCount = 0;  // running word count there
  };

  // Checks the markers. Reports "No text entities found" when the index
  // has no "ename" marker, or a message naming the damaged marker when the
  // four markers disagree, and returns false. The readers must outlive the
  // table.
  bool Load(index::IndexReaders& readers, index::BootReport& report);

  std::int32_t Count() const { return count_; }
  // Precondition: 0 <= e < Count(). Reads the table the first time; throws
  // code 0 "Text entity table damaged: ..." when an attach value is not
  // sound, and what a damaged occurrence block throws.
  const Entity& Get(std::int32_t e) const {
    if (!read_) read();
    return entities_[static_cast<std::size_t>(e)];
  }
  // The top-level entity that includes e (e itself for a top-level text);
  // −1 for −1 and for numbers outside the table. A parent chain that loops
  // ends at the entity where it would repeat.
  std::int32_t RootOf(std::int32_t e) const;
  // The path of an entity's file: the header and bibliography files for
  // entities 0 and 1, else its path under the corpus's textpath.
  std::u16string FilePath(std::int32_t e, const ServerContext& context) const;

  // The bytes [offset, offset + length) of entity e's file, decoded. start
  // and end go in as byte offsets within the range and come out as the
  // indexes of the first units whose bytes begin at or after them (the
  // text's length when none does). Throws code 10 "Missing text" when e is
  // no entity, the range is negative or does not lie inside the file (also
  // a file truncated since indexing), or the file cannot be read; code 11
  // "Cannot make decoder" when ICU has no converter for the encoding.
  // Encodings whose converters keep state across bytes (ISO-2022, UTF-7,
  // SCSU, BOCU-1, HZ, stateful EBCDIC, and UTF-16/UTF-32 with their byte
  // order left to a signature) are decoded from the file's start, so the
  // range reads as it did when the whole file was indexed.
  std::u16string ReadText(std::int32_t e, std::int64_t offset, std::int64_t length,
                          std::int64_t& start, std::int64_t& end, const ServerContext& context);
  // The same for bytes already read: the whole of bytes is decoded.
  std::u16string Decode(std::int32_t e, std::string_view bytes, std::int64_t& start, std::int64_t& end);

  CTextEntities() = default;
  // A table of the given entities (tools and tests).
  explicit CTextEntities(std::vector<Entity> entities)
      : count_(static_cast<std::int32_t>(entities.size())), read_(true), entities_(std::move(entities)) {}
  CTextEntities(const CTextEntities&) = delete;
  CTextEntities& operator=(const CTextEntities&) = delete;

 private:
  // Makes the converter of e's encoding the decoder's; throws code 11.
  void selectDecoder(std::int32_t e);
  // Decodes bytes; the units whose bytes begin before skip are dropped,
  // start and end (offsets into bytes) become unit indexes of the rest.
  // Throws code 10 when the converter fails.
  std::u16string decode(std::string_view bytes, std::int64_t skip, std::int64_t& start,
                        std::int64_t& end);

  void read() const;

  index::IndexReaders* readers_ = nullptr;
  std::int32_t count_ = 0;
  // Read on the first Get, under the server's call lock.
  mutable bool read_ = false;
  mutable std::vector<Entity> entities_;
  indexer::TextDecoder decoder_;
  // The files read last, most recent first: concordance lines come from a
  // few texts at a time.
  struct OpenFile {
    std::int32_t entity = -1;
    platform::InputFile in;
  };
  static constexpr std::size_t kOpenFiles = 8;
  std::list<OpenFile> files_;
  platform::InputFile* openFile(std::int32_t e, const ServerContext& context);
};

}  // namespace server
