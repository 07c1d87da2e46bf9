// server/xpath.h
//
// XPath over one corpus text, answered from the index rather than from a
// parsed document: element nodes are rebuilt from the start-tag and
// end-tag occurrences of elements, attribute values from the attribute
// entries recorded with a start tag, and an element's text is read back
// from its source file. The subset: paths of element names ("/", "//"),
// attributes ("@n", "@p:n"), string and integer literals, predicates,
// comparisons, boolean and integer operators, and the functions last(),
// position(), count(e) and cql('query'), which tells whether a CQL query
// matches inside the context element.
//
// Values: a node set (in document order), a string, an integer or a
// boolean. An expression that does not parse, or uses what the subset
// lacks (axes, ".", "..", variables, other functions), gives no value;
// nothing is thrown for it.
// Not thread-safe, like the server.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "server/include/nuvro.h"

namespace server {

class CNuvroServer;

class CNuvroXpathValue final : public NUVRO_NAMESPACE::CNuvroIXpathValue {
 public:
  enum Kind { kNodeSet = 0, kString = 1, kNumber = 2, kBoolean = 3 };
  // One node: an element (its start and end tags) or a value.
  struct Node {
    bool element = true;
    std::int32_t start = 0, end = 0;              // tag positions
    std::int32_t startEntity = 0, startOffset = 0;
    std::int32_t endEntity = 0, endOffset = 0;
    std::int32_t link = 0;                        // what its children's element id is
    std::u16string name, ns;                      // the element's, as found (a value: its attribute's name, prefix)
    std::u16string value;                         // a value node's text
  };

  CNuvroXpathValue(CNuvroServer& server, Kind kind) : server_(&server), kind_(kind) {}

  // A node set: the text of its first node (an element's source from its
  // start tag up to its end tag), "" when it is empty; a string or number
  // its text; a boolean "true" or "false". Throws code 10 "Missing text"
  // when an element's source cannot be read, code 11 when it cannot be
  // decoded.
  const char16_t* getText() override;

  Kind kind() const { return kind_; }

  // Payloads (by kind).
  std::vector<Node> nodes;
  std::u16string text;  // string, or the number as "%d"
  long long number = 0;
  bool boolean = false;

 private:
  CNuvroServer* server_;
  Kind kind_;
  std::u16string result_;
};

// The value of the expression over text t; null when it cannot be parsed
// or evaluated.
std::unique_ptr<CNuvroXpathValue> evaluateXpath(CNuvroServer& server, int text, std::u16string_view expression);

// The source text of an element node (see getText).
std::u16string elementText(CNuvroServer& server, const CNuvroXpathValue::Node& node);

}  // namespace server
