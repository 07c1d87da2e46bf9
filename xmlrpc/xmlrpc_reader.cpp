// xmlrpc/xmlrpc_reader.cpp
#include "xmlrpc/xmlrpc_reader.h"

#include <charconv>
#include <climits>

#include <xercesc/dom/DOMNode.hpp>

#include "platform/xml.h"

namespace xmlrpc {

namespace {

using xercesc::DOMNode;

bool isElementNamed(const DOMNode* n, std::u16string_view name) {
  return n->getNodeType() == DOMNode::ELEMENT_NODE && platform::xview(n->getNodeName()) == name;
}

// The node after n in document order within root's subtree, or null.
const DOMNode* nextInSubtree(const DOMNode* n, const DOMNode* root) {
  if (const DOMNode* c = n->getFirstChild()) return c;
  while (n != root) {
    if (const DOMNode* s = n->getNextSibling()) return s;
    n = n->getParentNode();
  }
  return nullptr;
}

// The text of every text and CDATA node below an element, joined.
std::u16string textOf(const DOMNode* element) {
  std::u16string out;
  for (const DOMNode* n = nextInSubtree(element, element); n != nullptr; n = nextInSubtree(n, element)) {
    const auto type = n->getNodeType();
    if (type == DOMNode::TEXT_NODE || type == DOMNode::CDATA_SECTION_NODE)
      out += platform::xview(n->getNodeValue());
  }
  return out;
}

bool isBlank(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

}  // namespace

const DOMElement* firstDescendant(const DOMNode* node, std::u16string_view name) {
  if (node == nullptr) return nullptr;
  for (const DOMNode* n = nextInSubtree(node, node); n != nullptr; n = nextInSubtree(n, node))
    if (isElementNamed(n, name)) return static_cast<const DOMElement*>(n);
  return nullptr;
}

std::vector<const DOMElement*> descendants(const DOMNode* node, std::u16string_view name) {
  std::vector<const DOMElement*> out;
  if (node == nullptr) return out;
  for (const DOMNode* n = nextInSubtree(node, node); n != nullptr; n = nextInSubtree(n, node))
    if (isElementNamed(n, name)) out.push_back(static_cast<const DOMElement*>(n));
  return out;
}

const DOMElement* xmlrpcParam(const DOMNode* node, int i) {
  if (node == nullptr || i < 0) return nullptr;
  int seen = 0;
  for (const DOMNode* n = nextInSubtree(node, node); n != nullptr; n = nextInSubtree(n, node))
    if (isElementNamed(n, u"param") && seen++ == i) return static_cast<const DOMElement*>(n);
  return nullptr;
}

const DOMElement* xmlrpcValue(const DOMNode* node) { return firstDescendant(node, u"value"); }

int parseI4(std::u16string_view t) {
  std::size_t i = 0;
  while (i < t.size() && isBlank(t[i])) ++i;
  bool negative = false;
  if (i < t.size() && (t[i] == u'+' || t[i] == u'-')) negative = t[i++] == u'-';
  long long v = 0;
  for (; i < t.size() && t[i] >= u'0' && t[i] <= u'9'; ++i) {
    v = v * 10 + (t[i] - u'0');
    if (v > static_cast<long long>(INT_MAX) + 1) v = static_cast<long long>(INT_MAX) + 1;
  }
  if (negative) v = -v;
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

double parseDouble(std::u16string_view t) {
  std::size_t i = 0;
  while (i < t.size() && isBlank(t[i])) ++i;
  // from_chars takes no "+" and works on bytes: the ASCII run that can
  // belong to a number is copied out; anything else ends it.
  std::string ascii;
  if (i < t.size() && t[i] == u'+') ++i;
  for (; i < t.size() && t[i] < 0x80 && ascii.size() < 400; ++i) {
    const char c = static_cast<char>(t[i]);
    if (isBlank(t[i])) break;
    ascii += c;
  }
  double v = 0.0;
  const auto r = std::from_chars(ascii.data(), ascii.data() + ascii.size(), v);
  if (r.ec == std::errc::invalid_argument) return 0.0;
  return v;  // out of range: from_chars leaves v 0 or gives ±inf per its rules
}

std::u16string xmlrpcString(const DOMNode* value) {
  const DOMElement* s = firstDescendant(value, u"string");
  return s == nullptr ? std::u16string() : textOf(s);
}

int xmlrpcI4(const DOMNode* value) {
  const DOMElement* e = firstDescendant(value, u"i4");
  return e == nullptr ? 0 : parseI4(textOf(e));
}

double xmlrpcDouble(const DOMNode* value) {
  const DOMElement* e = firstDescendant(value, u"double");
  return e == nullptr ? 0.0 : parseDouble(textOf(e));
}

bool xmlrpcBoolean(const DOMNode* value) {
  const DOMElement* e = firstDescendant(value, u"boolean");
  return e != nullptr && parseI4(textOf(e)) != 0;
}

std::vector<int> xmlrpcI4Array(const DOMNode* value) {
  std::vector<int> out;
  const DOMElement* data = firstDescendant(value, u"data");
  if (data == nullptr) return out;
  for (const DOMNode* c = data->getFirstChild(); c != nullptr; c = c->getNextSibling())
    if (isElementNamed(c, u"value")) out.push_back(xmlrpcI4(c));
  return out;
}

std::vector<std::u16string> xmlrpcStringArray(const DOMNode* value) {
  std::vector<std::u16string> out;
  const DOMElement* data = firstDescendant(value, u"data");
  if (data == nullptr) return out;
  for (const DOMNode* c = data->getFirstChild(); c != nullptr; c = c->getNextSibling())
    if (isElementNamed(c, u"value")) out.push_back(xmlrpcString(c));
  return out;
}

const DOMElement* xmlrpcStruct(const DOMNode* value) { return firstDescendant(value, u"struct"); }

std::optional<std::u16string> xmlrpcMemberName(const DOMNode* member) {
  const DOMElement* n = firstDescendant(member, u"name");
  if (n == nullptr) return std::nullopt;
  return textOf(n);
}

std::optional<Fault> xmlrpcReadFault(const DOMElement* root) {
  const DOMElement* fault = firstDescendant(root, u"fault");
  if (fault == nullptr) return std::nullopt;
  Fault f;
  const DOMElement* s = xmlrpcStruct(xmlrpcValue(fault));
  for (const DOMElement* member : descendants(s, u"member")) {
    const std::optional<std::u16string> name = xmlrpcMemberName(member);
    if (!name) continue;
    // The member's value, not the name's: the first `value` below it.
    const DOMElement* v = xmlrpcValue(member);
    if (*name == u"faultString") f.message = xmlrpcString(v);
    else if (*name == u"faultCode") f.code = xmlrpcI4(v);
  }
  return f;
}

ParamList::ParamList(const DOMNode* root) : params_(descendants(root, u"param")) {}

const DOMElement* ParamList::value(int i) const {
  if (i < 0 || i >= size()) return nullptr;
  return xmlrpcValue(params_[static_cast<std::size_t>(i)]);
}

}  // namespace xmlrpc
