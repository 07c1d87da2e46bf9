// nuvra/display/tag_scan.cpp
#include "nuvra/display/tag_scan.h"

#include <algorithm>
#include <array>

#include "platform/utf_convert.h"

namespace display {

namespace {

// Stands in for a value that is no character: a surrogate or out-of-range number, or a declared
// entity without a value.
constexpr char32_t kReplacement = 0xFFFD;

// The runtime library's isspace in the C locale, below 256.
bool IsSpace(char32_t c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); }

// A value a reference may name: no surrogate, nothing above U+10FFFF.
char32_t CheckedCodePoint(std::uint64_t v) {
  // The argument is 64 bits wide so that a caller can pass an already clamped value such as
  // 0x110000 and have it rejected here. Zero passes through as U+0000.
  if (v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return kReplacement;
  return static_cast<char32_t>(v);
}

// A declared entity's character; a line without a value (-1) names none.
char32_t EntityCode(int code) { return code < 0 ? kReplacement : CheckedCodePoint(static_cast<std::uint64_t>(code)); }

// Appends the UTF-8 form of a name run of UTF-16 units (a pair stays whole).
void AppendUnits(std::string& token, std::u16string_view units) {
  // Appends without clearing, so a caller that reuses its string must clear it first. ASCII units
  // are copied one by one; at the first other unit the whole remainder is converted in one call,
  // since converting unit by unit would split a surrogate pair.
  for (std::size_t i = 0; i < units.size(); ++i) {
    if (units[i] >= 0x80) {
      token += platform::utf16ToUtf8(units.substr(i));
      return;
    }
    token.push_back(static_cast<char>(units[i]));
  }
}

// The length of the name run at the front of text.
std::size_t NameRun(std::u16string_view text) {
  std::size_t n = 0;
  while (n < text.size() && IsTagNameChar(text[n])) ++n;
  return n;
}

// The cast through unsigned char keeps bytes from 0x80 up from turning negative where char is
// signed.
std::size_t NameRunA(std::string_view text) {
  std::size_t n = 0;
  while (n < text.size() && IsTagNameChar(static_cast<unsigned char>(text[n]))) ++n;
  return n;
}

// Accepts hexadecimal letters whatever the radix, and gives -1 for any other unit. DecodeEntity
// compares the result with its own radix and stops there.
int DigitValue(char16_t d) {
  if (d >= u'0' && d <= u'9') return d - u'0';
  if (d >= u'a' && d <= u'f') return d - u'a' + 10;
  if (d >= u'A' && d <= u'F') return d - u'A' + 10;
  return -1;
}

}  // namespace

void AppendCodePoint(std::u16string& out, char32_t c) {
  if (c >= 0x10000) {
    // For U+1F600, c - 0x10000 is 0xF600, whose top bits 0x3D give 0xD83D; the low ten bits 0x200
    // give 0xDE00. The low half needs no subtraction because 0x10000 has no bits there.
    out += static_cast<char16_t>(0xD800 | ((c - 0x10000) >> 10));
    out += static_cast<char16_t>(0xDC00 | (c & 0x3FF));
  } else {
    out += static_cast<char16_t>(c);
  }
}

namespace {

// A token of a UTF-16 tag as the tokenisers read it, its units in place:
// between the quotes for a quoted token.
struct TokenView {
  int kind = kTokName;
  // Points into the caller's text, so it is valid only as long as that text is.
  std::u16string_view units;
};

// NextTagTokenW without the token's conversion.
bool NextTagToken(std::u16string_view text, std::size_t& consumed, TokenView& token) {
  consumed = 0;
  token.units = {};
  while (consumed < text.size() && IsSpace(text[consumed])) ++consumed;
  if (consumed >= text.size()) return false;
  const char16_t c = text[consumed];
  if (c == u'"' || c == u'\'') {
    token.kind = kTokQuoted;
    // The token ends at the same quote character that opened it, so an apostrophe may stand inside
    // double quotes. Without a closing quote the token runs to the end of the text.
    const std::size_t close = text.find(c, consumed + 1);
    const std::size_t stop = close == std::u16string_view::npos ? text.size() : close;
    token.units = text.substr(consumed + 1, stop - consumed - 1);
    consumed = close == std::u16string_view::npos ? text.size() : close + 1;
  } else if (c == u'/' || c == u'=') {
    token.kind = c == u'/' ? kTokSlash : kTokEquals;
    token.units = text.substr(consumed, 1);
    ++consumed;
  } else if (IsTagNameChar(c)) {
    token.kind = kTokName;
    const std::size_t n = NameRun(text.substr(consumed));
    token.units = text.substr(consumed, n);
    consumed += n;
  } else {
    // Any other unit becomes a name token of its own. A successful call therefore takes at least
    // one unit, which is what lets the attribute loop in ParseStartTagW end.
    token.kind = kTokName;
    token.units = text.substr(consumed, 1);
    ++consumed;
  }
  // One blank after the token is taken too, so that a caller looking at text[consumed] sees the
  // next '=' or '>' directly.
  if (consumed < text.size() && text[consumed] == u' ') ++consumed;
  return true;
}

// NextValueTokenW without the copy of the value.
bool NextValueToken(std::u16string_view text, std::size_t& consumed, TokenView& token) {
  consumed = 0;
  token.units = {};
  // Skips a single blank only, unlike NextTagToken, which skips a whole run of white space.
  if (consumed < text.size() && text[consumed] == u' ') ++consumed;
  if (consumed >= text.size()) return false;
  const char16_t c = text[consumed];
  token.kind = kTokName;
  if (c == u'"' || c == u'\'') {
    token.kind = kTokQuoted;
    const std::size_t close = text.find(c, consumed + 1);
    const std::size_t stop = close == std::u16string_view::npos ? text.size() : close;
    token.units = text.substr(consumed + 1, stop - consumed - 1);
    consumed = close == std::u16string_view::npos ? text.size() : close + 1;
  } else if (c == u'/' || c == u'=') {
    token.kind = c == u'/' ? kTokSlash : kTokEquals;
    token.units = text.substr(consumed, 1);
    ++consumed;
  } else if (IsTagNameChar(c)) {
    // There is no branch for other units: they give an empty name token and stay unread. For "n=>"
    // the value is empty and the '>' is left to end the tag.
    const std::size_t n = NameRun(text.substr(consumed));
    token.units = text.substr(consumed, n);
    consumed += n;
  }
  if (consumed < text.size() && text[consumed] == u' ') ++consumed;
  return true;
}

}  // namespace

// When only white space is left it returns false with token empty, kind untouched and consumed at
// the end of the text.
bool NextTagTokenW(std::u16string_view text, std::size_t& consumed, int& kind, std::string& token) {
  token.clear();
  TokenView t;
  if (!NextTagToken(text, consumed, t)) return false;
  kind = t.kind;
  AppendUnits(token, t.units);
  return true;
}

bool NextValueTokenW(std::u16string_view text, std::size_t& consumed, int& kind, std::u16string& token) {
  TokenView t;
  const bool read = NextValueToken(text, consumed, t);
  if (read) kind = t.kind;
  // Runs on failure as well: the view is then empty, so the caller's old value is cleared.
  token.assign(t.units);
  return read;
}

bool NextTagTokenA(std::string_view text, std::size_t& consumed, int& kind, std::string& token) {
  token.clear();
  consumed = 0;
  if (consumed < text.size() && text[consumed] == ' ') ++consumed;
  if (consumed >= text.size()) return false;
  const char c = text[consumed];
  kind = kTokName;
  // Only the double quote delimits here; an apostrophe gets no quote handling, unlike in the
  // UTF-16 readers.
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
  // When no branch took the character and no blank was skipped, consumed is still 0 although the
  // call returns true. A looping caller must step on by itself, as ParseStartTagA does.
  if (consumed < text.size() && text[consumed] == ' ') ++consumed;
  return true;
}

namespace {

// The tags that corpus texts are made of, read in one pass: '<', an
// optional '/', a name, then up to 16 attributes each a blank, a name, '='
// and a quoted value, and '>' or "/>". Anything else (other white space, a
// blank before '>', a value without quotes, a tag cut short) is left to the
// token reader: false, every result as it was. The tag is read whole
// before anything is kept; the results are those the token reader gives.
bool ParsePlainTag(std::u16string_view text, std::size_t& consumed, std::string& name, AttributesW& attributes,
                   bool& endTag, bool& emptyTag) {
  // Offsets into text, collected first so that a tag rejected halfway has changed no result.
  struct Attribute {
    std::size_t name, nameEnd, value, valueEnd;
  };
  std::array<Attribute, 16> found;
  std::size_t count = 0;
  const std::size_t n = text.size();
  const auto nameEnd = [&](std::size_t at) {
    while (at < n && IsTagNameChar(text[at])) ++at;
    return at;
  };
  // The caller has checked that text[0] is '<'. The name starts at 2 after a slash, else at 1, and
  // first == 2 later identifies an end tag.
  std::size_t i = text.size() > 1 && text[1] == u'/' ? 2 : 1;
  const std::size_t first = i;
  i = nameEnd(i);
  if (i == first) return false;
  const std::size_t firstEnd = i;
  std::size_t length = 0;
  // Zero means the closing '>' has not been found yet; a found tag has a length above zero, so
  // this also ends the loop.
  while (length == 0) {
    if (i >= n) return false;
    if (text[i] == u'>') {
      length = i + 1;
    } else if (text[i] == u'/' || (text[i] == u' ' && i + 1 < n && text[i + 1] == u'/')) {
      if (text[i] == u' ') ++i;
      if (i + 1 >= n || text[i + 1] != u'>') return false;
      length = i + 2;
    } else {
      // A seventeenth attribute also ends up here and sends the whole tag to the token reader,
      // which has no such limit.
      if (text[i] != u' ' || count == found.size()) return false;
      Attribute& a = found[count];
      a.name = i + 1;
      a.nameEnd = nameEnd(a.name);
      // The bound on nameEnd + 1 protects the read of the quote just below.
      if (a.nameEnd == a.name || a.nameEnd + 1 >= n || text[a.nameEnd] != u'=') return false;
      const char16_t quote = text[a.nameEnd + 1];
      if (quote != u'"' && quote != u'\'') return false;
      a.value = a.nameEnd + 2;
      a.valueEnd = text.find(quote, a.value);
      if (a.valueEnd == std::u16string_view::npos) return false;
      i = a.valueEnd + 1;
      ++count;
    }
  }
  // Nothing can fail from here on, so the results may be written. The name is appended, which
  // relies on the caller having cleared it.
  AppendUnits(name, text.substr(first, firstEnd - first));
  std::string attribute;
  for (std::size_t k = 0; k < count; ++k) {
    const Attribute& a = found[k];
    attribute.clear();
    AppendUnits(attribute, text.substr(a.name, a.nameEnd - a.name));
    attributes.Set(attribute, std::u16string(text.substr(a.value, a.valueEnd - a.value)));
  }
  consumed = length;
  endTag = first == 2;
  // length is one past the '>', so length - 2 is the unit just before it. A slash inside a quoted
  // last value does not count, because the closing quote stands there.
  emptyTag = text[length - 2] == u'/';
  return true;
}

}  // namespace

bool ParseStartTagW(std::u16string_view text, std::size_t& consumed, std::string& name, AttributesW& attributes,
                    bool& endTag, bool& emptyTag) {
  // The tokens are read in place; only names are converted and values
  // copied, once each (the renderer parses every tag of every line shown).
  name.clear();
  endTag = emptyTag = false;
  consumed = 0;
  if (text.empty() || text[0] != u'<') return false;
  // The quick reader goes first; when it declines, the results are still as cleared above and the
  // token reader starts afresh from the '<'.
  if (ParsePlainTag(text, consumed, name, attributes, endTag, emptyTag)) return true;
  consumed = 1;
  std::size_t used = 0;
  TokenView token;
  if (!NextTagToken(text.substr(consumed), used, token)) return false;
  if (token.kind == kTokSlash) {
    consumed += used;
    endTag = true;
    // After the slash of an end tag the name is the next token; a tag that stops before its name
    // fails.
    if (!NextTagToken(text.substr(consumed), used, token)) return false;
  }
  AppendUnits(name, token.units);
  consumed += used;
  std::string attribute;
  while (consumed < text.size() && text[consumed] != u'>') {
    // Fails only when nothing but white space is left. A tag cut short still counts as read, with
    // the attributes found so far and all the text consumed.
    if (!NextTagToken(text.substr(consumed), used, token)) {
      consumed = text.size();
      return true;
    }
    consumed += used;
    // A slash anywhere among the attributes marks the tag empty, not just one directly before the
    // '>'.
    if (token.kind == kTokSlash) {
      emptyTag = true;
      continue;
    }
    attribute.clear();
    AppendUnits(attribute, token.units);
    if (consumed >= text.size()) return true;
    // The '=' (its kind is not checked).
    if (!NextTagToken(text.substr(consumed), used, token)) {
      consumed = text.size();
      return true;
    }
    consumed += used;
    if (!NextValueToken(text.substr(consumed), used, token)) {
      consumed = text.size();
      return true;
    }
    consumed += used;
    attributes.Set(attribute, std::u16string(token.units));
  }
  if (consumed < text.size()) ++consumed;  // the '>'
  return true;
}

// Byte counterpart of ParseStartTagW without the quick path. It also takes attributes without a
// name, so the '=' is really tested here.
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
    // The token reader has already taken one blank after the name, so "n = 1" gets here with the
    // '=' in front.
    if (text[consumed] == '=') {
      ++consumed;
      if (!NextTagTokenA(text.substr(consumed), used, kind, value)) {
        consumed = text.size();
        return true;
      }
      consumed += used;
      attributes.Set(attribute, value);
    } else {
      // A token with no '=' after it is a bare value and is stored under "pos": a tag holding w
      // NN1 gets pos with the value NN1.
      attributes.Set("pos", attribute);
    }
  }
  if (consumed < text.size()) ++consumed;
  return true;
}

