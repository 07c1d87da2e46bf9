// corpus_model/nvcorpus_reader.cpp
//
// Reads corpus description files; the layout is in nvcorpus_format.h, the
// writer in nvcorpus_writer.cpp.
#include "corpus_model/nvcorpus_format.h"

#include <limits>

#include <xercesc/dom/DOMAttr.hpp>
#include <xercesc/dom/DOMDocument.hpp>

#include "corpus_model/dom_buffer_parser.h"
#include "platform/xml.h"

namespace corpus_model {

NvcorpusDocument::NvcorpusDocument() = default;
NvcorpusDocument::~NvcorpusDocument() = default;

// Each call starts with a new parser, so a failed call also discards the document of an earlier
// successful one, and Root() gives null afterwards.
bool NvcorpusDocument::Parse(std::string_view bytes, std::u16string_view systemId) {
  parser_ = std::make_unique<DomBufferParser>(nullptr, nullptr);
  if (parser_->Parse(bytes, systemId) != 0 || parser_->Document() == nullptr) {
    parser_.reset();
    return false;
  }
  return true;
}

const xercesc::DOMElement* NvcorpusDocument::Root() const {
  if (parser_ == nullptr || parser_->Document() == nullptr) return nullptr;
  const xercesc::DOMElement* root = parser_->Document()->getDocumentElement();
  return root != nullptr && platform::xview(root->getNodeName()) == u"nvcorpus" ? root : nullptr;
}

// Needs no successful Parse: Child, Text and Attribute all accept null, so without an nvcorpus
// root the result has empty strings, port 0 and local true.
NvcorpusDescription NvcorpusDocument::Description() const {
  const xercesc::DOMElement* root = Root();
  NvcorpusDescription d;
  d.name = Attribute(root, u"name");
  // Only the exact value "no" makes a corpus remote; a missing attribute, or a spelling such as
  // "No", leaves it local.
  d.local = Attribute(root, u"local") != u"no";
  d.protocol = Text(Child(root, u"protocol"));
  d.host = Text(Child(root, u"dns"));
  // An absent or empty port element reads as 0, and a negative number is raised to 0 before the
  // cast, which would otherwise turn -1 into 4294967295.
  const int port = LeadingNumber(Text(Child(root, u"port")));
  d.port = port < 0 ? 0 : static_cast<std::uint32_t>(port);
  d.styleSheet = Text(Child(root, u"ss"));
  return d;
}

// Looks at direct children only and returns the first match, so a repeated element is ignored
// after its first occurrence and a nested one is not found.
const xercesc::DOMElement* NvcorpusDocument::Child(const xercesc::DOMElement* parent,
                                                   std::u16string_view name) {
  if (parent == nullptr) return nullptr;
  for (const xercesc::DOMNode* n = parent->getFirstChild(); n != nullptr; n = n->getNextSibling()) {
    if (n->getNodeType() == xercesc::DOMNode::ELEMENT_NODE && platform::xview(n->getNodeName()) == name)
      return static_cast<const xercesc::DOMElement*>(n);
  }
  return nullptr;
}

std::u16string NvcorpusDocument::Text(const xercesc::DOMNode* node) {
  return node == nullptr ? std::u16string() : std::u16string(platform::xview(node->getTextContent()));
}

std::u16string NvcorpusDocument::Attribute(const xercesc::DOMElement* element, std::u16string_view name) {
  if (element == nullptr) return {};
  const std::u16string key(name);
  const xercesc::DOMAttr* a = element->getAttributeNode(key.c_str());
  return a == nullptr ? std::u16string() : std::u16string(platform::xview(a->getValue()));
}

// Reads as far as the number goes and ignores the rest: " 42abc" gives 42, "-7" gives -7, and text
// without a leading digit gives 0.
int NvcorpusDocument::LeadingNumber(std::u16string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == u' ' || text[i] == u'\t' || text[i] == u'\n' || text[i] == u'\r')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
  long long v = 0;
  while (i < text.size() && text[i] >= u'0' && text[i] <= u'9') {
    v = v * 10 + (text[i] - u'0');
    // Testing after each digit keeps v small enough for long long however many digits follow;
    // 2147483648 is the first value to be clamped.
    if (v > std::numeric_limits<int>::max())
      return negative ? std::numeric_limits<int>::min() : std::numeric_limits<int>::max();
    ++i;
  }
  return static_cast<int>(negative ? -v : v);
}

}  // namespace corpus_model
