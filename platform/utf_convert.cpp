// platform/utf_convert.cpp
#include "platform/utf_convert.h"

namespace platform {

namespace {

constexpr char16_t kReplacement = 0xFFFD;

enum class Surrogates { kIllFormed, kAccepted };

// The range the second byte of a sequence may take after lead: Unicode's
// table of well-formed sequences, which keeps out overlong forms, values
// above U+10FFFF and (strictly) surrogates. Further bytes are 80..BF.
bool secondByteRange(unsigned char lead, Surrogates surrogates, unsigned char& low, unsigned char& high,
                     int& length) {
  low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED && surrogates == Surrogates::kIllFormed) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return false;
  }
  return true;
}

// Decodes the sequence at in[i] and moves i past it. A sequence that is
// not well-formed gives -1 and moves i past its maximal ill-formed subpart
// (at least one byte): the byte that broke it is read again as a start.
long decodeOne(std::string_view in, std::size_t& i, Surrogates surrogates) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(in[k]); };
  const unsigned char lead = byte(i);
  if (lead < 0x80) {
    ++i;
    return lead;
  }
  unsigned char low = 0, high = 0;
  int length = 0;
  if (!secondByteRange(lead, surrogates, low, high, length)) {
    ++i;
    return -1;
  }
  long value = lead & (0x7F >> length);
  std::size_t j = i + 1;
  for (int k = 1; k < length; ++k, ++j) {
    if (j >= in.size() || byte(j) < low || byte(j) > high) {
      i = j;
      return -1;
    }
    value = value << 6 | (byte(j) & 0x3F);
    low = 0x80, high = 0xBF;
  }
  i = j;
  return value;
}

void appendScalar(std::u16string& out, long c) {
  if (c >= 0x10000) {
    out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
  } else {
    out.push_back(static_cast<char16_t>(c));
  }
}

std::u16string convert(std::string_view utf8, Surrogates surrogates) {
  std::u16string out;
  out.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    const long c = decodeOne(utf8, i, surrogates);
    if (c < 0) {
      out.push_back(kReplacement);
    } else if (c >= 0xD800 && c <= 0xDBFF) {
      // Accepted surrogates only: whole when a low one follows.
      std::size_t j = i;
      const long next = j < utf8.size() ? decodeOne(utf8, j, surrogates) : -1;
      if (next >= 0xDC00 && next <= 0xDFFF) {
        out.push_back(static_cast<char16_t>(c));
        out.push_back(static_cast<char16_t>(next));
        i = j;
      } else {
        out.push_back(kReplacement);
      }
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      out.push_back(kReplacement);
    } else {
      appendScalar(out, c);
    }
  }
  return out;
}

}  // namespace

std::u16string utf8ToUtf16(std::string_view utf8) { return convert(utf8, Surrogates::kIllFormed); }

std::u16string utf8ToUtf16AcceptingEncodedSurrogates(std::string_view utf8) {
  return convert(utf8, Surrogates::kAccepted);
}

std::string utf16ToUtf8(std::u16string_view wide) {
  std::string out;
  out.reserve(wide.size() * 3);
  for (std::size_t i = 0; i < wide.size(); ++i) {
    unsigned long c = wide[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 && wide[i + 1] <= 0xDFFF) {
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

bool decodeUtf8At(std::string_view text, std::size_t i, char32_t& c, std::size_t& length) {
  if (i >= text.size()) return false;
  std::size_t j = i;
  const long value = decodeOne(text, j, Surrogates::kIllFormed);
  if (value < 0) return false;
  c = static_cast<char32_t>(value);
  length = j - i;
  return true;
}

}  // namespace platform
