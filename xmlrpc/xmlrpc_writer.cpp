// xmlrpc/xmlrpc_writer.cpp
#include "xmlrpc/xmlrpc_writer.h"

#include <charconv>

#include "platform/text.h"

namespace xmlrpc {

namespace {

std::size_t escapedExtra(std::u16string_view text) {
  std::size_t extra = 0;
  for (char16_t c : text) {
    switch (c) {
      case u'<':
      case u'>': extra += 3; break;
      case u'&':
      case u'\r': extra += 4; break;
      default: break;
    }
  }
  return extra;
}

void appendEscaped(std::u16string& out, std::u16string_view text) {
  for (char16_t c : text) {
    switch (c) {
      case u'<': out += u"&lt;"; break;
      case u'>': out += u"&gt;"; break;
      case u'&': out += u"&amp;"; break;
      case u'\r': out += u"&#13;"; break;
      default: out += c; break;
    }
  }
}

void appendInt(std::u16string& out, long long v) {
  char digits[24];
  const auto r = std::to_chars(digits, digits + sizeof digits, v);
  for (const char* p = digits; p != r.ptr; ++p) out += static_cast<char16_t>(*p);
}

std::u16string_view textOf(const char16_t* s) { return s == nullptr ? std::u16string_view() : s; }

// An upper bound of the text one entry adds, so that a message is
// allocated once.
std::size_t measure(const Param& p) {
  constexpr std::size_t kValue = 40;  // "<param><value><string>" and their ends
  switch (p.kind) {
    case kString: {
      const std::u16string_view t = textOf(p.text);
      return kValue + t.size() + escapedExtra(t);
    }
    case kI4:
    case kBoolean: return kValue + 12;
    case kDouble: return kValue + 330;  // %f of the largest double
    case kI4Array: return kValue + 40 + static_cast<std::size_t>(p.count > 0 ? p.count : 0) * 36;
    case kStringArray: {
      std::size_t n = kValue + 40;
      for (int i = 0; i < p.count; ++i) {
        const std::u16string_view t = textOf(p.texts != nullptr ? p.texts[i] : nullptr);
        n += 40 + t.size() + escapedExtra(t);
      }
      return n;
    }
    default: return 0;
  }
}

void appendValue(std::u16string& out, const Param& p) {
  switch (p.kind) {
    case kString:
      out += u"<value><string>";
      appendEscaped(out, textOf(p.text));
      out += u"</string></value>";
      break;
    case kI4:
      out += u"<value><i4>";
      appendInt(out, p.integer);
      out += u"</i4></value>";
      break;
    case kBoolean:
      out += u"<value><boolean>";
      appendInt(out, p.integer);
      out += u"</boolean></value>";
      break;
    case kDouble:
      out += u"<value><double>";
      out += xmlrpcDoubleText(p.real);
      out += u"</double></value>";
      break;
    case kI4Array:
      out += u"<value><array><data>";
      for (int i = 0; i < p.count && p.integers != nullptr; ++i) {
        out += u"<value><i4>";
        appendInt(out, p.integers[i]);
        out += u"</i4></value>";
      }
      out += u"</data></array></value>";
      break;
    case kStringArray:
      out += u"<value><array><data>";
      for (int i = 0; i < p.count && p.texts != nullptr; ++i) {
        out += u"<value><string>";
        appendEscaped(out, textOf(p.texts[i]));
        out += u"</string></value>";
      }
      out += u"</data></array></value>";
      break;
    default: break;
  }
}

bool known(int kind) { return kind >= kString && kind <= kStringArray; }

void appendParams(std::u16string& out, int count, const Param* params) {
  out += u"<params>";
  for (int i = 0; i < count && params != nullptr; ++i) {
    if (!known(params[i].kind)) continue;
    out += u"<param>";
    appendValue(out, params[i]);
    out += u"</param>";
  }
  out += u"</params>";
}

std::size_t measureParams(int count, const Param* params) {
  std::size_t n = 20;
  for (int i = 0; i < count && params != nullptr; ++i) n += measure(params[i]);
  return n;
}

}  // namespace

std::u16string xmlrpcEscape(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size() + escapedExtra(text));
  appendEscaped(out, text);
  return out;
}

std::u16string xmlrpcDoubleText(double value) {
  char digits[400];
  const auto r = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 6);
  std::u16string out;
  if (r.ec != std::errc()) return u"0.000000";
  out.reserve(static_cast<std::size_t>(r.ptr - digits));
  for (const char* p = digits; p != r.ptr; ++p) out += static_cast<char16_t>(*p);
  return out;
}

std::u16string xmlrpcParams(int count, const Param* params) {
  std::u16string out;
  out.reserve(measureParams(count, params));
  appendParams(out, count, params);
  return out;
}

std::u16string xmlrpcMethodCall(std::u16string_view name, int count, const Param* params) {
  std::u16string out;
  out.reserve(60 + name.size() + measureParams(count, params));
  out += u"<methodCall><methodName>";
  out += name;
  out += u"</methodName>";
  appendParams(out, count, params);
  out += u"</methodCall>";
  return out;
}

std::u16string xmlrpcResponseParams(int count, const Param* params) {
  std::u16string out;
  out.reserve(40 + measureParams(count, params));
  out += u"<methodResponse>";
  appendParams(out, count, params);
  out += u"</methodResponse>";
  return out;
}

std::u16string xmlrpcResponseI4(int value) {
  const Param p = Param::i4(value);
  return xmlrpcResponseParams(1, &p);
}

std::u16string xmlrpcResponseBoolean(bool value) {
  const Param p = Param::boolean(value);
  return xmlrpcResponseParams(1, &p);
}

std::u16string xmlrpcResponseString(std::u16string_view value) {
  // What xmlrpcResponseParams writes for one string, without copying the
  // value (a hit fragment) to give it an end.
  static constexpr std::u16string_view kHead = u"<methodResponse><params><param><value><string>";
  static constexpr std::u16string_view kTail = u"</string></value></param></params></methodResponse>";
  std::u16string out;
  out.reserve(kHead.size() + value.size() + escapedExtra(value) + kTail.size());
  out += kHead;
  appendEscaped(out, value);
  out += kTail;
  return out;
}

std::u16string xmlrpcFault(int code, std::u16string_view message) {
  std::u16string out;
  out.reserve(240 + message.size() + escapedExtra(message));
  out += u"<methodResponse><fault><value><struct><member><name>faultCode</name><value><i4>";
  appendInt(out, code);
  out += u"</i4></value></member><member><name>faultString</name><value><string>";
  appendEscaped(out, message);
  out += u"</string></value></member></struct></value></fault></methodResponse>";
  return out;
}

std::string toWire(std::u16string_view message) { return platform::utf16ToUtf8(message); }

}  // namespace xmlrpc
