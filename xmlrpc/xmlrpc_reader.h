// xmlrpc/xmlrpc_reader.h
//
// Positional readers of XML-RPC values over a parsed message (a
// MessageTree), for the messages of both sides and of any standard
// client. A value's type is its one element child (white space around it
// is the layout of a pretty-printed message); a value without one is a
// string, as XML-RPC defines; <int> is <i4>. An absent parameter or value
// reads as the default of its type (0, false, 0.0, the empty text, an
// empty array) and surplus elements are ignored, but a value that is there
// and cannot be read as the type asked for (another type, a number with
// other characters in it or beyond 32 bits, stray markup) is an error,
// never a silent default: BadValue, or the ParamList's own error. Numbers
// are read without regard to the C locale.
// Thread-safe over distinct documents.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "xmlrpc/message_parser.h"

namespace xmlrpc {

// The text of every text node below an element, joined.
std::u16string textOf(const Node* element);
// The first descendant element of node with the tag name; null for none.
const Node* firstDescendant(const Node* node, std::u16string_view name);
// Every descendant element of node with the tag name, in document order.
std::vector<const Node*> descendants(const Node* node, std::u16string_view name);

// The i-th `param` among the descendants of node (from 0), or null.
const Node* xmlrpcParam(const Node* node, int i);
// The first descendant `value`, or null.
const Node* xmlrpcValue(const Node* node);

// A value that is there but is not of the type asked for, or whose text
// is no such value: what is wrong with it.
struct BadValue {
  std::u16string message;
};

// Readers of one value node (null reads as absent); each throws BadValue
// for a value it cannot read.
// A `string` value, or a value without a type element (its text as it
// stands).
std::u16string xmlrpcString(const Node* value);
// An `i4` or `int` value: optional blanks, an optional sign, decimal
// digits, optional blanks, within the 32-bit range.
int xmlrpcI4(const Node* value);
// A `double` value (decimal, with an optional exponent; the C locale's
// decimal point whatever the process's), or an `i4` or `int` one.
double xmlrpcDouble(const Node* value);
// A `boolean` value, its text read like an i4: true when not 0.
bool xmlrpcBoolean(const Node* value);
// An `array` value: its `data` element's `value` children, each read as
// an i4 or as a string.
std::vector<int> xmlrpcI4Array(const Node* value);
std::vector<std::u16string> xmlrpcStringArray(const Node* value);
// Whether a value is a string (typed or not) equal to text; never throws.
bool xmlrpcIsString(const Node* value, std::u16string_view text);
// The first descendant `struct` (fault replies), or null.
const Node* xmlrpcStruct(const Node* value);
// The text of the first descendant `name` of a `member`; none without one.
std::optional<std::u16string> xmlrpcMemberName(const Node* member);

// A fault found in a reply: its code and message.
struct Fault {
  int code = 0;
  std::u16string message;
};
// When the document element has a descendant `fault`: its faultCode and
// faultString members (exact names, the last of a name wins, absent or
// unreadable ones 0 and empty). None when the reply is no fault.
std::optional<Fault> xmlrpcReadFault(const Node* root);

// The parameters of a call or a reply, gathered once so that reading them
// by position does not search the document again for each. Absent
// positions read as defaults, as above. A parameter that cannot be read
// goes to `bad` with a message that names it ("parameter 2 ..."); `bad`
// must not return. Without one, BadValue is thrown with that message.
class ParamList {
 public:
  using BadValueHandler = void (*)(std::u16string_view message);
  explicit ParamList(const Node* root, BadValueHandler bad = nullptr);
  int size() const { return static_cast<int>(params_.size()); }
  const Node* value(int i) const;
  std::u16string string(int i) const;
  int i4(int i) const;
  double dbl(int i) const;
  bool boolean(int i) const;
  std::vector<int> i4Array(int i) const;
  std::vector<std::u16string> stringArray(int i) const;
  // Parameter i is a string equal to text; never an error.
  bool isString(int i, std::u16string_view text) const { return xmlrpcIsString(value(i), text); }

 private:
  template <typename F>
  auto read(int i, F f) const -> decltype(f(nullptr));
  std::vector<const Node*> params_;
  BadValueHandler bad_;
};

// The number parsers the readers use, exposed for their tests: the whole
// text (blanks around it allowed) is the number, or there is none.
std::optional<int> parseI4(std::u16string_view text);
std::optional<double> parseDouble(std::u16string_view text);

}  // namespace xmlrpc
