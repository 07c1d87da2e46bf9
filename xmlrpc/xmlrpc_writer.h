// xmlrpc/xmlrpc_writer.h
//
// The builders of the XML-RPC dialect that carries the object API between
// the proxy and the stub server: method calls, responses and faults, each
// one text with no XML declaration, no document type and nothing between
// the elements. Texts are built as UTF-16; `toWire` gives the UTF-8 bytes
// that travel, each message ended by one NUL byte.
//
// Value texts:
//   string   <value><string>escaped text</string></value>
//   i4       <value><i4>-12</i4></value>
//   boolean  <value><boolean>0|1</boolean></value>
//   double   <value><double>0.500000</double></value>   ("%f", always a point)
//   i4 array <value><array><data><value><i4>..</i4></value>...</data></array></value>
//   string array, the same with string values
// Structs appear only inside a fault.
//
// Escaping: "<" "&amp;" ">" and carriage return are written as references
// ("&lt;" "&amp;" "&gt;" "&#13;"): ">" so that "]]>" in a text (a hit
// fragment with a CDATA section) cannot end anything, and CR so that the
// receiver's line-end normalisation does not turn CR LF into LF.
// Thread-safe: free functions over their arguments.
#pragma once

#include <string>
#include <string_view>

namespace xmlrpc {

// The value kinds, by their numbers on the typed parameter list.
enum Kind : int {
  kString = 0,
  kI4 = 1,
  kBoolean = 2,
  kDouble = 3,
  kI4Array = 4,
  kStringArray = 5,
};

// One entry of a typed parameter list. The entry and the arrays it points
// to stay the caller's. An entry whose kind is not one of the six
// contributes nothing.
struct Param {
  int kind = kString;
  const char16_t* text = nullptr;          // kString; null is the empty text
  int integer = 0;                          // kI4, kBoolean (written unchanged)
  double real = 0.0;                        // kDouble
  int count = 0;                            // kI4Array, kStringArray
  const int* integers = nullptr;            // kI4Array, count entries
  const char16_t* const* texts = nullptr;   // kStringArray, count entries (null ones empty)

  static Param string(const char16_t* s) {
    Param p;
    p.kind = kString;
    p.text = s;
    return p;
  }
  static Param string(const std::u16string& s) { return string(s.c_str()); }
  static Param i4(int v) {
    Param p;
    p.kind = kI4;
    p.integer = v;
    return p;
  }
  static Param boolean(bool v) {
    Param p;
    p.kind = kBoolean;
    p.integer = v ? 1 : 0;
    return p;
  }
  static Param dbl(double v) {
    Param p;
    p.kind = kDouble;
    p.real = v;
    return p;
  }
  static Param i4Array(int n, const int* values) {
    Param p;
    p.kind = kI4Array;
    p.count = n;
    p.integers = values;
    return p;
  }
  static Param stringArray(int n, const char16_t* const* values) {
    Param p;
    p.kind = kStringArray;
    p.count = n;
    p.texts = values;
    return p;
  }
};

// The escaped copy of a text (see the file comment).
std::u16string xmlrpcEscape(std::u16string_view text);

// "<params>" then "<param>value</param>" per entry, then "</params>".
// A negative count is none; a negative array count is an empty array.
std::u16string xmlrpcParams(int count, const Param* params);
// "<methodCall><methodName>name</methodName>" params "</methodCall>"; the
// name is written as it is (names are the fixed method names).
std::u16string xmlrpcMethodCall(std::u16string_view name, int count, const Param* params);
// "<methodResponse>" params "</methodResponse>".
std::u16string xmlrpcResponseParams(int count, const Param* params);
// The same for one value of the kind.
std::u16string xmlrpcResponseI4(int value);
std::u16string xmlrpcResponseBoolean(bool value);
std::u16string xmlrpcResponseString(std::u16string_view value);
// "<methodResponse><fault><value><struct><member><name>faultCode</name>
// <value><i4>code</i4></value></member><member><name>faultString</name>
// <value><string>escaped message</string></value></member></struct>
// </value></fault></methodResponse>" (written without the breaks).
std::u16string xmlrpcFault(int code, std::u16string_view message);

// The number as C printf "%f" writes it in the C locale: six decimals and
// a point, whatever LC_NUMERIC says.
std::u16string xmlrpcDoubleText(double value);

// The UTF-8 bytes of a message; the terminating NUL of the std::string is
// the one that ends it on the wire. Unpaired surrogates become U+FFFD.
std::string toWire(std::u16string_view message);

}  // namespace xmlrpc
