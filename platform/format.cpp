// platform/format.cpp
#include "platform/format.h"

#include <charconv>
#include <cmath>
#include <vector>

#include "platform/text.h"

namespace platform {

std::int64_t FormatArg::asSigned() const {
  switch (kind_) {
    case Kind::kSigned: return i_;
    case Kind::kUnsigned:
    case Kind::kPointer: return static_cast<std::int64_t>(u_);
    case Kind::kDouble: return static_cast<std::int64_t>(d_);
    default: return 0;
  }
}

std::uint64_t FormatArg::asUnsigned() const {
  switch (kind_) {
    case Kind::kSigned: return static_cast<std::uint64_t>(i_);
    case Kind::kUnsigned:
    case Kind::kPointer: return u_;
    case Kind::kDouble: return static_cast<std::uint64_t>(d_);
    default: return 0;
  }
}

double FormatArg::asDouble() const {
  switch (kind_) {
    case Kind::kSigned: return static_cast<double>(i_);
    case Kind::kUnsigned:
    case Kind::kPointer: return static_cast<double>(u_);
    case Kind::kDouble: return d_;
    default: return 0.0;
  }
}

std::u16string FormatArg::asText16() const {
  switch (kind_) {
    case Kind::kText16: return std::u16string(t16_);
    case Kind::kText8: return utf8ToUtf16(t8_);
    default: return {};
  }
}

namespace {

struct Spec {
  bool left = false, plus = false, space = false, alt = false, zero = false;
  int width = -1;
  int precision = -1;
};

void pad(std::u16string& out, const std::u16string& body, const Spec& spec) {
  int fill = spec.width - static_cast<int>(body.size());
  if (fill <= 0) {
    out += body;
  } else if (spec.left) {
    out += body;
    out.append(static_cast<std::size_t>(fill), u' ');
  } else {
    out.append(static_cast<std::size_t>(fill), u' ');
    out += body;
  }
}

// sign + prefix + digits, with precision and zero padding applied as printf does.
void emitNumber(std::u16string& out, std::u16string sign, std::u16string prefix,
                std::u16string digits, const Spec& spec, bool integral) {
  if (integral && spec.precision >= 0) {
    if (spec.precision == 0 && digits == u"0") digits.clear();
    if (static_cast<int>(digits.size()) < spec.precision)
      digits.insert(0, static_cast<std::size_t>(spec.precision) - digits.size(), u'0');
  }
  std::u16string body;
  bool zeroPad = spec.zero && !spec.left && (!integral || spec.precision < 0);
  int len = static_cast<int>(sign.size() + prefix.size() + digits.size());
  if (zeroPad && spec.width > len) {
    body = sign + prefix + std::u16string(static_cast<std::size_t>(spec.width - len), u'0') + digits;
  } else {
    body = sign + prefix + digits;
  }
  pad(out, body, spec);
}

std::u16string toDigits(std::uint64_t v, int base, bool upper) {
  char buf[72];
  auto r = std::to_chars(buf, buf + sizeof buf, v, base);
  std::u16string s;
  for (char* p = buf; p != r.ptr; ++p) {
    char c = *p;
    if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    s.push_back(static_cast<char16_t>(c));
  }
  return s;
}

std::u16string floatDigits(double v, char conv, int precision, bool alt) {
  if (precision < 0) precision = 6;
  char buf[512];
  std::chars_format fmt = std::chars_format::fixed;
  bool upper = conv == 'F' || conv == 'E' || conv == 'G';
  char lc = static_cast<char>(upper ? conv - 'A' + 'a' : conv);
  if (lc == 'e') fmt = std::chars_format::scientific;
  if (lc == 'g') fmt = std::chars_format::general;
  if (lc == 'g' && precision == 0) precision = 1;
  std::to_chars_result r{};
  if (std::isinf(v) || std::isnan(v)) {
    std::string s = std::isnan(v) ? "nan" : "inf";
    std::u16string out = ascii(s);
    if (upper)
      for (auto& c : out) c = static_cast<char16_t>(c - 'a' + 'A');
    return out;
  }
  if (std::fabs(v) > 1e300 && fmt == std::chars_format::fixed) fmt = std::chars_format::scientific;
  r = std::to_chars(buf, buf + sizeof buf, v, fmt, precision);
  std::string s(buf, r.ptr);
  if (lc == 'e' || lc == 'g') {
    // printf writes at least two exponent digits: 1e+05, not 1e+5.
    auto e = s.find('e');
    if (e != std::string::npos && e + 2 < s.size() + 1) {
      std::size_t digitsAt = e + 2;
      if (digitsAt < s.size() && s.size() - digitsAt == 1) s.insert(digitsAt, "0");
    }
  }
  if (alt && s.find('.') == std::string::npos) {
    auto e = s.find('e');
    if (e == std::string::npos) s += '.';
    else s.insert(e, ".");
  }
  if (upper)
    for (auto& c : s)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  if (!s.empty() && s[0] == '-') s.erase(0, 1);
  return ascii(s);
}

// The arguments of a format in order; null past the last.
class ArgReader {
 public:
  ArgReader(const FormatArg* begin, const FormatArg* end) : next_(begin), end_(end) {}
  const FormatArg* Take() { return next_ != end_ ? next_++ : nullptr; }

