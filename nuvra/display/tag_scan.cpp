// nuvra/display/tag_scan.cpp
#include "nuvra/display/tag_scan.h"

#include "platform/utf_convert.h"

namespace display {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// The runtime library's isspace in the C locale, below 256.
bool IsSpace(char32_t c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); }

// A value a reference may name: no surrogate, nothing above U+10FFFF.
char32_t CheckedCodePoint(std::uint64_t v) {
  if (v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return kReplacement;
  return static_cast<char32_t>(v);
}

// A declared entity's character; a line without a value (-1) names none.
char32_t EntityCode(int code) { return code < 0 ? kReplacement : CheckedCodePoint(static_cast<std::uint64_t>(code)); }

// Appends the UTF-8 form of a name run of UTF-16 units (a pair stays whole).
void AppendUnits(std::string& token, std::u16string_view units) {
  for (std::size_t i = 0; i < units.size(); ++i) {
    if (units[i] >= 0x80) {
      token += platform::utf16ToUtf8(units.substr(i));
      return;
    }
    token += static_cast<char>(units[i]);
  }
}

// The length of the name run at the front of text.
std::size_t NameRun(std::u16string_view text) {
  std::size_t n = 0;
  while (n < text.size() && IsTagNameChar(text[n])) ++n;
  return n;
}

std::size_t NameRunA(std::string_view text) {
  std::size_t n = 0;
  while (n < text.size() && IsTagNameChar(static_cast<unsigned char>(text[n]))) ++n;
  return n;
}

int DigitValue(char16_t d) {
  if (d >= u'0' && d <= u'9') return d - u'0';
  if (d >= u'a' && d <= u'f') return d - u'a' + 10;
  if (d >= u'A' && d <= u'F') return d - u'A' + 10;
  return -1;
}

}  // namespace

bool IsTagNameChar(char32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == ':' || c == '_' || c >= 0x80;
}

void AppendCodePoint(std::u16string& out, char32_t c) {
  if (c >= 0x10000) {
    out += static_cast<char16_t>(0xD800 | ((c - 0x10000) >> 10));
    out += static_cast<char16_t>(0xDC00 | (c & 0x3FF));
  } else {
    out += static_cast<char16_t>(c);
  }
}

bool NextTagTokenW(std::u16string_view text, std::size_t& consumed, int& kind, std::string& token) {
  token.clear();
  consumed = 0;
  while (consumed < text.size() && IsSpace(text[consumed])) ++consumed;
  if (consumed >= text.size()) return false;
  const char16_t c = text[consumed];
  if (c == u'"' || c == u'\'') {
    kind = kTokQuoted;
    const std::size_t close = text.find(c, consumed + 1);
    const std::size_t stop = close == std::u16string_view::npos ? text.size() : close;
    AppendUnits(token, text.substr(consumed + 1, stop - consumed - 1));
    consumed = close == std::u16string_view::npos ? text.size() : close + 1;
  } else if (c == u'/' || c == u'=') {
    kind = c == u'/' ? kTokSlash : kTokEquals;
    token = static_cast<char>(c);
    ++consumed;
  } else if (IsTagNameChar(c)) {
    kind = kTokName;
    const std::size_t n = NameRun(text.substr(consumed));
    AppendUnits(token, text.substr(consumed, n));
    consumed += n;
  } else {
    kind = kTokName;
    AppendUnits(token, text.substr(consumed, 1));
    ++consumed;
  }
  if (consumed < text.size() && text[consumed] == u' ') ++consumed;
  return true;
}

bool NextValueTokenW(std::u16string_view text, std::size_t& consumed, int& kind, std::u16string& token) {
  token.clear();
  consumed = 0;
  if (consumed < text.size() && text[consumed] == u' ') ++consumed;
  if (consumed >= text.size()) return false;
  const char16_t c = text[consumed];
  kind = kTokName;
  if (c == u'"' || c == u'\'') {
    kind = kTokQuoted;
    const std::size_t close = text.find(c, consumed + 1);
    const std::size_t stop = close == std::u16string_view::npos ? text.size() : close;
    token.assign(text.substr(consumed + 1, stop - consumed - 1));
    consumed = close == std::u16string_view::npos ? text.size() : close + 1;
  } else if (c == u'/' || c == u'=') {
    kind = c == u'/' ? kTokSlash : kTokEquals;
    token = c;
    ++consumed;
  } else if (IsTagNameChar(c)) {
    const std::size_t n = NameRun(text.substr(consumed));
    token.assign(text.substr(consumed, n));
    consumed += n;
  }
  if (consumed < text.size() && text[consumed] == u' ') ++consumed;
  return true;
}

