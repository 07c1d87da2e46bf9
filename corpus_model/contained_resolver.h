// corpus_model/contained_resolver.h
//
// CContainedResolver, the entity resolver of the parsers that read corpus
// texts and the corpus header: a document may include only files of the
// corpus itself. An identifier (of an external entity, of the external DTD
// subset, of a schema) is resolved against the entity that declares it,
// symbolic links are followed, and the file is read only when it lies
// inside one of the given directory trees (for the indexer: the root
// directory, the text directory and the directories of the header and the
// bibliography) and is a regular file.
// Anything else (also a file that is missing) is refused: it reads as
// empty, nothing of it is indexed, and the sink is told why. Remote
// identifiers are never fetched.
//
// One resolver per parser; not thread-safe.
#pragma once

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <xercesc/util/XMLEntityResolver.hpp>

namespace corpus_model {

class CContainedResolver : public xercesc::XMLEntityResolver {
 public:
  enum class Refusal { kRemote, kOutside, kNotAFile };
  using Sink = std::function<void(std::u16string_view systemId, Refusal why)>;

  // trees: the directories whose files may be read (made canonical here;
  // one that does not exist admits nothing).
  void SetTrees(const std::vector<std::u16string>& trees);
  void SetSink(Sink sink) { sink_ = std::move(sink); }

  xercesc::InputSource* resolveEntity(xercesc::XMLResourceIdentifier* resource) override;

  // Whether the identifier was refused since the last Reset.
  bool Refused(std::u16string_view systemId) const {
    return refused_.count(std::u16string(systemId)) != 0;
  }
  void Reset() { refused_.clear(); }

  // The file an identifier names, before containment is checked: absolute
  // ones as they stand ("\" read as "/"), file: URLs as their path, relative
  // ones beside the base (the declaring entity's identifier).
  static std::filesystem::path Locate(std::u16string_view systemId, std::u16string_view base);

 private:
  bool inside(const std::filesystem::path& canonical) const;
  xercesc::InputSource* refuse(std::u16string_view systemId, Refusal why);

  std::vector<std::filesystem::path> trees_;
  std::set<std::u16string> refused_;
  Sink sink_;
};

}  // namespace corpus_model