 private:
  const FormatArg* next_;
  const FormatArg* end_;
};

// A width or precision written in digits, at most 100000; none (−1) when
// there are no digits and `none` says so, else 0.
int readCount(std::u16string_view fmt, std::size_t& i, int none) {
  int v = none;
  while (i < fmt.size() && fmt[i] >= u'0' && fmt[i] <= u'9') {
    v = (v < 0 ? 0 : v) * 10 + (fmt[i] - u'0');
    if (v > 100000) v = 100000;
    ++i;
  }
  return v;
}

// The flags, width and precision of a conversion, read from fmt[i] on
// (just past its '%'); i moves past them and past any length modifier,
// which carries no information here. A '*' takes its number from args.
Spec readSpec(std::u16string_view fmt, std::size_t& i, ArgReader& args) {
  const std::size_t n = fmt.size();
  Spec spec;
  for (; i < n; ++i) {
    char16_t f = fmt[i];
    if (f == u'-') spec.left = true;
    else if (f == u'+') spec.plus = true;
    else if (f == u' ') spec.space = true;
    else if (f == u'#') spec.alt = true;
    else if (f == u'0') spec.zero = true;
    else break;
  }
  if (i < n && fmt[i] == u'*') {
    const FormatArg* a = args.Take();
    int w = a ? static_cast<int>(a->asSigned()) : 0;
    if (w < 0) {
      spec.left = true;
      w = -w;
    }
    spec.width = w;
    ++i;
  } else {
    spec.width = readCount(fmt, i, -1);
  }
  if (i < n && fmt[i] == u'.') {
    ++i;
    if (i < n && fmt[i] == u'*') {
      const FormatArg* a = args.Take();
      int p = a ? static_cast<int>(a->asSigned()) : 0;
      spec.precision = p < 0 ? -1 : p;
      ++i;
    } else {
      spec.precision = readCount(fmt, i, 0);
    }
  }
  while (i < n) {
    char16_t m = fmt[i];
    if (m == u'h' || m == u'l' || m == u'z' || m == u'j' || m == u't' || m == u'L' || m == u'q') {
      ++i;
    } else if (m == u'I' && i + 2 < n &&
               ((fmt[i + 1] == u'6' && fmt[i + 2] == u'4') || (fmt[i + 1] == u'3' && fmt[i + 2] == u'2'))) {
      i += 3;
    } else {
      break;
    }
  }
  return spec;
}

void convertSigned(std::u16string& out, const FormatArg& a, const Spec& spec) {
  std::int64_t v = a.asSigned();
  std::uint64_t mag = v < 0 ? (~static_cast<std::uint64_t>(v) + 1) : static_cast<std::uint64_t>(v);
  std::u16string sign = v < 0 ? u"-" : spec.plus ? u"+" : spec.space ? u" " : u"";
  emitNumber(out, sign, u"", toDigits(mag, 10, false), spec, true);
}

void convertUnsigned(std::u16string& out, char16_t conv, const FormatArg& a, const Spec& spec) {
  std::uint64_t v = a.asUnsigned();
  // A negative 32-bit value printed with %u/%x shows as its 32-bit form,
  // as it would have on the original platform.
  if (a.kind() == FormatArg::Kind::kSigned && a.asSigned() < 0 && a.asSigned() >= INT32_MIN) v &= 0xFFFFFFFFu;
  int base = conv == u'u' ? 10 : conv == u'o' ? 8 : 16;
  std::u16string prefix;
  if (spec.alt && v != 0) prefix = conv == u'x' ? u"0x" : conv == u'X' ? u"0X" : conv == u'o' ? u"0" : u"";
  emitNumber(out, u"", prefix, toDigits(v, base, conv == u'X'), spec, true);
}

void convertCharacter(std::u16string& out, const FormatArg& a, const Spec& spec) {
  std::u16string body;
  std::uint64_t cp = a.asUnsigned();
  if (cp >= 0x10000 && cp <= 0x10FFFF) {
    cp -= 0x10000;
    body.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    body.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  } else {
    body.push_back(static_cast<char16_t>(cp));
  }
  pad(out, body, spec);
}

// A text; a number given for %s is written in decimal.
void convertText(std::u16string& out, const FormatArg& a, const Spec& spec) {
  std::u16string body;
  if (a.kind() == FormatArg::Kind::kText16 || a.kind() == FormatArg::Kind::kText8) {
    body = a.asText16();
  } else if (a.kind() == FormatArg::Kind::kSigned) {
    body = decimal16(a.asSigned());
  } else {
    body = toDigits(a.asUnsigned(), 10, false);
  }
  if (spec.precision >= 0 && static_cast<std::size_t>(spec.precision) < body.size())
    body.resize(static_cast<std::size_t>(spec.precision));
  pad(out, body, spec);
}

void convertFloat(std::u16string& out, char16_t conv, const FormatArg& a, const Spec& spec) {
  double v = a.asDouble();
  std::u16string sign = std::signbit(v) && !std::isnan(v) ? u"-" : spec.plus ? u"+" : spec.space ? u" " : u"";
  emitNumber(out, sign, u"", floatDigits(v, static_cast<char>(conv), spec.precision, spec.alt), spec, false);
}

// One conversion appended to out, its argument taken from args (nothing
// appended when there is none left); false for a conversion this
// formatter does not know, which the caller copies as it stands.
bool convert(std::u16string& out, char16_t conv, const Spec& spec, ArgReader& args) {
  const bool known = std::u16string_view(u"diuxXopcsSfFeEgG").find(conv) != std::u16string_view::npos;
  if (!known) return false;
  const FormatArg* a = args.Take();
  if (!a) return true;
  switch (conv) {
    case u'd':
    case u'i':
      convertSigned(out, *a, spec);
      break;
    case u'u':
    case u'x':
    case u'X':
    case u'o':
      convertUnsigned(out, conv, *a, spec);
      break;
    case u'p':
      emitNumber(out, u"", u"0x", toDigits(a->asUnsigned(), 16, false), spec, true);
      break;
    case u'c':
      convertCharacter(out, *a, spec);
      break;
    case u's':
    case u'S':
      convertText(out, *a, spec);
      break;
    default:  // f F e E g G
      convertFloat(out, conv, *a, spec);
      break;
  }
  return true;
}

}  // namespace

std::u16string formatArgs(std::u16string_view fmt, std::initializer_list<FormatArg> argList) {
  ArgReader args(argList.begin(), argList.end());
  std::u16string out;
  out.reserve(fmt.size() + 16 * argList.size());
  std::size_t i = 0;
  const std::size_t n = fmt.size();
  while (i < n) {
    char16_t c = fmt[i];
    if (c != u'%') {
      out.push_back(c);
      ++i;
      continue;
    }
    std::size_t start = i++;
    if (i < n && fmt[i] == u'%') {
      out.push_back(u'%');
      ++i;
      continue;
    }
    const Spec spec = readSpec(fmt, i, args);
    if (i >= n) {
      out.append(fmt.substr(start));
      break;
    }
    char16_t conv = fmt[i++];
    if (!convert(out, conv, spec, args)) out.append(fmt.substr(start, i - start));
  }
  return out;
}

std::string formatArgs8(std::string_view fmt, std::initializer_list<FormatArg> args) {
  return utf16ToUtf8(formatArgs(utf8ToUtf16(fmt), args));
}

std::string decimal(std::int64_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

std::u16string decimal16(std::int64_t v) { return ascii(decimal(v)); }

}  // namespace platform
