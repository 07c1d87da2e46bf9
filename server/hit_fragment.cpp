// server/hit_fragment.cpp
//
// The steps, in order: cut the source into tokens (text, comments, CDATA
// sections, processing instructions, tags, entity references, and pieces
// left out); put the two hit marks between tokens (inside a text or a CDATA
// section the token is split, inside other markup the mark moves to its
// edge); trim to the character limit on each side, measured in the text
// with the marks written in ("<hns:hit-start/>" is 16 units, "<hns:hit-end/>"
// 14); balance the tags by depth; declare the prefixes the fragment uses but
// does not bind; render.
#include "server/hit_fragment.h"

#include <algorithm>
#include <cstdint>
#include <unordered_set>
#include <vector>

#include "platform/format.h"
#include "platform/namespaces.h"

namespace server {

namespace {

constexpr std::size_t kHitStartLength = 16;  // "<hns:hit-start/>"
constexpr std::size_t kHitEndLength = 14;    // "<hns:hit-end/>"

bool isHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// A code point XML 1.0 allows in a document.
bool isXmlChar(char32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

bool isNameStart(char32_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || (c >= 0xC0 && c <= 0xD6) ||
         (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D) ||
         (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
         (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
         (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

bool isNameChar(char32_t c) {
  return isNameStart(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7 ||
         (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

bool isSpace(char16_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The code point at i and its length in units; a lone surrogate is itself.
char32_t codePointAt(std::u16string_view s, std::size_t i, std::size_t& length) {
  const char16_t c = s[i];
  if (isHigh(c) && i + 1 < s.size() && isLow(s[i + 1])) {
    length = 2;
    return 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (static_cast<char32_t>(s[i + 1]) - 0xDC00);
  }
  length = 1;
  return c;
}

// The length of the NCName at i (no colon), 0 when none starts there.
std::size_t ncNameLength(std::u16string_view s, std::size_t i) {
  std::size_t at = i;
  while (at < s.size()) {
    std::size_t n = 0;
    const char32_t c = codePointAt(s, at, n);
    if (c == ':' || !(at == i ? isNameStart(c) : isNameChar(c))) break;
    at += n;
  }
  return at - i;
}

// The length of the qualified name (prefix:local or local) at i, 0 when
// none starts there.
std::size_t qNameLength(std::u16string_view s, std::size_t i) {
  const std::size_t first = ncNameLength(s, i);
  if (first == 0) return 0;
  if (i + first < s.size() && s[i + first] == ':') {
    const std::size_t second = ncNameLength(s, i + first + 1);
    if (second == 0) return 0;
    return first + 1 + second;
  }
  return first;
}

std::u16string_view prefixOf(std::u16string_view qname) {
  const std::size_t colon = qname.find(u':');
  return colon == std::u16string_view::npos ? std::u16string_view() : qname.substr(0, colon);
}

enum class Kind {
  kText,
  kComment,
  kCData,
  kPi,
  kStartTag,
  kEndTag,
  kEmptyTag,
  kEntity,
  kLeftOut,       // markup that cannot be kept: rendered as omitted characters
  kHitStart,
  kHitEnd,
  kOmittedMark,   // made by trimming
  kReopenedStart, // added for an end tag whose start lies before the fragment
  kAddedEnd,      // added for a start tag whose end lies after it
};

struct Token {
  Kind kind = Kind::kText;
  std::size_t begin = 0, end = 0;    // source units [begin, end)
  std::size_t mBegin = 0, mEnd = 0;  // the same in the marked text
  bool missingEnd = false;
  std::u16string_view name;          // tags, entity references, added tags (into the source)
  std::size_t omitted = 0;           // omitted-characters mark
  std::size_t contentBegin = 0, contentEnd = 0;  // CDATA content

};

// The end of a document type declaration at i, its internal subset's
// brackets and quotes respected; npos when the source ends first.
std::size_t doctypeEnd(std::u16string_view s, std::size_t i) {
  int brackets = 0;
  char16_t quote = 0;
  for (std::size_t at = i + 2; at < s.size(); ++at) {
    const char16_t c = s[at];
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '[') {
      ++brackets;
    } else if (c == ']') {
      if (brackets > 0) --brackets;
    } else if (c == '>' && brackets == 0) {
      return at + 1;
    }
  }
  return std::u16string_view::npos;
}

// The length of the entity reference at i ("&name;", "&#digits;" or
// "&#xhex;"); 0 when "&" begins none; npos when the source ends inside one.
std::size_t referenceLength(std::u16string_view s, std::size_t i) {
  constexpr std::size_t kCutOff = std::u16string_view::npos;
  std::size_t at = i + 1;
  if (at >= s.size()) return kCutOff;
  if (s[at] == '#') {
    ++at;
    const bool hex = at < s.size() && s[at] == 'x';
    if (hex) ++at;
    const std::size_t digits = at;
    while (at < s.size() && ((s[at] >= '0' && s[at] <= '9') ||
                             (hex && ((s[at] >= 'a' && s[at] <= 'f') || (s[at] >= 'A' && s[at] <= 'F')))))
      ++at;
    if (at >= s.size()) return kCutOff;
    if (at == digits) return 0;
  } else {
    const std::size_t n = qNameLength(s, at);
    if (n == 0) return 0;
    at += n;
    if (at >= s.size()) return kCutOff;
  }
  if (s[at] != ';') return 0;
  return at + 1 - i;
}

// The code point of a numeric reference's text ("#65", "#x41"); a value
// beyond Unicode gives 0x110000.
char32_t numericValue(std::u16string_view name) {
  const bool hex = name.size() > 1 && name[1] == 'x';
  char32_t v = 0;
  for (std::size_t i = hex ? 2 : 1; i < name.size(); ++i) {
    const char16_t c = name[i];
    const char32_t d = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
    v = v * (hex ? 16 : 10) + d;
    if (v > 0x10FFFF) return 0x110000;
  }
  return v;
}

enum class TagParse { kTag, kUnterminated, kInvalid };

// Reads the tag that starts with "<" at i by XML's grammar: a start,
// end or empty-element tag, its attributes quoted and unique, references
// in their values well-formed. kTag fills the kind, the element's name and
// the end (just after ">"); kUnterminated when the source ends while the
// tag is still sound; kInvalid at the first character that breaks it, so
// a failed read never looks past the next "<".
TagParse parseTag(std::u16string_view s, std::size_t i, Kind& kind, std::u16string_view& name, std::size_t& end) {
  const std::size_t size = s.size();
  std::size_t at = i + 1;
  const bool isEnd = at < size && s[at] == '/';
  if (isEnd) ++at;
  if (at >= size) return TagParse::kUnterminated;
  const std::size_t n = qNameLength(s, at);
  if (n == 0) return TagParse::kInvalid;
  name = s.substr(at, n);
  // Namespaces reserve the prefix "xmlns" for declarations.
  if (prefixOf(name) == u"xmlns") return TagParse::kInvalid;
  at += n;
  if (at >= size) return TagParse::kUnterminated;
  if (isEnd) {
    while (at < size && isSpace(s[at])) ++at;
    if (at >= size) return TagParse::kUnterminated;
    if (s[at] != '>') return TagParse::kInvalid;
    kind = Kind::kEndTag;
    end = at + 1;
    return TagParse::kTag;
  }
  // The names seen so far: a few in place, more in a vector.
  std::u16string_view few[8];
  std::size_t seenCount = 0;
  std::vector<std::u16string_view> more;
  for (;;) {
    const std::size_t spaceStart = at;
    while (at < size && isSpace(s[at])) ++at;
    if (at >= size) return TagParse::kUnterminated;
    if (s[at] == '>') {
      kind = Kind::kStartTag;
      end = at + 1;
      return TagParse::kTag;
    }
    if (s[at] == '/') {
      if (at + 1 >= size) return TagParse::kUnterminated;
      if (s[at + 1] != '>') return TagParse::kInvalid;
      kind = Kind::kEmptyTag;
      end = at + 2;
      return TagParse::kTag;
    }
    if (at == spaceStart) return TagParse::kInvalid;  // attributes are separated by blanks
    const std::size_t an = qNameLength(s, at);
    if (an == 0) return TagParse::kInvalid;
    const std::u16string_view attribute = s.substr(at, an);
    if (std::find(few, few + std::min<std::size_t>(seenCount, 8), attribute) != few + std::min<std::size_t>(seenCount, 8) ||
        std::find(more.begin(), more.end(), attribute) != more.end())
      return TagParse::kInvalid;
    if (seenCount < 8) few[seenCount] = attribute;
    else more.push_back(attribute);
    ++seenCount;
    at += an;
    while (at < size && isSpace(s[at])) ++at;
    if (at >= size) return TagParse::kUnterminated;
    if (s[at] != '=') return TagParse::kInvalid;
    ++at;
    while (at < size && isSpace(s[at])) ++at;
    if (at >= size) return TagParse::kUnterminated;
    if (s[at] != '"' && s[at] != '\'') return TagParse::kInvalid;
    const char16_t quote = s[at++];
    // Declarations that namespaces forbid: of "xml" or "xmlns", or of a
    // prefix bound to nothing.
    const bool declaration = prefixOf(attribute) == u"xmlns";
    if (declaration && (attribute == u"xmlns:xml" || attribute == u"xmlns:xmlns" || (at < size && s[at] == quote)))
      return TagParse::kInvalid;
    while (at < size && s[at] != quote) {
      if (s[at] == '<') return TagParse::kInvalid;
      if (s[at] == '&') {
        const std::size_t r = referenceLength(s, at);
        if (r == std::u16string_view::npos) return TagParse::kUnterminated;
        if (r == 0) return TagParse::kInvalid;
        at += r;
      } else {
        ++at;
      }
    }
    if (at >= size) return TagParse::kUnterminated;
    ++at;
  }
}

// Where a token begins at or before x: the last "<" outside markup (or
// 0), found by following only the markup's delimiters. Cutting the source
// into tokens from there gives the tokens that a cut from the start would
// give from there on.
std::size_t markupStartBefore(std::u16string_view s, std::size_t x) {
  std::size_t last = 0;
  std::size_t i = s.find(u'<');
  while (i != std::u16string_view::npos && i <= x) {
    last = i;
    std::size_t close = std::u16string_view::npos;
    if (s.substr(i, 4) == u"<!--") close = s.find(u"-->", i + 4);
    else if (s.substr(i, 9) == u"<![CDATA[") close = s.find(u"]]>", i + 9);
    else if (s.substr(i, 2) == u"<?") close = s.find(u"?>", i + 2);
    else if (s.substr(i, 9) == u"<!DOCTYPE") close = doctypeEnd(s, i);
    else close = s.find(u'>', i + 1);
    if (close == std::u16string_view::npos) break;
    i = s.find(u'<', close + 1);
  }
  return last;
}

// Cuts source units [from, ...) into tokens; every unit lies in exactly
// one token. Tokens that would begin after limit are not made (the last
// text token then runs to the source's end).
std::vector<Token> tokenise(std::u16string_view s, std::size_t from, std::size_t limit) {
  std::vector<Token> out;
  out.reserve(std::min(s.size(), limit) / 8 + 8);
  std::size_t textStart = from;
  auto flushText = [&](std::size_t upTo) {
    if (upTo > textStart) {
      Token t;
      t.kind = Kind::kText;
      t.begin = textStart;
      t.end = upTo;
      out.push_back(std::move(t));
    }
  };
  auto push = [&](Kind kind, std::size_t begin, std::size_t end) -> Token& {
    flushText(begin);
    Token t;
    t.kind = kind;
    t.begin = begin;
    t.end = end;
    out.push_back(std::move(t));
    textStart = end;
    return out.back();
  };
  auto startsWith = [&](std::size_t i, std::u16string_view p) { return s.substr(i, p.size()) == p; };
  // Where the construct opened at i (its opening `skip` units long) is
  // closed by delimiter; npos, after leaving out the rest of the source,
  // when the source ends first.
  auto closing = [&](std::size_t i, std::size_t skip, std::u16string_view delimiter) {
    const std::size_t close = s.find(delimiter, i + skip);
    if (close == std::u16string_view::npos) push(Kind::kLeftOut, i, s.size());
    return close;
  };
  std::size_t i = from;
  while (i < s.size()) {
    if (i > limit) break;
    const char16_t c = s[i];
    if (c == '&') {
      const std::size_t n = referenceLength(s, i);
      if (n == std::u16string_view::npos) {  // cut off by the slice's end
        push(Kind::kLeftOut, i, s.size());
        break;
      }
      if (n == 0) {  // a lone "&": character data
        ++i;
        continue;
      }
      Token& t = push(Kind::kEntity, i, i + n);
      t.name = s.substr(i + 1, n - 2);
      i += n;
      continue;
    }
    if (c != '<') {
      ++i;
      continue;
    }
    if (startsWith(i, u"<!--")) {
      const std::size_t close = closing(i, 4, u"-->");
      if (close == std::u16string_view::npos) break;
      const std::u16string_view body = s.substr(i + 4, close - (i + 4));
      const bool sound = body.find(u"--") == std::u16string_view::npos && (body.empty() || body.back() != '-');
      push(sound ? Kind::kComment : Kind::kLeftOut, i, close + 3);
      i = close + 3;
      continue;
    }
    if (startsWith(i, u"<![CDATA[")) {
      const std::size_t close = closing(i, 9, u"]]>");
      if (close == std::u16string_view::npos) break;
      Token& t = push(Kind::kCData, i, close + 3);
      t.contentBegin = i + 9;
      t.contentEnd = close;
      i = close + 3;
      continue;
    }
    if (startsWith(i, u"<?")) {
      const std::size_t close = closing(i, 2, u"?>");
      if (close == std::u16string_view::npos) break;
      // The XML or text declaration, and targets XML forbids, are left out.
      const std::size_t n = ncNameLength(s, i + 2);
      const std::u16string_view target = s.substr(i + 2, n);
      const bool isXml = n == 3 && (target[0] | 0x20) == 'x' && (target[1] | 0x20) == 'm' && (target[2] | 0x20) == 'l';
      const std::size_t after = i + 2 + n;
      const bool sound = n > 0 && !isXml && (after == close || isSpace(s[after]));
      push(sound ? Kind::kPi : Kind::kLeftOut, i, close + 2);
      i = close + 2;
      continue;
    }
    if (startsWith(i, u"<!DOCTYPE")) {
      const std::size_t close = doctypeEnd(s, i);
      push(Kind::kLeftOut, i, close == std::u16string_view::npos ? s.size() : close);
      if (close == std::u16string_view::npos) break;
      i = close;
      continue;
    }
    Kind kind = Kind::kStartTag;
    std::u16string_view name;
    std::size_t close = 0;
    const TagParse r = parseTag(s, i, kind, name, close);
    if (r == TagParse::kUnterminated) {  // cut off by the slice's end
      push(Kind::kLeftOut, i, s.size());
      break;
    }
    if (r == TagParse::kInvalid) {  // a "<" that begins no tag: character data
      ++i;
      continue;
    }
    Token& t = push(kind, i, close);
    t.name = name;
    i = close;
  }
  flushText(s.size());
  return out;
}

// Splits or moves around the token that holds offset x so that a mark can
// stand at x; returns the index of the first token at or after the mark.
// A mark inside markup other than text and CDATA content moves to the
// token's start (atStart) or end.
std::size_t placeMark(std::vector<Token>& tokens, std::size_t from, std::u16string_view s, std::size_t& x,
                      bool atStart) {
  // Tokens lie in source order: the one that holds x is found by halving.
  std::size_t k = static_cast<std::size_t>(
      std::upper_bound(tokens.begin() + static_cast<std::ptrdiff_t>(from), tokens.end(), x,
                       [](std::size_t v, const Token& t) { return v < t.begin; }) -
      tokens.begin());
  if (k > from) --k;
  for (; k < tokens.size(); ++k) {
    Token& t = tokens[k];
    if (x <= t.begin) return k;
    if (x >= t.end) continue;
    // x lies inside t.
    if (t.kind == Kind::kText) {
      if (isLow(s[x]) && isHigh(s[x - 1])) --x;  // never between the halves of a pair
      if (x == t.begin) return k;
      Token rest = t;
      rest.begin = x;
      t.end = x;
      tokens.insert(tokens.begin() + static_cast<std::ptrdiff_t>(k + 1), std::move(rest));
      return k + 1;
    }
    if (t.kind == Kind::kCData && x > t.contentBegin && x < t.contentEnd) {
      if (isLow(s[x]) && isHigh(s[x - 1])) --x;
      if (x > t.contentBegin) {
        Token rest = t;
        rest.begin = x;
        rest.contentBegin = x;
        t.end = x;
        t.contentEnd = x;
        tokens.insert(tokens.begin() + static_cast<std::ptrdiff_t>(k + 1), std::move(rest));
        return k + 1;
      }
    }
    x = atStart ? t.begin : t.end;
    return atStart ? k : k + 1;
  }
  x = s.size();
  return tokens.size();
}

// Writes character data, escaping what XML requires and replacing what it
// forbids; "]]>" never appears in it.
class Writer {
 public:
  explicit Writer(std::u16string& out) : out_(out) {}
  void markup(std::u16string_view text) {
    out_ += text;
    brackets_ = 0;
  }
  void markup(std::u16string_view a, std::u16string_view b, std::u16string_view c) {
    out_ += a;
    out_ += b;
    out_ += c;
    brackets_ = 0;
  }
  // One code point of character data.
  void character(char32_t c) {
    if (!isXmlChar(c)) c = '?';
    if (c == '&') {
      out_ += u"&amp;";
    } else if (c == '<') {
      out_ += u"&lt;";
    } else if (c == '>' && brackets_ >= 2) {
      out_ += u"&gt;";
    } else if (c >= 0x10000) {
      out_.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
      out_.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      out_.push_back(static_cast<char16_t>(c));
    }
    brackets_ = c == ']' ? brackets_ + 1 : 0;
  }
  // Units of the source as character data (lone surrogates become "?").
  void text(std::u16string_view s) {
    for (std::size_t i = 0; i < s.size();) {
      std::size_t n = 0;
      const char32_t c = codePointAt(s, i, n);
      character(isHigh(static_cast<char16_t>(c)) || isLow(static_cast<char16_t>(c)) ? U'?' : c);
      i += n;
    }
  }
  // Raw units inside markup whose delimiters are already safe (comments,
  // CDATA, processing instructions): only forbidden characters change.
  void raw(std::u16string_view s) {
    for (std::size_t i = 0; i < s.size();) {
      std::size_t n = 0;
      const char32_t c = codePointAt(s, i, n);
      if (!isXmlChar(c) || (n == 1 && (isHigh(s[i]) || isLow(s[i])))) out_.push_back(u'?');
      else out_ += s.substr(i, n);
      i += n;
    }
    brackets_ = 0;
  }
  std::u16string& out() { return out_; }

 private:
  std::u16string& out_;
  int brackets_ = 0;
};

// The character an entity reference stands for (a code point; 0 when unknown).
char32_t referenceValue(std::u16string_view name, const FragmentServices& services) {
  if (!name.empty() && name[0] == '#') return numericValue(name);
  return services.EntityCode(name);
}

// Renders a source tag: attribute values get their references replaced by
// the characters they stand for, escaped for the value's quotes.
void renderTag(std::u16string_view tag, bool missingEnd, const FragmentServices& services, Writer& w) {
  std::u16string& out = w.out();
  char16_t quote = 0;
  // Everything but the closing ">", which an added attribute may precede.
  const std::u16string_view body = tag.substr(0, tag.size() - 1);
  for (std::size_t i = 0; i < body.size();) {
    const char16_t c = body[i];
    if (quote == 0 || c == quote) {
      if (c == '"' || c == '\'') quote = quote == 0 ? c : 0;
      out.push_back(c);
      ++i;
      continue;
    }
    std::size_t n = 1;
    char32_t v = c;
    if (c == '&') {
      n = referenceLength(body, i);  // the tag was checked: n > 0
      v = referenceValue(body.substr(i + 1, n - 2), services);
    } else {
      v = codePointAt(body, i, n);
      if (n == 1 && (isHigh(c) || isLow(c))) v = 0;
    }
    if (v == 0 || !isXmlChar(v)) out.push_back(u'?');
    else if (v == '&') out += u"&amp;";
    else if (v == '<') out += u"&lt;";
    else if (v == '"' && quote == '"') out += u"&quot;";
    else if (v == '\'' && quote == '\'') out += u"&apos;";
    else if (v >= 0x10000) {
      out.push_back(static_cast<char16_t>(0xD800 + ((v - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((v - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(v));
    }
    i += n;
  }
  // A source tag that carries an attribute of that name itself (its
  // prefix bound to the hit namespace only by the root) cannot take it twice.
  if (missingEnd && tag.find(u"hns:added") == std::u16string_view::npos) out += u" hns:added=\"end\"";
  w.markup(u">");
}

void appendAttributeValue(std::u16string& out, std::u16string_view value) {
  for (char16_t c : value) {
    if (c == '&') out += u"&amp;";
    else if (c == '<') out += u"&lt;";
    else if (c == '"') out += u"&quot;";
    else if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') out.push_back(u'?');
    else out.push_back(c);
  }
}

// The prefixes of a tag's element and attribute names, and the prefixes
// the tag itself declares.
void tagPrefixes(std::u16string_view tag, std::vector<std::u16string_view>& used,
                 std::vector<std::u16string_view>& declared) {
  std::size_t at = 1;
  if (at < tag.size() && tag[at] == '/') ++at;
  const std::size_t n = qNameLength(tag, at);
  used.push_back(prefixOf(tag.substr(at, n)));
  at += n;
  char16_t quote = 0;
  while (at < tag.size()) {
    const char16_t c = tag[at];
    if (quote != 0) {
      if (c == quote) quote = 0;
      ++at;
      continue;
    }
    if (c == '"' || c == '\'') {
      quote = c;
      ++at;
      continue;
    }
    const std::size_t an = isSpace(c) || c == '=' || c == '/' || c == '>' ? 0 : qNameLength(tag, at);
    if (an == 0) {
      ++at;
      continue;
    }
    const std::u16string_view name = tag.substr(at, an);
    const std::u16string_view prefix = prefixOf(name);
    if (prefix == u"xmlns") declared.push_back(name.substr(6));
    else if (name != u"xmlns") used.push_back(prefix);
    at += an;
  }
}

// The tokens of a fragment with the two hit marks among them, and each
// token's offsets in the text with the marks written in.
struct MarkedTokens {
  std::vector<Token> tokens;
  std::size_t hitStart = 0, hitEnd = 0;  // where the marks stand in the text
  std::size_t markedLength = 0;          // the text's length with the marks
};

// The tokens, and the marks between them. With a limit m (−1: none), only
// the tokens that the trims can keep are made: from a markup start before
// the left cut, up to the right cut. A mark that moves to the edge of
// markup moves its cut too; then the tokens are made again.
MarkedTokens tokeniseWithMarks(std::u16string_view s, std::size_t hitStart, std::size_t hitEnd, std::int64_t m,
                               bool tokeniseWhole) {
  MarkedTokens marked;
  std::vector<Token>& tokens = marked.tokens;
  std::size_t hs = hitStart, he = hitEnd, startAt = 0, endAt = 0;
  std::size_t left = hitStart, right = hitEnd;  // where the marks are assumed to stand
  for (int attempt = 0; attempt < 3; ++attempt) {
    const bool window = m >= 0 && !tokeniseWhole;
    const std::size_t from =
        window && static_cast<std::size_t>(m) < left ? markupStartBefore(s, left - static_cast<std::size_t>(m) - 1) : 0;
    const std::size_t limit = window ? right + static_cast<std::size_t>(m) : s.size();
    tokens = tokenise(s, from, limit);
    hs = hitStart;
    he = hitEnd;
    startAt = placeMark(tokens, 0, s, hs, true);
    {
      Token t;
      t.kind = Kind::kHitStart;
      t.begin = t.end = hs;
      tokens.insert(tokens.begin() + static_cast<std::ptrdiff_t>(startAt), std::move(t));
    }
    he = std::max(he, hs);
    // Only tokens after the hit-start mark can hold the end.
    endAt = placeMark(tokens, startAt + 1, s, he, false);
    he = std::max(he, hs);
    {
      Token t;
      t.kind = Kind::kHitEnd;
      t.begin = t.end = he;
      tokens.insert(tokens.begin() + static_cast<std::ptrdiff_t>(endAt), std::move(t));
    }
    if (hs >= left && he <= right) break;
    left = std::min(left, hs);
    right = std::max(right, he);
  }
  // Offsets in the text with the marks written in.
  marked.markedLength = s.size() + kHitStartLength + kHitEndLength;
  for (std::size_t k = 0; k < tokens.size(); ++k) {
    Token& t = tokens[k];
    const std::size_t shift = k > endAt ? kHitStartLength + kHitEndLength : k > startAt ? kHitStartLength : 0;
    if (t.kind == Kind::kHitStart) {
      t.mBegin = hs;
      t.mEnd = hs + kHitStartLength;
    } else if (t.kind == Kind::kHitEnd) {
      t.mBegin = he + kHitStartLength;
      t.mEnd = t.mBegin + kHitEndLength;
    } else {
      t.mBegin = t.begin + shift;
      t.mEnd = t.end + shift;
    }
  }
  marked.hitStart = hs;
  marked.hitEnd = he;
  return marked;
}

// Keeps m characters before the hit, an omitted mark in front of them.
void trimLeft(MarkedTokens& marked, std::u16string_view s, std::size_t m) {
  std::vector<Token>& tokens = marked.tokens;
  const std::size_t hs = marked.hitStart;
  if (m >= hs) return;
  const std::size_t cut = hs - m;
  std::size_t first = 0;
  while (first < tokens.size() && tokens[first].mEnd < cut) ++first;
  tokens.erase(tokens.begin(), tokens.begin() + static_cast<std::ptrdiff_t>(first));
  if (!tokens.empty() && tokens.front().kind == Kind::kText && tokens.front().mBegin < cut) {
    Token& t = tokens.front();
    std::size_t x = t.begin + (cut - t.mBegin);
    if (x < t.end && isLow(s[x]) && x > 0 && isHigh(s[x - 1])) ++x;
    t.mBegin += x - t.begin;
    t.begin = x;
  }
  Token mark;
  mark.kind = Kind::kOmittedMark;
  mark.omitted = tokens.empty() ? marked.markedLength : tokens.front().mBegin;
  tokens.insert(tokens.begin(), std::move(mark));
}

// Keeps m characters after the hit, an omitted mark after them.
void trimRight(MarkedTokens& marked, std::u16string_view s, std::size_t m) {
  std::vector<Token>& tokens = marked.tokens;
  const std::size_t markedLength = marked.markedLength;
  const std::size_t hitEndMarked = marked.hitEnd + kHitStartLength + kHitEndLength;
  if (hitEndMarked + m >= markedLength) return;
  const std::size_t cut = hitEndMarked + m;
  std::size_t last = tokens.size();
  while (last > 0 && (tokens[last - 1].kind == Kind::kOmittedMark || tokens[last - 1].mBegin > cut)) --last;
  // The leading omitted mark stays.
  std::size_t keep = std::max<std::size_t>(last, !tokens.empty() && tokens.front().kind == Kind::kOmittedMark);
  tokens.resize(keep);
  std::size_t endOfKept = 0;
  if (last > 0) {
    Token& t = tokens[last - 1];
    if (t.kind == Kind::kText && t.mEnd > cut) {
      std::size_t x = t.end - (t.mEnd - cut);
      if (x > t.begin && isHigh(s[x - 1]) && x < s.size() && isLow(s[x])) --x;
      t.mEnd -= t.end - x;
      t.end = x;
    }
    endOfKept = t.mEnd;
  }
  Token mark;
  mark.kind = Kind::kOmittedMark;
  mark.omitted = markedLength - endOfKept;
  tokens.push_back(std::move(mark));
}

// Balance. An end tag closes the innermost open start tag of its name;
// one whose start was left out gets a re-opened start tag at the very
// front (the latest found first, enclosing those found before). Start
// tags still open at the end are closed there, innermost first. In a
// slice of a well-formed text end tags always meet their own start tag
// on top, so this is matching by depth; elsewhere (a text changed since
// indexing) it still gives a balanced fragment.
void balance(std::vector<Token>& tokens) {
  std::vector<Token> balanced;
  balanced.reserve(tokens.size() + 8);
  std::vector<Token> reopened;
  std::vector<std::size_t> open;  // indexes in balanced of open start tags
  auto closeTop = [&] {
    Token& start = balanced[open.back()];
    start.missingEnd = true;
    Token close;
    close.kind = Kind::kAddedEnd;
    close.name = start.name;
    open.pop_back();
    balanced.push_back(std::move(close));
  };
  for (Token& t : tokens) {
    if (t.kind == Kind::kEndTag) {
      std::size_t match = open.size();
      while (match > 0 && balanced[open[match - 1]].name != t.name) --match;
      if (match > 0) {
        while (open.size() > match) closeTop();
        open.pop_back();
      } else {
        while (!open.empty()) closeTop();
        Token start;
        start.kind = Kind::kReopenedStart;
        start.name = t.name;
        reopened.insert(reopened.begin(), std::move(start));
      }
      balanced.push_back(std::move(t));
      continue;
    }
    balanced.push_back(std::move(t));
    if (balanced.back().kind == Kind::kStartTag) open.push_back(balanced.size() - 1);
  }
  while (!open.empty()) closeTop();
  tokens.clear();
  tokens.insert(tokens.end(), std::make_move_iterator(reopened.begin()), std::make_move_iterator(reopened.end()));
  tokens.insert(tokens.end(), std::make_move_iterator(balanced.begin()), std::make_move_iterator(balanced.end()));
}

// The prefixes the fragment uses without binding them, in the order met.
std::vector<std::u16string> undeclaredPrefixes(const std::vector<Token>& tokens, std::u16string_view s) {
  std::vector<std::u16string> undeclared;
  std::vector<std::vector<std::u16string_view>> scopes;
  auto bound = [&](std::u16string_view p) {
    if (p.empty() || p == u"xml" || p == u"hns") return true;
    for (const auto& scope : scopes)
      if (std::find(scope.begin(), scope.end(), p) != scope.end()) return true;
    return std::find(undeclared.begin(), undeclared.end(), p) != undeclared.end();
  };
  for (const Token& t : tokens) {
    std::vector<std::u16string_view> used, declared;
    switch (t.kind) {
      case Kind::kStartTag:
      case Kind::kEmptyTag:
      case Kind::kEndTag:
        tagPrefixes(s.substr(t.begin, t.end - t.begin), used, declared);
        break;
      case Kind::kReopenedStart:
      case Kind::kAddedEnd:
        used.push_back(prefixOf(t.name));
        break;
      default:
        continue;
    }
    if (t.kind == Kind::kEndTag || t.kind == Kind::kAddedEnd) {
      for (std::u16string_view p : used)
        if (!bound(p)) undeclared.emplace_back(p);
      if (!scopes.empty()) scopes.pop_back();
      continue;
    }
    scopes.push_back(declared);
    for (std::u16string_view p : used)
      if (!bound(p)) undeclared.emplace_back(p);
    if (t.kind == Kind::kEmptyTag) scopes.pop_back();
  }
  return undeclared;
}

// The fragment's root start tag: the hit namespace, the language, and a
// binding for every prefix used unbound.
void renderRoot(Writer& w, std::u16string_view language, const std::vector<std::u16string>& undeclared,
                const FragmentServices& services) {
  std::u16string root = u"<hns:nuvra-hit xmlns:hns=\"";
  root += platform::kHitNamespace;
  root += u"\"";
  if (!language.empty()) {
    root += u" xml:lang=\"";
    appendAttributeValue(root, language);
    root += u"\"";
  }
  for (const std::u16string& p : undeclared) {
    const std::optional<std::u16string> uri = services.PrefixUri(p);
    root += u" xmlns:" + p + u"=\"";
    // A prefix whose binding is not known still needs one to be
    // well-formed: a URI that says so.
    appendAttributeValue(root, uri && !uri->empty() ? *uri : u"urn:x-marrowfen:unbound-prefix:" + p);
    root += u"\"";
  }
  root += u">";
  w.markup(root);
}

void renderToken(Writer& w, const Token& t, std::u16string_view s, const FragmentServices& services) {
  const std::u16string_view text = s.substr(t.begin, t.end - t.begin);
  switch (t.kind) {
    case Kind::kText:
      w.text(text);
      break;
    case Kind::kComment:
      w.markup(u"<!--");
      w.raw(text.substr(4, text.size() - 7));
      w.markup(u"-->");
      break;
    case Kind::kCData:
      w.markup(u"<![CDATA[");
      w.raw(s.substr(t.contentBegin, t.contentEnd - t.contentBegin));
      w.markup(u"]]>");
      break;
    case Kind::kPi:
      w.markup(u"<?");
      w.raw(text.substr(2, text.size() - 4));
      w.markup(u"?>");
      break;
    case Kind::kStartTag:
    case Kind::kEndTag:
    case Kind::kEmptyTag:
      renderTag(text, t.missingEnd, services, w);
      break;
    case Kind::kEntity: {
      const char32_t v = referenceValue(t.name, services);
      const bool named = t.name[0] != '#';
      if (named) w.markup(u"<hns:entity original-name=\"", t.name, u"\">");
      w.character(v == 0 || (v >= 0xD800 && v <= 0xDFFF) ? U'?' : v);
      if (named) w.markup(u"</hns:entity>");
      break;
    }
    case Kind::kLeftOut:
      w.markup(platform::format(u"<hns:omitted-characters n=\"%d\"/>", static_cast<int>(t.end - t.begin)));
      break;
    case Kind::kHitStart:
      w.markup(u"<hns:hit-start/>");
      break;
    case Kind::kHitEnd:
      w.markup(u"<hns:hit-end/>");
      break;
    case Kind::kOmittedMark:
      w.markup(platform::format(u"<hns:omitted-characters n=\"%d\"/>", static_cast<int>(t.omitted)));
      break;
    case Kind::kReopenedStart:
      w.markup(u"<", t.name, u" hns:added=\"start\">");
      break;
    case Kind::kAddedEnd:
      w.markup(u"</", t.name, u">");
      break;
  }
}

}  // namespace

std::u16string BuildHitFragment(const FragmentRequest& request, const FragmentServices& services) {
  const std::u16string_view s = request.source;
  const std::int64_t m = request.maxContext;
  const std::size_t hitStart = std::min(request.hitStart, s.size());
  const std::size_t hitEnd = std::max(hitStart, std::min(request.hitEnd, s.size()));

  MarkedTokens marked = tokeniseWithMarks(s, hitStart, hitEnd, m, request.tokeniseWhole);
  if (m >= 0) {
    trimLeft(marked, s, static_cast<std::size_t>(m));
    trimRight(marked, s, static_cast<std::size_t>(m));
  }
  balance(marked.tokens);
  const std::vector<std::u16string> undeclared = undeclaredPrefixes(marked.tokens, s);

  std::u16string out;
  out.reserve(s.size() + 128);
  Writer w(out);
  renderRoot(w, request.language, undeclared, services);
  for (const Token& t : marked.tokens) renderToken(w, t, s, services);
  w.markup(u"</hns:nuvra-hit>");
  return out;
}

}  // namespace server
