// xmlrpc/handles.cpp
#include "xmlrpc/handles.h"

#include <cstdint>

namespace xmlrpc {

namespace {

// One number as "%d" writes it, from s[at]; advances at past it.
std::optional<int> number(std::u16string_view s, std::size_t& at) {
  bool negative = false;
  if (at < s.size() && s[at] == u'-') {
    negative = true;
    ++at;
  }
  const std::size_t first = at;
  std::int64_t v = 0;
  while (at < s.size() && s[at] >= u'0' && s[at] <= u'9') {
    v = v * 10 + (s[at] - u'0');
    // Checked after every digit, so v stays at or below 2147483648 before the next multiplication
    // and cannot overflow 64 bits. The one extra value is let through for -2147483648.
    if (v > std::int64_t{INT32_MAX} + 1) return std::nullopt;
    ++at;
  }
  const std::size_t digits = at - first;
  if (digits == 0) return std::nullopt;
  // "%d" writes no leading zero and never "-0".
  if (digits > 1 && s[first] == u'0') return std::nullopt;
  if (negative && v == 0) return std::nullopt;
  if (negative) v = -v;
  // Stops 2147483648 without a minus sign, which the loop let pass.
  if (v < INT32_MIN || v > INT32_MAX) return std::nullopt;
  return static_cast<int>(v);
}

}  // namespace

template <std::size_t N>
std::optional<std::array<int, N>> parseHandle(std::u16string_view h, std::u16string_view kind) {
  // The length test must come first: it guarantees that h[kind.size()] exists.
  if (h.size() < kind.size() + 2 || h.substr(0, kind.size()) != kind || h[kind.size()] != u'(') return std::nullopt;
  std::size_t at = kind.size() + 1;
  std::array<int, N> out{};
  for (std::size_t i = 0; i < N; ++i) {
    if (i > 0) {
      if (at >= h.size() || h[at] != u',') return std::nullopt;
      ++at;
    }
    const std::optional<int> v = number(h, at);
    if (!v) return std::nullopt;
    out[i] = *v;
  }
  // Comparing the length first keeps h[at] in range and rejects text after the bracket: in
  // "wl(2,0)" at is 6 here and the size 7.
  if (at + 1 != h.size() || h[at] != u')') return std::nullopt;
  return out;
}

// The template's body is visible only here, so another count of numbers needs a line here and its
// extern twin in the header.
template std::optional<std::array<int, 1>> parseHandle<1>(std::u16string_view, std::u16string_view);
template std::optional<std::array<int, 2>> parseHandle<2>(std::u16string_view, std::u16string_view);
template std::optional<std::array<int, 3>> parseHandle<3>(std::u16string_view, std::u16string_view);

std::u16string formatHandle(std::u16string_view kind, std::initializer_list<int> numbers) {
  std::u16string out(kind);
  out += u'(';
  bool first = true;
  for (int n : numbers) {
    if (!first) out += u',';
    first = false;
    const std::string digits = std::to_string(n);
    // The digits and minus sign are ASCII, so widening char by char gives the right UTF-16.
    out.append(digits.begin(), digits.end());
  }
  out += u')';
  return out;
}

}  // namespace xmlrpc
