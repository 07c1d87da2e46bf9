// nuvra/shell/xml_writer.cpp
#include "nuvra/shell/xml_writer.h"

#include <string>

#include "nuvra/shell/persistent_data.h"
#include "platform/text.h"

namespace shell {

namespace {

// Turns narrow or UTF-16 text into the bytes of a file in UTF-16LE, UTF-8 or ISO-8859-1. Write and
// WriteW walk the text one character at a time, collect the encoded bytes and pass them to Put,
// the one way to the file. failure_ keeps the first error: after it Put writes nothing, and Flush
// and Close return it, so a caller learns the outcome there. Neither writing method escapes
// anything; text with & or < as plain characters has to go through Escape or EscapeW first.
constexpr char32_t kReplacement = 0xFFFD;

bool IsHighSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// One UTF-8 sequence at text[i]: its code point and length. A byte that
// starts no valid sequence stands for the code point of its own value, so
// old 8-bit text still reaches the file as the characters it meant.
char32_t DecodeUtf8(std::string_view text, std::size_t i, std::size_t& length) {
  char32_t c = 0;
  if (platform::decodeUtf8At(text, i, c, length)) return c;
  // One byte is consumed on failure so that the caller's loop moves on. A lone E9 becomes U+00E9.
  length = 1;
  // Without the unsigned cast a byte above 7F could turn negative and then into a huge code point.
  return static_cast<unsigned char>(text[i]);
}

// A reference "&#digits;" at text[i]: its character and length; false when
// none begins there or it names no character.
bool ReadReference(std::string_view text, std::size_t i, char32_t& c, std::size_t& length) {
  if (text.substr(i, 2) != "&#") return false;
  std::size_t k = i + 2;
  std::uint32_t v = 0;
  const std::size_t first = k;
  while (k < text.size() && text[k] >= '0' && text[k] <= '9') {
    v = v * 10 + static_cast<std::uint32_t>(text[k] - '0');
    // Tested after each digit, so v cannot overflow: the largest value before a test is 1114111 *
    // 10 + 9, which fits 32 bits.
    if (v > 0x10FFFF) return false;
    ++k;
  }
  // Refuses &#; for want of digits and &#12a; because a semicolon must follow the last digit.
  if (k == first || k >= text.size() || text[k] != ';') return false;
  if (v >= 0xD800 && v <= 0xDFFF) return false;
  c = v;
  // Counts the whole reference: for &#337; at 0, k is 5 and the length 6.
  length = k + 1 - i;
  return true;
}

void AppendUtf16le(std::string& out, char32_t c) {
  auto unit = [&](char32_t u) {
    out += static_cast<char>(u & 0xFF);
    out += static_cast<char>((u >> 8) & 0xFF);
  };
  if (c >= 0x10000) {
    // U+1F600 leaves 0xF600. Its upper ten bits, 0x3D, give D83D and its lower ten, 0x200, give
    // DE00, so the bytes are 3D D8 00 DE.
    c -= 0x10000;
    unit(0xD800 + (c >> 10));
    unit(0xDC00 + (c & 0x3FF));
  } else {
    unit(c);
  }
}

}  // namespace

// The temporary lives until the other constructor ends, which is long enough because that one
// reads both settings into members.
XMLWriter::XMLWriter() : XMLWriter(CPersistentData()) {}

XMLWriter::XMLWriter(const CPersistentData& persist) {
  // The number is not checked; one that is neither kUtf16 nor kUtf8 selects ISO-8859-1 wherever
  // the encoding is tested.
  persist.GetInt("xml", "encoding", &encoding_, 0, false);
  persist.GetString("xml", "header", &header_, "", false);
}

XMLWriter::XMLWriter(int encoding) : encoding_(encoding) {}

XMLWriter::~XMLWriter() = default;

bool XMLWriter::Open(const std::filesystem::path& path) {
  // The assignment also clears an error left from an earlier file.
  failure_ = file_.open(path, platform::OutputFile::Mode::kTruncate);
  return failure_.isOk();
}

void XMLWriter::Put(std::string_view bytes) {
  // With no open file the bytes are dropped and failure_ stays as it was.
  if (!failure_ || !file_.isOpen()) return;
  failure_ = file_.write(bytes);
}

void XMLWriter::WriteHeader() {
  // Goes straight to Put, since Write would take the two bytes for characters and encode them
  // again.
  if (encoding_ == kUtf16) Put("\xFF\xFE");
  Write(encoding_ == kUtf16 || encoding_ == kUtf8 ? "<?xml version=\"1.0\"?>\n"
                                                  : "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\n");
}

void XMLWriter::Write(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size() * (encoding_ == kUtf16 ? 2 : 1));
  // No step in the loop head, because a pass consumes one byte, a whole UTF-8 sequence or a whole
  // reference.
  for (std::size_t i = 0; i < text.size();) {
    char32_t c = 0;
    std::size_t length = 1;
    // Applies to a literal line feed. One given as &#10; is decoded below and goes out without a
    // CR.
    if (text[i] == '\n') {
      // The CR of the line end is always written; an input CR is dropped in
      // UTF-16 only, so CR LF is not doubled there.
      if (encoding_ == kUtf16) {
        AppendUtf16le(bytes, U'\r');
        AppendUtf16le(bytes, U'\n');
      } else {
        bytes += "\r\n";
      }
      ++i;
      continue;
    }
    // The reference is tried first; otherwise its ampersand would be consumed as a character of
    // its own.
    if (!ReadReference(text, i, c, length)) c = DecodeUtf8(text, i, length);
    i += length;
    if (encoding_ == kUtf16) {
      if (c != U'\r') AppendUtf16le(bytes, c);
    } else {
      bytes += EncodeChar(c);
    }
  }
  Put(bytes);
}

