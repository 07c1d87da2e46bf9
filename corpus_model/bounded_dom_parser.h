// corpus_model/bounded_dom_parser.h
//
// BoundedDomParser: the DOM parser of the project's own files (parameter
// file, file list, corpus header). It bounds what a document can make the
// parser do: entity references are bounded in number, and the text they
// expand to in amount, both relative to the document's size and with an
// absolute cap, so that an entity bomb (nested or repeated expansion) ends
// the parse at once instead of running for minutes or exhausting memory.
// Optionally a document type declaration is refused outright (the
// parameter file and the file list never have one). Not thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/util/SecurityManager.hpp>

namespace corpus_model {

class BoundedDomParser : public xercesc::XercesDOMParser {
 public:
  // Thrown out of parse when the document passes a bound, or has a
  // document type where none is allowed.
  struct Refused {
    std::u16string message;
  };

  explicit BoundedDomParser(bool refuseDocumentType);

  // Before each parse: the document's size in bytes, which sets the bounds.
  void SetDocumentSize(std::size_t bytes);

  // The bounds for a document of this many bytes.
  static std::int64_t UnitBound(std::size_t bytes);
  static std::int64_t ReferenceBound(std::size_t bytes);

  void docCharacters(const XMLCh* chars, XMLSize_t length, bool cdataSection) override;
  void startEntityReference(const xercesc::XMLEntityDecl& entity) override;
  void doctypeDecl(const xercesc::DTDElementDecl& root, const XMLCh* publicId,
                   const XMLCh* systemId, bool hasIntSubset, bool hasExtSubset) override;

 private:
  bool refuseDocumentType_;
  xercesc::SecurityManager security_;
  std::int64_t units_ = 0, references_ = 0;
  std::int64_t unitBound_ = 0, referenceBound_ = 0;
};

}  // namespace corpus_model