// Returns how many units the reference takes, or 0 with c untouched when none starts at that
// position. The closing ';' is optional but counted when present: "&#x41;b" gives 'A' and 6.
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
  // Names are matched as prefixes because the ';' may be absent. When one declared name begins
  // another, the one later in the list wins, so the order of entities affects the result.
  for (auto e = entities.rbegin(); e != entities.rend(); ++e) {
    // With xa set these four stay undecoded; "gt" is not among them and is still looked up.
    if (xa && (e->name == "amp" || e->name == "lt" || e->name == "quot" || e->name == "apos")) continue;
    const std::u16string name = platform::utf8ToUtf16(e->name);
    // An empty name would match after every '&', so it is skipped.
    if (name.empty() || after.substr(0, name.size()) != name) continue;
    c = EntityCode(e->code);
    std::size_t length = 1 + name.size();
    if (at + length < text.size() && text[at + length] == u';') ++length;
    return length;
  }
  return 0;
}

// A unit that is no digit counts as 0 and keeps its place, so decimal "1?2" gives 102, where
// DecodeEntity would stop at the '?'. Leaving as soon as the value passes 0x10FFFF keeps the
// multiplication from overflowing.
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

// name is the text between '&' and ';'. Numbers come first, then the five predefined names, then
// the declared ones, so a declaration cannot redefine "lt". Among duplicate declarations the first
// wins, and an unknown name gives '?'.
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
  TranslateEntities(text, start, end, decode, escape, entities, out);
  return out;
}