void XMLWriter::WriteW(std::u16string_view text) {
  const std::size_t nul = text.find(u'\0');
  if (nul != std::u16string_view::npos) text = text.substr(0, nul);
  std::string bytes;
  bytes.reserve(text.size() * 2);
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    // Unlike Write, this method keeps an input CR in UTF-16 too, so CR LF comes out as CR CR LF.
    if (c == u'\n') {
      if (encoding_ == kUtf16) {
        AppendUtf16le(bytes, U'\r');
        AppendUtf16le(bytes, U'\n');
      } else {
        bytes += "\r\n";
      }
      continue;
    }
    if (encoding_ == kUtf16) {
      AppendUtf16le(bytes, c);  // units as they are, pairs and all
      continue;
    }
    if (IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
      // For D83D DE00 this is 0x10000 + 0xF400 + 0x200 = 0x1F600. The extra step of i then skips
      // the low half.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (IsHighSurrogate(c) || IsLowSurrogate(c)) {
      c = kReplacement;  // half a character is no character in these encodings
    }
    bytes += EncodeChar(c);
  }
  Put(bytes);
}

platform::Status XMLWriter::Flush() {
  // Skipped after an error, so a later successful flush cannot hide it.
  if (failure_ && file_.isOpen()) failure_ = file_.flush();
  return failure_;
}

platform::Status XMLWriter::Close() {
  if (file_.isOpen()) {
    // Closes even after a failed write; the result of closing counts only if there was no earlier
    // error.
    platform::Status closed = file_.close();
    if (failure_) failure_ = closed;
  }
  return failure_;
}

std::string XMLWriter::Escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Going byte by byte suits UTF-8, whose longer sequences contain no ASCII bytes. A reference
  // already in the text loses its meaning: &#337; becomes &amp;#337;.
  for (char c : text) out += EscapeChar(c);
  return out;
}

std::u16string XMLWriter::EscapeW(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (char16_t c : text) out += EscapeCharW(c);
  return out;
}

std::string XMLWriter::EscapeChar(char c) {
  if (c == '&') return "&amp;";
  if (c == '<') return "&lt;";
  return std::string(1, c);
}

std::u16string XMLWriter::EscapeCharW(char16_t c) {
  if (c == u'&') return u"&amp;";
  if (c == u'<') return u"&lt;";
  return std::u16string(1, c);
}

std::string XMLWriter::EncodeChar(char32_t c) const {
  std::string out;
  if (encoding_ == kUtf16) {
    AppendUtf16le(out, c);
  } else if (encoding_ == kUtf8) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      // U+0151 gives C5 from its upper bits and 91 from its lower six.
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  } else if (c < 256) {
    // The first 256 code points have the same values as the ISO-8859-1 bytes.
    out += static_cast<char>(c);
  } else {
    // Decimal, the form ReadReference accepts, so U+0151 is written as &#337;.
    out += "&#" + std::to_string(static_cast<std::uint32_t>(c)) + ";";
  }
  return out;
}

}  // namespace shell
