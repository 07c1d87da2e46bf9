// xmlrpc/xmlrpc_reader.cpp
#include "xmlrpc/xmlrpc_reader.h"

#include <charconv>
#include <climits>
#include <string>

namespace xmlrpc {

namespace {

bool isElementNamed(const Node* n, std::u16string_view name) { return n->isElement() && n->name() == name; }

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

namespace {

bool isXmlSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

std::u16string_view trimmed(std::u16string_view t) {
  while (!t.empty() && isXmlSpace(t.front())) t.remove_prefix(1);
  while (!t.empty() && isXmlSpace(t.back())) t.remove_suffix(1);
  return t;
}

bool blankText(const Node* n) {
  for (char16_t c : n->text())
    if (!isXmlSpace(c)) return false;
  return true;
}

[[noreturn]] void bad(std::u16string message) { throw BadValue{std::move(message)}; }

// Shown in a message: a value's text, cut.
std::u16string quoted(std::u16string_view t) {
  constexpr std::size_t kShown = 40;
  std::u16string out = u"\"";
  out += t.substr(0, kShown);
  if (t.size() > kShown) out += u"...";
  out += u"\"";
  return out;
}

// The type element of a value: its one element child, with nothing but
// white space beside it; null for a value without one (a string).
const Node* typeOf(const Node* value) {
  const Node* type = nullptr;
  bool text = false;
  const Node* end = value + value->size();
  for (const Node* c = value + 1; c < end; c += c->size()) {
    if (!c->isElement()) {
      text = text || !blankText(c);
      continue;
    }
    if (type != nullptr) bad(u"a value holds more than one element");
    type = c;
  }
  if (type != nullptr && text) bad(u"a value holds text beside its <" + std::u16string(type->name()) + u">");
  return type;
}

// The text of a type element that holds no markup.
std::u16string plainText(const Node* type) {
  const Node* end = type + type->size();
  for (const Node* n = type + 1; n < end; ++n)
    if (n->isElement()) bad(u"<" + std::u16string(type->name()) + u"> holds markup");
  return textOf(type);
}

std::u16string typeName(const Node* type) {
  return type == nullptr ? std::u16string(u"a string") : u"<" + std::u16string(type->name()) + u">";
}

bool isIntegerType(const Node* type) { return type != nullptr && (type->name() == u"i4" || type->name() == u"int"); }

int integerOf(const Node* type) {
  const std::u16string t = plainText(type);
  const std::optional<int> v = parseI4(t);
  if (!v) bad(quoted(t) + u" is not a 32-bit integer");
  return *v;
}

}  // namespace

std::optional<int> parseI4(std::u16string_view text) {
  const std::u16string_view t = trimmed(text);
  std::size_t i = 0;
  bool negative = false;
  if (i < t.size() && (t[i] == u'+' || t[i] == u'-')) negative = t[i++] == u'-';
  if (i == t.size()) return std::nullopt;
  long long v = 0;
  for (; i < t.size(); ++i) {
    if (t[i] < u'0' || t[i] > u'9') return std::nullopt;
    v = v * 10 + (t[i] - u'0');
    if (v > static_cast<long long>(INT_MAX) + 1) return std::nullopt;
  }
  if (negative) v = -v;
  if (v > INT_MAX || v < INT_MIN) return std::nullopt;
  return static_cast<int>(v);
}

std::optional<double> parseDouble(std::u16string_view text) {
  std::u16string_view t = trimmed(text);
  // from_chars takes no "+" and works on bytes; anything outside ASCII is
  // no part of a number.
  if (!t.empty() && t.front() == u'+') t.remove_prefix(1);
  if (t.empty() || t.size() > 400) return std::nullopt;
  std::string ascii;
  for (char16_t c : t) {
    if (c >= 0x80) return std::nullopt;
    ascii += static_cast<char>(c);
  }
  double v = 0.0;
  const auto r = std::from_chars(ascii.data(), ascii.data() + ascii.size(), v);
  if (r.ec != std::errc() || r.ptr != ascii.data() + ascii.size()) return std::nullopt;
  return v;
}

std::u16string xmlrpcString(const Node* value) {
  if (value == nullptr) return {};
  const Node* type = typeOf(value);
  if (type == nullptr) return textOf(value);
  if (type->name() != u"string") bad(typeName(type) + u" where a string was expected");
  return plainText(type);
}

int xmlrpcI4(const Node* value) {
  if (value == nullptr) return 0;
  const Node* type = typeOf(value);
  if (!isIntegerType(type)) bad(typeName(type) + u" where an i4 was expected");
  return integerOf(type);
}

double xmlrpcDouble(const Node* value) {
  if (value == nullptr) return 0.0;
  const Node* type = typeOf(value);
  if (isIntegerType(type)) return integerOf(type);
  if (type == nullptr || type->name() != u"double") bad(typeName(type) + u" where a double was expected");
  const std::u16string t = plainText(type);
  const std::optional<double> v = parseDouble(t);
  if (!v) bad(quoted(t) + u" is not a number");
  return *v;
}

bool xmlrpcBoolean(const Node* value) {
  if (value == nullptr) return false;
  const Node* type = typeOf(value);
  if (type == nullptr || type->name() != u"boolean") bad(typeName(type) + u" where a boolean was expected");
  const std::u16string t = plainText(type);
  const std::optional<int> v = parseI4(t);
  if (!v) bad(quoted(t) + u" is not a boolean");
  return *v != 0;
}

bool xmlrpcIsString(const Node* value, std::u16string_view text) {
  if (value == nullptr) return false;
  try {
    return xmlrpcString(value) == text;
  } catch (const BadValue&) {
    return false;
  }
}

namespace {

// The value children of an array value's data element.
template <typename F>
void forEachDataValue(const Node* value, F f) {
  if (value == nullptr) return;
  const Node* type = typeOf(value);
  if (type == nullptr || type->name() != u"array") bad(typeName(type) + u" where an array was expected");
  const Node* data = typeOf(type);
  if (data == nullptr || data->name() != u"data") bad(u"an <array> without its <data>");
  const Node* end = data + data->size();
  for (const Node* c = data + 1; c < end; c += c->size()) {
    if (!c->isElement()) {
      if (!blankText(c)) bad(u"text in an array's <data>");
      continue;
    }
    if (c->name() != u"value") bad(u"<" + std::u16string(c->name()) + u"> in an array's <data>");
    f(c);
  }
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
    // A member that cannot be read is as absent: a fault is reported
    // whatever its members hold.
    try {
      if (*name == u"faultString") f.message = xmlrpcString(v);
      else if (*name == u"faultCode") f.code = xmlrpcI4(v);
    } catch (const BadValue&) {
    }
  }
  return f;
}

ParamList::ParamList(const Node* root, BadValueHandler bad) : params_(descendants(root, u"param")), bad_(bad) {}

const Node* ParamList::value(int i) const {
  if (i < 0 || i >= size()) return nullptr;
  return xmlrpcValue(params_[static_cast<std::size_t>(i)]);
}

template <typename F>
auto ParamList::read(int i, F f) const -> decltype(f(nullptr)) {
  try {
    return f(value(i));
  } catch (const BadValue& e) {
    std::u16string message = u"parameter ";
    for (char c : std::to_string(i + 1)) message += static_cast<char16_t>(c);
    message += u": ";
    message += e.message;
    if (bad_ != nullptr) bad_(message);
    throw BadValue{std::move(message)};
  }
}

std::u16string ParamList::string(int i) const { return read(i, xmlrpcString); }
int ParamList::i4(int i) const { return read(i, xmlrpcI4); }
double ParamList::dbl(int i) const { return read(i, xmlrpcDouble); }
bool ParamList::boolean(int i) const { return read(i, xmlrpcBoolean); }
std::vector<int> ParamList::i4Array(int i) const { return read(i, xmlrpcI4Array); }
std::vector<std::u16string> ParamList::stringArray(int i) const { return read(i, xmlrpcStringArray); }

}  // namespace xmlrpc