bool NextTagTokenA(std::string_view text, std::size_t& consumed, int& kind, std::string& token) {
  token.clear();
  consumed = 0;
  if (consumed < text.size() && text[consumed] == ' ') ++consumed;
  if (consumed >= text.size()) return false;
  const char c = text[consumed];
  kind = kTokName;
  if (c == '"') {
    kind = kTokQuoted;
    const std::size_t close = text.find('"', consumed + 1);
    const std::size_t stop = close == std::string_view::npos ? text.size() : close;
    token.assign(text.substr(consumed + 1, stop - consumed - 1));
    consumed = close == std::string_view::npos ? text.size() : close + 1;
  } else if (c == '/' || c == '=') {
    kind = c == '/' ? kTokSlash : kTokEquals;
    token = c;
    ++consumed;
  } else if (IsTagNameChar(static_cast<unsigned char>(c))) {
    const std::size_t n = NameRunA(text.substr(consumed));
    token.assign(text.substr(consumed, n));
    consumed += n;
  }
  if (consumed < text.size() && text[consumed] == ' ') ++consumed;
  return true;
}

bool ParseStartTagW(std::u16string_view text, std::size_t& consumed, std::string& name, AttributesW& attributes,
                    bool& endTag, bool& emptyTag) {
  name.clear();
  endTag = emptyTag = false;
  consumed = 0;
  if (text.empty() || text[0] != u'<') return false;
  consumed = 1;
  std::size_t used = 0;
  int kind = 0;
  std::string token;
  if (!NextTagTokenW(text.substr(consumed), used, kind, token)) return false;
  if (kind == kTokSlash) {
    consumed += used;
    endTag = true;
    if (!NextTagTokenW(text.substr(consumed), used, kind, token)) return false;
  }
  name = token;
  consumed += used;
  std::u16string value;
  while (consumed < text.size() && text[consumed] != u'>') {
    const std::u16string_view rest = text.substr(consumed);
    if (!NextTagTokenW(rest, used, kind, token)) {
      consumed = text.size();
      return true;
    }
    consumed += used;
    if (kind == kTokSlash) {
      emptyTag = true;
      continue;
    }
    const std::string attribute = token;
    if (consumed >= text.size()) return true;
    // The '=' (its kind is not checked).
    if (!NextTagTokenW(text.substr(consumed), used, kind, token)) {
      consumed = text.size();
      return true;
    }
    consumed += used;
    if (!NextValueTokenW(text.substr(consumed), used, kind, value)) {
      consumed = text.size();
      return true;
    }
    consumed += used;
    attributes.Set(attribute, value);
  }
  if (consumed < text.size()) ++consumed;  // the '>'
  return true;
}

bool ParseStartTagA(std::string_view text, std::size_t& consumed, std::string& name, AttributesA& attributes,
                    bool& endTag, bool& emptyTag) {
  name.clear();
  endTag = emptyTag = false;
  consumed = 0;
  if (text.empty() || text[0] != '<') return false;
  consumed = 1;
  std::size_t used = 0;
  int kind = 0;
  std::string token;
  if (!NextTagTokenA(text.substr(consumed), used, kind, token)) return false;
  if (kind == kTokSlash) {
    consumed += used;
    endTag = true;
    if (!NextTagTokenA(text.substr(consumed), used, kind, token)) return false;
  }
  name = token;
  consumed += used;
  std::string value;
  while (consumed < text.size() && text[consumed] != '>') {
    if (!NextTagTokenA(text.substr(consumed), used, kind, token)) {
      consumed = text.size();
      return true;
    }
    // A character that makes no token is taken alone, so the walk moves on.
    if (used == 0) used = 1;
    consumed += used;
    if (kind == kTokSlash) {
      emptyTag = true;
      continue;
    }
    const std::string attribute = token;
    if (consumed >= text.size()) return true;
    if (text[consumed] == '=') {
      ++consumed;
      if (!NextTagTokenA(text.substr(consumed), used, kind, value)) {
        consumed = text.size();
        return true;
      }
      consumed += used;
      attributes.Set(attribute, value);
    } else {
      attributes.Set("pos", attribute);
    }
  }
  if (consumed < text.size()) ++consumed;
  return true;
}

