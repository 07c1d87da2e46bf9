// server/text_entities.h
//
// CTextEntities: every text entity (a corpus file, or an external entity
// that one includes) that the indexer recorded, with its name, path,
// encoding and inclusion point, read at start-up from the occurrences of
// the corpus-namespace markers "ename", "encoding", "path" and "attach".
// Not thread-safe; built once, then only read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace server {

class ServerContext;
namespace index {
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

  // Fills the table. Reports "No text entities found" when the index has
  // no "ename" marker, or a message naming the damaged marker when the four
  // markers disagree, and returns false.
  bool Load(index::IndexReaders& readers, ServerContext& context);

  std::int32_t Count() const { return static_cast<std::int32_t>(entities_.size()); }
  // Precondition: 0 <= e < Count().
  const Entity& Get(std::int32_t e) const { return entities_[static_cast<std::size_t>(e)]; }
  // The top-level entity that includes e (e itself for a top-level text);
  // −1 for −1 and for numbers outside the table. A parent chain that loops
  // ends at the entity where it would repeat.
  std::int32_t RootOf(std::int32_t e) const;
  // The path of an entity's file: the header and bibliography files for
  // entities 0 and 1, else its path under the corpus's textpath.
  std::u16string FilePath(std::int32_t e, const ServerContext& context) const;

 private:
  std::vector<Entity> entities_;
};

}  // namespace server