// start and end go in as positions in text and come back as positions in out.
void TranslateEntities(std::u16string_view text, int& start, int& end, bool decode, bool escape,
                       const std::vector<shell::chardesc>& entities, std::u16string& out) {
  // Cleared before text is read, so text must not be a view of out.
  out.clear();
  // Most runs (a word, the blanks between words) hold nothing to change:
  // copied whole, every position stays where it is, and one before the
  // text moves to its start.
  const std::u16string_view changing = escape ? std::u16string_view(u"&<\"") : std::u16string_view(u"&");
  if ((!decode && !escape) || text.find_first_of(changing) == std::u16string_view::npos) {
    out.assign(text);
    start = std::max(start, 0);
    end = std::max(end, 0);
    return;
  }
  out.reserve(text.size());
  // start and end are overwritten with output positions, so each needs a flag; a second comparison
  // would mix input and output positions.
  bool startSet = false;
  bool endSet = false;
  // Called before the unit at i is written, it maps a position to the first input step at or after
  // it. Decoding "a&lt;b" without escaping turns start 5 and end 6 into 2 and 3; a start of 2,
  // inside the reference, also becomes 2, after the decoded character. The cast to a signed type
  // keeps a negative start comparable.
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
  // Works on decoded characters, so with both flags on a decoded '<' is escaped again and cannot
  // be taken for markup.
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
      // An '&' with no ';' anywhere after it falls through and is handled as an ordinary
      // character.
      if (semi != std::u16string_view::npos) {
        put(EntityCharacter(text.substr(i + 1, semi - i - 1), entities));
        i = semi + 1;
        continue;
      }
    }
    // Other units are copied as they are, which keeps both halves of a surrogate pair together.
    if (escape && (c == u'&' || c == u'<' || c == u'"')) put(c);
    else out += c;
    ++i;
  }
  // The loop marks only positions before the end, so a hit that reaches the end of the text gets
  // its end here. A position beyond the text is left unchanged.
  mark(text.size());
}

}  // namespace display
