// platform/format.h
//
// The one printf-style formatter for the system's messages and file lines.
// The format strings are the system's own, written with the conventions of
// the platform it came from:
//   %s  a UTF-16 text          %S  an 8-bit text
// Here the argument's own C++ type decides how it is decoded (char16_t texts
// as UTF-16, char texts as UTF-8), so %s and %S are interchangeable and both
// are safe with either kind of text. Numbers never follow the C or C++
// locale: digits are ASCII, the decimal point is ".", there is no grouping.
//
// Supported: flags "-+ #0", width and precision (also "*"), length
// modifiers h, hh, l, ll, z, j, t, L, I64, I32 (all ignored: the argument's
// type is known), conversions d i u x X o c s S f F e E g G p and %%.
// A missing argument prints nothing; an unknown conversion is copied as is.
// Thread-safe.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>

namespace platform {

class FormatArg {
 public:
  enum class Kind { kSigned, kUnsigned, kDouble, kText16, kText8, kPointer };

  template <typename T, std::enable_if_t<std::is_integral_v<T> && std::is_signed_v<T> &&
                                             !std::is_same_v<T, char>,
                                         int> = 0>
  FormatArg(T v) : kind_(Kind::kSigned), i_(static_cast<std::int64_t>(v)) {}
  template <typename T, std::enable_if_t<std::is_integral_v<T> && std::is_unsigned_v<T> &&
                                             !std::is_same_v<T, char16_t> &&
                                             !std::is_same_v<T, bool>,
                                         int> = 0>
  FormatArg(T v) : kind_(Kind::kUnsigned), u_(static_cast<std::uint64_t>(v)) {}
  FormatArg(bool v) : kind_(Kind::kSigned), i_(v ? 1 : 0) {}
  FormatArg(char v) : kind_(Kind::kSigned), i_(static_cast<unsigned char>(v)) {}
  FormatArg(char16_t v) : kind_(Kind::kUnsigned), u_(v) {}
  FormatArg(double v) : kind_(Kind::kDouble), d_(v) {}
  FormatArg(float v) : kind_(Kind::kDouble), d_(v) {}
  FormatArg(const char16_t* v) : kind_(Kind::kText16), t16_(v ? v : u"") {}
  FormatArg(std::u16string_view v) : kind_(Kind::kText16), t16_(v) {}
  FormatArg(const std::u16string& v) : kind_(Kind::kText16), t16_(v) {}
  FormatArg(const char* v) : kind_(Kind::kText8), t8_(v ? v : "") {}
  FormatArg(std::string_view v) : kind_(Kind::kText8), t8_(v) {}
  FormatArg(const std::string& v) : kind_(Kind::kText8), t8_(v) {}
  FormatArg(const void* v) : kind_(Kind::kPointer), u_(reinterpret_cast<std::uintptr_t>(v)) {}

  Kind kind() const { return kind_; }
  std::int64_t asSigned() const;
  std::uint64_t asUnsigned() const;
  double asDouble() const;
  std::u16string asText16() const;

 private:
  Kind kind_;
  union {
    std::int64_t i_;
    std::uint64_t u_;
    double d_;
  };
  std::u16string_view t16_;
  std::string_view t8_;
};

// Formats into UTF-16.
std::u16string formatArgs(std::u16string_view fmt, std::initializer_list<FormatArg> args);
// Formats into UTF-8 from a UTF-8 (usually ASCII) format string.
std::string formatArgs8(std::string_view fmt, std::initializer_list<FormatArg> args);

template <typename... A>
std::u16string format(std::u16string_view fmt, const A&... args) {
  return formatArgs(fmt, {FormatArg(args)...});
}

template <typename... A>
std::string format8(std::string_view fmt, const A&... args) {
  return formatArgs8(fmt, {FormatArg(args)...});
}

// Locale-independent decimal text of a number, as "%d" / "%u" would give.
std::string decimal(std::int64_t v);
std::u16string decimal16(std::int64_t v);

}  // namespace platform
