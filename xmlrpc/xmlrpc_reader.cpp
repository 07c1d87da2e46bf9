// xmlrpc/xmlrpc_reader.cpp
#include "xmlrpc/xmlrpc_reader.h"

#include <charconv>
#include <climits>

namespace xmlrpc {

namespace {

bool isElementNamed(const Node* n, std::u16string_view name) { return n->isElement() && n->name() == name; }

bool isBlank(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

}  // namespace

std::u16string textOf(const Node* element) {
  std::u16string out;
  if (element == nullptr) return out;
  const Node* end = element + element->size();
  for (const Node* n = element + 1; n < end; ++n)
    if (!n->isElement()) out += n->text();
  return out;
}

const Node* firstDescendant(const Node* node, std::u16string_view name) {
  if (node == nullptr) return nullptr;
  const Node* end = node + node->size();
  for (const Node* n = node + 1; n < end; ++n)
    if (isElementNamed(n, name)) return n;
  return nullptr;
}

std::vector<const Node*> descendants(const Node* node, std::u16string_view name) {
  std::vector<const Node*> out;
  if (node == nullptr) return out;
  const Node* end = node + node->size();
  for (const Node* n = node + 1; n < end; ++n)
    if (isElementNamed(n, name)) out.push_back(n);
  return out;
}

const Node* xmlrpcParam(const Node* node, int i) {
  if (node == nullptr || i < 0) return nullptr;
  int seen = 0;
  const Node* end = node + node->size();
  for (const Node* n = node + 1; n < end; ++n)
    if (isElementNamed(n, u"param") && seen++ == i) return n;
  return nullptr;
}

const Node* xmlrpcValue(const Node* node) { return firstDescendant(node, u"value"); }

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
    if (isBlank(t[i])) break;
    ascii += static_cast<char>(t[i]);
  }
  double v = 0.0;
  const auto r = std::from_chars(ascii.data(), ascii.data() + ascii.size(), v);
  if (r.ec == std::errc::invalid_argument) return 0.0;
  return v;  // out of range: from_chars leaves v 0 or gives ±inf per its rules
}

std::u16string xmlrpcString(const Node* value) { return textOf(firstDescendant(value, u"string")); }

int xmlrpcI4(const Node* value) {
  const Node* e = firstDescendant(value, u"i4");
  return e == nullptr ? 0 : parseI4(textOf(e));
}

double xmlrpcDouble(const Node* value) {
  const Node* e = firstDescendant(value, u"double");
  return e == nullptr ? 0.0 : parseDouble(textOf(e));
}

bool xmlrpcBoolean(const Node* value) {
  const Node* e = firstDescendant(value, u"boolean");
  return e != nullptr && parseI4(textOf(e)) != 0;
}

namespace {

// The element children named value of the first descendant data.
template <typename F>
void forEachDataValue(const Node* value, F f) {
  const Node* data = firstDescendant(value, u"data");
  if (data == nullptr) return;
  const Node* end = data + data->size();
  for (const Node* c = data + 1; c < end; c += c->size())
    if (isElementNamed(c, u"value")) f(c);
}

}  // namespace

std::vector<int> xmlrpcI4Array(const Node* value) {
  std::vector<int> out;
  forEachDataValue(value, [&](const Node* v) { out.push_back(xmlrpcI4(v)); });
  return out;
}

std::vector<std::u16string> xmlrpcStringArray(const Node* value) {
  std::vector<std::u16string> out;
  forEachDataValue(value, [&](const Node* v) { out.push_back(xmlrpcString(v)); });
  return out;
}

const Node* xmlrpcStruct(const Node* value) { return firstDescendant(value, u"struct"); }

std::optional<std::u16string> xmlrpcMemberName(const Node* member) {
  const Node* n = firstDescendant(member, u"name");
  if (n == nullptr) return std::nullopt;
  return textOf(n);
}

std::optional<Fault> xmlrpcReadFault(const Node* root) {
  const Node* fault = firstDescendant(root, u"fault");
  if (fault == nullptr) return std::nullopt;
  Fault f;
  const Node* s = xmlrpcStruct(xmlrpcValue(fault));
  for (const Node* member : descendants(s, u"member")) {
    const std::optional<std::u16string> name = xmlrpcMemberName(member);
    if (!name) continue;
    // The member's value, not the name's: the first `value` below it.
    const Node* v = xmlrpcValue(member);
    if (*name == u"faultString") f.message = xmlrpcString(v);
    else if (*name == u"faultCode") f.code = xmlrpcI4(v);
  }
  return f;
}

ParamList::ParamList(const Node* root) : params_(descendants(root, u"param")) {}

const Node* ParamList::value(int i) const {
  if (i < 0 || i >= size()) return nullptr;
  return xmlrpcValue(params_[static_cast<std::size_t>(i)]);
}

}  // namespace xmlrpc
