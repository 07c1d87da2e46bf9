// corpus_model/bounded_dom_parser.cpp
#include "corpus_model/bounded_dom_parser.h"

#include <algorithm>


#include "platform/format.h"

namespace corpus_model {

namespace {

// Far above what these files honestly need (a header that spells every
// special character as an entity has about one reference per character),
// far below what would take noticeable time.
constexpr std::int64_t kUnitFloor = std::int64_t{1} << 20;
constexpr std::int64_t kUnitFactor = 4;
constexpr std::int64_t kUnitCap = std::int64_t{1} << 26;
constexpr std::int64_t kReferenceFloor = 10000;
constexpr std::int64_t kReferenceCap = 1000000;

}  // namespace

std::int64_t BoundedDomParser::UnitBound(std::size_t bytes) {
  return std::min(kUnitCap, std::max(kUnitFloor, kUnitFactor * static_cast<std::int64_t>(bytes)));
}

std::int64_t BoundedDomParser::ReferenceBound(std::size_t bytes) {
  return std::min(kReferenceCap, std::max(kReferenceFloor, static_cast<std::int64_t>(bytes)));
}

BoundedDomParser::BoundedDomParser(bool refuseDocumentType)
    : refuseDocumentType_(refuseDocumentType) {
  setSecurityManager(&security_);
  SetDocumentSize(0);
}

void BoundedDomParser::SetDocumentSize(std::size_t bytes) {
  units_ = references_ = 0;
  unitBound_ = UnitBound(bytes);
  referenceBound_ = ReferenceBound(bytes);
  // The parser's own count also covers references in attribute values.
  security_.setEntityExpansionLimit(static_cast<XMLSize_t>(referenceBound_));
}

void BoundedDomParser::docCharacters(const XMLCh* chars, XMLSize_t length, bool cdataSection) {
  units_ += static_cast<std::int64_t>(length);
  if (units_ > unitBound_)
    throw Refused{platform::format(u"entity expansion makes more than %d characters of text",
                                    static_cast<long long>(unitBound_))};
  xercesc::XercesDOMParser::docCharacters(chars, length, cdataSection);
}

void BoundedDomParser::startEntityReference(const xercesc::XMLEntityDecl& entity) {
  if (++references_ > referenceBound_)
    throw Refused{platform::format(u"more than %d entity references",
                                    static_cast<long long>(referenceBound_))};
  xercesc::XercesDOMParser::startEntityReference(entity);
}

void BoundedDomParser::doctypeDecl(const xercesc::DTDElementDecl& root, const XMLCh* publicId,
                                   const XMLCh* systemId, bool hasIntSubset, bool hasExtSubset) {
  // Refused before the internal subset is read: nothing it declares counts.
  if (refuseDocumentType_)
    throw Refused{u"a document type declaration (DOCTYPE) is not allowed in this file"};
  xercesc::XercesDOMParser::doctypeDecl(root, publicId, systemId, hasIntSubset, hasExtSubset);
}

}  // namespace corpus_model