std::size_t DecodeEntity(std::u16string_view text, std::size_t at, const std::vector<shell::chardesc>& entities,
                         bool xa, char32_t& c) {
  if (at >= text.size() || text[at] != u'&') return 0;
  std::size_t i = at + 1;
  if (i < text.size() && text[i] == u'#') {
    int radix = 10;
    ++i;
    if (i < text.size() && text[i] == u'x') {
      radix = 16;
      ++i;
    }
    std::uint64_t value = 0;
    bool big = false;
    for (; i < text.size(); ++i) {
      const int d = DigitValue(text[i]);
      if (d < 0 || d >= radix) break;
      value = value * static_cast<unsigned>(radix) + static_cast<unsigned>(d);
      if (value > 0x10FFFF) big = true, value = 0x110000;  // stays out of range, no overflow
    }
    c = big ? kReplacement : CheckedCodePoint(value);
    if (i < text.size() && text[i] == u';') ++i;
    return i - at;
  }
  const std::u16string_view after = text.substr(at + 1);
  for (auto e = entities.rbegin(); e != entities.rend(); ++e) {
    if (xa && (e->name == "amp" || e->name == "lt" || e->name == "quot" || e->name == "apos")) continue;
    const std::u16string name = platform::utf8ToUtf16(e->name);
    if (name.empty() || after.substr(0, name.size()) != name) continue;
    c = EntityCode(e->code);
    std::size_t length = 1 + name.size();
    if (at + length < text.size() && text[at + length] == u';') ++length;
    return length;
  }
  return 0;
}

char32_t ParseEntityDigits(std::u16string_view digits, int radix) {
  std::uint64_t value = 0;
  for (char16_t d : digits) {
    const int v = DigitValue(d);
    value = value * static_cast<unsigned>(radix) + static_cast<unsigned>(v < 0 ? 0 : v);
    if (value > 0x10FFFF) return kReplacement;
  }
  return CheckedCodePoint(value);
}

char32_t ParseEntityNumber(std::u16string_view text) {
  if (!text.empty() && text[0] == u'x') return ParseEntityDigits(text.substr(1), 16);
  return ParseEntityDigits(text, 10);
}

char32_t EntityCharacter(std::u16string_view name, const std::vector<shell::chardesc>& entities) {
  if (!name.empty() && name[0] == u'#') return ParseEntityNumber(name.substr(1));
  static constexpr struct {
    std::u16string_view name;
    char32_t c;
  } kPredefined[] = {{u"lt", '<'}, {u"amp", '&'}, {u"gt", '>'}, {u"apos", '\''}, {u"quot", '"'}};
  for (const auto& p : kPredefined)
    if (name == p.name) return p.c;
  const std::string narrow = platform::utf16ToUtf8(name);
  for (const shell::chardesc& e : entities)
    if (e.name == narrow) return EntityCode(e.code);
  return '?';
}

std::u16string TranslateEntities(std::u16string_view text, int& start, int& end, bool decode, bool escape,
                                 const std::vector<shell::chardesc>& entities) {
  std::u16string out;
  out.reserve(text.size());
  bool startSet = false;
  bool endSet = false;
  const auto mark = [&](std::size_t i) {
    if (!startSet && static_cast<long long>(i) >= start) {
      start = static_cast<int>(out.size());
      startSet = true;
    }
    if (!endSet && static_cast<long long>(i) >= end) {
      end = static_cast<int>(out.size());
      endSet = true;
    }
  };
  const auto put = [&](char32_t c) {
    if (escape && c == '&') out += u"&amp;";
    else if (escape && c == '<') out += u"&lt;";
    else if (escape && c == '"') out += u"&dquo;";
    else AppendCodePoint(out, c);
  };
  std::size_t i = 0;
  while (i < text.size()) {
    mark(i);
    const char16_t c = text[i];
    if (decode && c == u'&') {
      const std::size_t semi = text.find(u';', i + 1);
      if (semi != std::u16string_view::npos) {
        put(EntityCharacter(text.substr(i + 1, semi - i - 1), entities));
        i = semi + 1;
        continue;
      }
    }
    if (escape && (c == u'&' || c == u'<' || c == u'"')) put(c);
    else out += c;
    ++i;
  }
  mark(text.size());
  return out;
}

}  // namespace display
