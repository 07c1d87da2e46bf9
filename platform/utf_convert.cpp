// platform/utf_convert.cpp
#include "platform/utf_convert.h"

namespace platform {

namespace {

constexpr char16_t kReplacement = 0xFFFD;

bool isContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// Decodes one sequence at in[i]; returns the code point (or a lone
// surrogate value from a 3-byte form) and advances i past it. Malformed
// input gives -1 and advances past the longest valid-looking start, so the
// byte that broke the sequence is read again as a start of its own.
long decodeOne(std::string_view in, std::size_t& i) {
  const unsigned char b0 = static_cast<unsigned char>(in[i]);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  int length;
  long value;
  long minimum;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2, value = b0 & 0x1F, minimum = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3, value = b0 & 0x0F, minimum = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4, value = b0 & 0x07, minimum = 0x10000;
  } else {
    ++i;  // a continuation byte, C0, C1 or F5..FF cannot start anything
    return -1;
  }
  std::size_t j = i + 1;
  for (int k = 1; k < length; ++k, ++j) {
    if (j >= in.size() || !isContinuation(static_cast<unsigned char>(in[j]))) {
      i = j;
      return -1;
    }
    value = (value << 6) | (static_cast<unsigned char>(in[j]) & 0x3F);
  }
  i = j;
  if (value < minimum || value > 0x10FFFF) return -1;
  return value;
}

}  // namespace

std::u16string Utf8ToWide(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    const long c = decodeOne(utf8, i);
    if (c < 0) {
      out.push_back(kReplacement);
    } else if (c >= 0xD800 && c <= 0xDBFF) {
      // A high surrogate on its own: whole only when a low one follows.
      std::size_t j = i;
      const long low = j < utf8.size() ? decodeOne(utf8, j) : -1;
      if (low >= 0xDC00 && low <= 0xDFFF) {
        out.push_back(static_cast<char16_t>(c));
        out.push_back(static_cast<char16_t>(low));
        i = j;
      } else {
        out.push_back(kReplacement);
      }
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      out.push_back(kReplacement);
    } else if (c >= 0x10000) {
      out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
  }
  return out;
}

std::string WideToUtf8(std::u16string_view wide) {
  std::string out;
  out.reserve(wide.size() * 3);
  for (std::size_t i = 0; i < wide.size(); ++i) {
    unsigned long c = wide[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 &&
        wide[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (wide[++i] - 0xDC00);
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = kReplacement;
    }
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

}  // namespace platform
