// xmlrpc/xmlrpc_reader.h
//
// Positional readers of XML-RPC values over a parsed message (a
// MessageTree). A reader
// never fails and never changes the document: an absent element reads as
// the default of its type (0, false, 0.0, the empty text, an empty array),
// surplus elements are ignored, and only the six kinds the builders write
// are recognised (an <int> element is not an <i4>). Every search is in
// document order over all descendants of the node it is given.
// Numbers are read without regard to the C locale.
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

// Readers of one value node (null reads as absent).
// The text of the first descendant `string`; empty when there is none.
std::u16string xmlrpcString(const Node* value);
// The first descendant `i4`, read like C atoi (blanks, a sign, digits;
// anything else ends the number; no digits give 0; saturates at the int
// range); 0 when there is none.
int xmlrpcI4(const Node* value);
// The first descendant `double`, read like C atof in the C locale; 0.0
// when there is none or it holds no number.
double xmlrpcDouble(const Node* value);
// The first descendant `boolean` read like an i4: true when not 0.
bool xmlrpcBoolean(const Node* value);
// The i4 of each `value` child of the first descendant `data`.
std::vector<int> xmlrpcI4Array(const Node* value);
// The string of each `value` child of the first descendant `data`.
std::vector<std::u16string> xmlrpcStringArray(const Node* value);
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
// faultString members (exact names, the last of a name wins, absent ones
// 0 and empty). None when the reply is no fault.
std::optional<Fault> xmlrpcReadFault(const Node* root);

// The parameters of a call or a reply, gathered once so that reading them
// by position does not search the document again for each. Absent
// positions read as defaults, as above.
class ParamList {
 public:
  explicit ParamList(const Node* root);
  int size() const { return static_cast<int>(params_.size()); }
  const Node* value(int i) const;
  std::u16string string(int i) const { return xmlrpcString(value(i)); }
  int i4(int i) const { return xmlrpcI4(value(i)); }
  double dbl(int i) const { return xmlrpcDouble(value(i)); }
  bool boolean(int i) const { return xmlrpcBoolean(value(i)); }
  std::vector<int> i4Array(int i) const { return xmlrpcI4Array(value(i)); }
  std::vector<std::u16string> stringArray(int i) const { return xmlrpcStringArray(value(i)); }

 private:
  std::vector<const Node*> params_;
};

// The number parsers the readers use, exposed for their tests.
int parseI4(std::u16string_view text);
double parseDouble(std::u16string_view text);

}  // namespace xmlrpc
