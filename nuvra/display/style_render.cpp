// nuvra/display/style_render.cpp
//
// CStyleSheet::Render: a hit's XML context through a sheet into display
// markup. Each element's tags nest, from outside in, as p or suppress, ws,
// font face, font italic, font bold, col, popup, hot; then the "before"
// text, the content, the "after" text and the closing tags in reverse. A
// text run outside word elements gets a word-break mark before each word
// (ICU's word boundaries); the text of a word element gets one mark with
// its text and classification keys. Double quotes inside markup attribute
// values (pop-up and link texts, word keys) are written "&dquo;", which
// the markup reader decodes.
#include "nuvra/display/style_sheet.h"

#include <deque>
#include <memory>

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>

#include "platform/utf_convert.h"

namespace display {

namespace {

using namespace std::string_view_literals;

constexpr std::u16string_view kCdataOpen = u"<![CDATA[";
constexpr std::u16string_view kCommentOpen = u"<!--";
constexpr std::u16string_view kCommentClose = u"-->";
constexpr std::u16string_view kPiClose = u"?>";

const std::vector<shell::chardesc>& NoEntities() {
  static const std::vector<shell::chardesc> none;
  return none;
}

// One word iterator per thread, made once: making one costs far more than
// a line's rendering.
icu::BreakIterator* WordIterator() {
  thread_local std::unique_ptr<icu::BreakIterator> it = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> made(icu::BreakIterator::createWordInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) made.reset();
    return made;
  }();
  return it.get();
}

// A number in decimal, as std::to_string writes it.
void AppendNumber(std::u16string& out, std::int32_t n) {
  char16_t digits[12];
  std::size_t at = sizeof digits / sizeof digits[0];
  auto v = static_cast<std::uint32_t>(n);
  if (n < 0) v = 0u - v;
  do {
    digits[--at] = static_cast<char16_t>(u'0' + v % 10);
    v /= 10;
  } while (v != 0);
  if (n < 0) digits[--at] = u'-';
  out.append(digits + at, sizeof digits / sizeof digits[0] - at);
}

void AppendEscaped(std::u16string& out, std::u16string_view text) {
  for (char16_t c : text) {
    if (c == u'&') out += u"&amp;"sv;
    else if (c == u'<') out += u"&lt;"sv;
    else out += c;
  }
}

// A markup attribute value: text with each double quote as "&dquo;".
void AppendAttributeValue(std::u16string& out, std::u16string_view text) {
  for (char16_t c : text) {
    if (c == u'"') out += u"&dquo;"sv;
    else out += c;
  }
}

// The length of text once escaped.
std::size_t EscapedLength(std::u16string_view text) {
  std::size_t n = text.size();
  for (char16_t c : text) n += c == u'&' ? 4 : c == u'<' ? 3 : 0;
  return n;
}

// The white space that the tag scanner skips.
bool IsSpace(char16_t c) { return c == u' ' || (c >= 0x09 && c <= 0x0D); }

bool IsAscii(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// A name in the text against a UTF-8 name.
bool NameEquals(std::u16string_view text, const std::string& name) {
  if (!IsAscii(name)) return platform::utf16ToUtf8(text) == name;
  if (text.size() != name.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (text[i] != static_cast<char16_t>(static_cast<unsigned char>(name[i]))) return false;
  return true;
}

bool IsBlankPiece(std::u16string_view piece) {
  for (char16_t c : piece)
    if (c != u' ' && c != u'\n' && c != u'\t' && c != u'\r') return false;
  return true;
}

// The state of one Render call.
class Renderer {
 public:
  Renderer(const CStyleSheet& sheet, bool pageMode, const StyleCorpus* corpus)
      : sheet_(sheet),
        pageMode_(pageMode),
        corpus_(corpus),
        entities_(corpus != nullptr ? corpus->CharEntities() : NoEntities()) {
    levels_.emplace_back();
  }

  std::u16string Run(std::u16string_view fragment, int& start, int& length);

 private:
  void RenderText(std::u16string_view run, int& rs, int& re);
  // What an element's opening wrote, which its closing ends in reverse.
  struct Opened {
    bool p = false;
    bool suppress = false;
    bool ws = false;
    bool face = false;
    bool italic = false;
    bool bold = false;
    bool col = false;
    bool popup = false;
    bool hot = false;
  };
  Opened OpenMarkup(const ctext& e, bool wordTag, std::u16string_view elementText, const ComputedStyle& style);
  // Appends the markup that ends the element.
  void CloseMarkup(const ctext& e, const ComputedStyle& style, Opened opened, std::u16string& out) const;
  // Appends the generated content of property id with '&' and '<'
  // escaped, and as an attribute value ('"' as "&dquo;" too) when
  // attribute is set; false when it is empty.
  bool AppendContent(std::u16string& out, const ComputedStyle& style, PropId id, const AttributesW& attributes,
                     bool attribute) const;
  // The text of the word element that begins at rest, into word_.
  void GetWordText(const std::string& name, std::u16string_view rest);
  bool IsWordTag(const std::string& name) const { return corpus_ != nullptr && corpus_->IsWordTag(name); }
  // The open elements come from and go back to spare_, so that their
  // strings keep their buffers from one element to the next.
  ctext& PushElement();
  void PopElement();

  const CStyleSheet& sheet_;
  const bool pageMode_;
  const StyleCorpus* corpus_;
  const std::vector<shell::chardesc>& entities_;
  std::u16string out_;
  std::u16string pending_;
  std::u16string decoded_;  // the text run being rendered
  std::u16string word_;     // the text of the word element being opened
  ElementStack stack_;
  ElementStack spare_;
  // The sibling-name list of each open level, the current one at depth_;
  // lists beyond it are kept for their buffers. A deque keeps the lists
  // where the open elements point to them.
  std::deque<std::vector<std::string>> levels_;
  std::size_t depth_ = 0;
  std::vector<std::string>& Level() { return levels_[depth_]; }
  // A new level for the children of the element just opened.
  void OpenLevel() {
    if (++depth_ == levels_.size()) levels_.emplace_back();
    else levels_[depth_].clear();
  }
  // The current level ends; a stray end tag empties the outermost.
  void CloseLevel() {
    if (depth_ == 0) levels_[0].clear();
    else --depth_;
  }
};

ctext& Renderer::PushElement() {
  if (spare_.empty()) return stack_.emplace_back();
  stack_.push_back(std::move(spare_.back()));
  spare_.pop_back();
  return stack_.back();
}

void Renderer::PopElement() {
  spare_.push_back(std::move(stack_.back()));
  stack_.pop_back();
}

std::u16string Renderer::Run(std::u16string_view f, int& start, int& length) {
  out_.reserve(f.size() + f.size() / 2);
  stack_.reserve(16);
  const long long S = start;
  const long long E = S + length;
  long long newS = -1;
  long long newE = -1;
  int rs = 0;
  int re = 0;
  std::size_t n = 0;
  std::size_t p = 0;
  std::string name;
  AttributesW attributes;
  while (p < f.size()) {
    const std::size_t t = f.find(u'<', p);
    if (t == std::u16string_view::npos) break;
    rs = static_cast<int>(S - static_cast<long long>(p));
    re = static_cast<int>(E - static_cast<long long>(p));
    n = out_.size();
    if (t > p) RenderText(f.substr(p, t - p), rs, re);
    pending_.clear();
    if (static_cast<long long>(t) >= S && newS == -1 && rs != -1) newS = static_cast<long long>(n) + rs;
    if (static_cast<long long>(t) >= E && newE == -1 && re != -1) newE = static_cast<long long>(n) + re;

    const char16_t second = t + 1 < f.size() ? f[t + 1] : u'\0';
    if (second == u'!' && f.substr(t, kCdataOpen.size()) == kCdataOpen) {
      const std::size_t close = f.find(u"]]>", t + 9);
      const std::size_t stop = close == std::u16string_view::npos ? f.size() : close;
      rs = static_cast<int>(S - static_cast<long long>(t) - 9);
      re = static_cast<int>(E - static_cast<long long>(t) - 9);
      n = out_.size();
      out_ += TranslateEntities(f.substr(t + 9, stop - t - 9), rs, re, false, sheet_.markupMode, entities_);
      p = close == std::u16string_view::npos ? f.size() : close + 3;
      if (static_cast<long long>(stop) >= S && newS == -1 && rs != -1) newS = static_cast<long long>(n) + rs;
      if (static_cast<long long>(stop) >= E && newE == -1 && re != -1) newE = static_cast<long long>(n) + re;
      continue;
    }

    // Comments and processing instructions run to their own ends.
    if (second == u'?' || (second == u'!' && f.substr(t, kCommentOpen.size()) == kCommentOpen)) {
      const std::u16string_view close = second == u'?' ? kPiClose : kCommentClose;
      const std::size_t end = f.find(close, t + 2);
      p = end == std::u16string_view::npos ? f.size() : end + close.size();
      continue;
    }
    std::size_t k = 0;
    bool endTag = false;
    bool emptyTag = false;
    attributes.Clear();
    const bool parsed = ParseStartTagW(f.substr(t), k, name, attributes, endTag, emptyTag);
    p = t + std::max<std::size_t>(k, 1);
    // Comments, declarations and processing instructions open nothing.
    if (!parsed || name.empty() || name[0] == '!' || name[0] == '?') continue;

    if (endTag) {
      // The innermost open element closes (names are not compared). What
      // an earlier line left open is not on this stack: no end tag closes it.
      CloseLevel();
      if (!stack_.empty()) {
        out_ += stack_.back().closing;
        PopElement();
      }
      continue;
    }
    Level().push_back(name);
    ctext& e = PushElement();
    e.name = name;
    // The parsed attributes go to the element; the element's old list,
    // emptied before the next tag, is parsed into next.
    std::swap(e.attributes, attributes);
    e.closing.clear();
    e.siblings = &Level();
    e.pageMode = pageMode_;
    ComputedStyle style;
    sheet_.ComputeStyle(stack_, style);
    const bool wordTag = IsWordTag(name);
    if (emptyTag) {
      const Opened opened = OpenMarkup(e, wordTag, {}, style);
      CloseMarkup(e, style, opened, out_);
      PopElement();
      continue;
    }
    word_.clear();
    if (wordTag) GetWordText(name, f.substr(p));
    const Opened opened = OpenMarkup(e, wordTag, word_, style);
    CloseMarkup(e, style, opened, e.closing);
    OpenLevel();
  }
  rs = static_cast<int>(S - static_cast<long long>(p));
  re = static_cast<int>(E - static_cast<long long>(p));
  n = out_.size();
  RenderText(f.substr(std::min(p, f.size())), rs, re);
  if (newS == -1) newS = static_cast<long long>(n) + rs;
  if (newE == -1) newE = static_cast<long long>(n) + re;
  start = static_cast<int>(newS);
  length = static_cast<int>(newE - newS);
  return std::move(out_);
}

void Renderer::RenderText(std::u16string_view run, int& rs, int& re) {
  TranslateEntities(run, rs, re, true, false, entities_, decoded_);
  const std::u16string& decoded = decoded_;
  if (!sheet_.markupMode) {
    out_ += decoded;
    return;
  }
  const auto moved = [&decoded](int offset, std::size_t base) {
    // An offset into the decoded run, as one into its escaped form after base.
    const std::size_t inside = std::min<std::size_t>(static_cast<std::size_t>(offset), decoded.size());
    const std::size_t beyond = static_cast<std::size_t>(offset) - inside;
    return static_cast<int>(base + EscapedLength(std::u16string_view(decoded).substr(0, inside)) + beyond);
  };
  if (!pending_.empty()) {
    if (rs > 0) rs = moved(rs, pending_.size());
    if (re > 0) re = moved(re, pending_.size());
    out_ += pending_;
    AppendEscaped(out_, decoded);
    return;
  }
  const std::size_t base = out_.size();
  long long oS = rs == 0 ? 0 : -1;
  long long oE = re == 0 ? 0 : -1;
  const auto piece = [&](std::size_t a, std::size_t b) {
    const std::u16string_view word = std::u16string_view(decoded).substr(a, b - a);
    if (!IsBlankPiece(word)) {
      out_ += u"<wb key=\""sv;
      AppendAttributeValue(out_, word);
      out_ += u"\"/>"sv;
    }
    const std::size_t pieceStart = out_.size() - base;
    AppendEscaped(out_, word);
    const auto place = [&](long long& o, int offset) {
      if (o < 0 && offset >= 0 && static_cast<std::size_t>(offset) < b)
        o = static_cast<long long>(pieceStart +
                                   EscapedLength(word.substr(0, static_cast<std::size_t>(offset) > a
                                                                    ? static_cast<std::size_t>(offset) - a
                                                                    : 0)));
    };
    place(oS, rs);
    place(oE, re);
  };
  // A run of blanks (most runs between word elements) has no word in it:
  // its pieces, written one after the other, are the run itself.
  icu::BreakIterator* it = decoded.empty() || IsBlankPiece(decoded) ? nullptr : WordIterator();
  UErrorCode status = U_ZERO_ERROR;
  UText* text = nullptr;
  if (it != nullptr) {
    text = utext_openUChars(nullptr, decoded.data(), static_cast<int64_t>(decoded.size()), &status);
    if (U_SUCCESS(status)) it->setText(text, status);
  }
  if (it != nullptr && U_SUCCESS(status)) {
    std::size_t a = 0;
    for (int32_t b = it->next(); b != icu::BreakIterator::DONE; b = it->next()) {
      piece(a, static_cast<std::size_t>(b));
      a = static_cast<std::size_t>(b);
    }
    if (a < decoded.size()) piece(a, decoded.size());
  } else if (!decoded.empty()) {
    piece(0, decoded.size());
  }
  // The iterator keeps its own copy of the text's description; the
  // characters it points at are not read before the next setText.
  if (text != nullptr) utext_close(text);
  const long long written = static_cast<long long>(out_.size() - base);
  rs = static_cast<int>(oS < 0 ? written : oS);
  re = static_cast<int>(oE < 0 ? written : oE);
}

bool Renderer::AppendContent(std::u16string& out, const ComputedStyle& style, PropId id,
                             const AttributesW& attributes, bool attribute) const {
  const std::vector<_contelt>* content = style.Content(id);
  if (content == nullptr) return false;
  const std::size_t before = out.size();
  const auto put = [&out, attribute](char16_t c) {
    if (c == u'&') out += u"&amp;"sv;
    else if (c == u'<') out += u"&lt;"sv;
    else if (attribute && c == u'"') out += u"&dquo;"sv;
    else out += c;
  };
  for (const _contelt& c : *content) {
    if (c.kind == 1) {
      if (const std::u16string* v = attributes.Find(c.attribute))
        for (char16_t u : *v) put(u);
    } else if (IsAscii(c.text)) {
      for (char b : c.text) put(static_cast<char16_t>(b));
    } else {
      for (char16_t u : platform::utf8ToUtf16(c.text)) put(u);
    }
  }
  return out.size() > before;
}

Renderer::Opened Renderer::OpenMarkup(const ctext& e, bool wordTag, std::u16string_view elementText,
                                      const ComputedStyle& style) {
  pending_.clear();
  Opened opened;
  const int display = style.Int(kDisplay, 3);
  opened.p = display == 0;
  opened.suppress = display == 2;
  if (opened.p) out_ += u"<p>"sv;
  else if (opened.suppress) out_ += u"<suppress>"sv;
  const int ws = style.Int(kWs, 3);
  opened.ws = ws < 3;
  switch (ws) {
    case 0: out_ += u"<ws mode=\"normal\">"sv; break;
    case 1: out_ += u"<ws mode=\"nowrap\">"sv; break;
    case 2: out_ += u"<ws mode=\"pre\">"sv; break;
    default: break;
  }
  std::string face;
  if (style.String(kFontFamily, face) == 0) {
    opened.face = true;
    out_ += u"<font face=\""sv;
    AppendAttributeValue(out_, platform::utf8ToUtf16(face));
    out_ += u"\">"sv;
  }
  const int italic = style.Int(kFontStyle, 2);
  opened.italic = italic < 2;
  if (italic == 0) out_ += u"<font italic=\"off\">"sv;
  else if (italic == 1) out_ += u"<font italic=\"on\">"sv;
  const int bold = style.Int(kFontWeight, 2);
  opened.bold = bold < 2;
  if (bold == 0) out_ += u"<font bold=\"off\">"sv;
  else if (bold == 1) out_ += u"<font bold=\"on\">"sv;
  std::uint32_t colour = 0;
  std::string ref;
  if (style.Colour(kColor, colour, ref) == 0) {
    opened.col = true;
    if (!ref.empty()) {
      colour = 0;
      const std::size_t at = ref.find("/@");
      if (at != std::string::npos && corpus_ != nullptr) {
        const std::string attribute = ref.substr(at + 2);
        if (const std::u16string* v = e.attributes.Find(attribute))
          colour = static_cast<std::uint32_t>(
              corpus_->AttValueColour(ref.substr(0, at), attribute, platform::utf16ToUtf8(*v)));
      }
    }
    out_ += u"<col rgb=\""sv;
    AppendNumber(out_, static_cast<std::int32_t>(colour));
    out_ += u"\">"sv;
  }
  // A pop-up or link whose text is empty is not written.
  std::size_t mark = out_.size();
  out_ += u"<popup text=\""sv;
  if (AppendContent(out_, style, kFlyby, e.attributes, true)) {
    opened.popup = true;
    out_ += u"\">"sv;
  } else {
    out_.resize(mark);
  }
  mark = out_.size();
  out_ += u"<hot target=\""sv;
  if (AppendContent(out_, style, kHot, e.attributes, true)) {
    opened.hot = true;
    out_ += u"\">"sv;
  } else {
    out_.resize(mark);
  }
  AppendContent(out_, style, kBefore, e.attributes, false);
  if (sheet_.markupMode && wordTag) {
    pending_ = u"<wb key=\""sv;
    AppendAttributeValue(pending_, elementText);
    pending_ += u"\""sv;
    for (const auto& [attribute, value] : e.attributes) {
      const int number = corpus_->CattNumber(attribute);
      if (number < 0) continue;
      pending_ += u" key"sv;
      AppendNumber(pending_, number);
      pending_ += u"=\""sv;
      AppendAttributeValue(pending_, value);
      pending_ += u"\""sv;
    }
    pending_ += u"/>"sv;
  }
  return opened;
}

void Renderer::CloseMarkup(const ctext& e, const ComputedStyle& style, Opened opened, std::u16string& out) const {
  AppendContent(out, style, kAfter, e.attributes, false);
  if (opened.hot) out += u"</hot>"sv;
  if (opened.popup) out += u"</popup>"sv;
  if (opened.col) out += u"</col>"sv;
  if (opened.bold) out += u"</font>"sv;
  if (opened.italic) out += u"</font>"sv;
  if (opened.face) out += u"</font>"sv;
  if (opened.ws) out += u"</ws>"sv;
  if (opened.p) out += u"</p>"sv;
  else if (opened.suppress) out += u"</suppress>"sv;
}

void Renderer::GetWordText(const std::string& name, std::u16string_view rest) {
  // One forward scan: the text between tags up to the word's own end tag.
  // A tag ends at the first '>' outside quotes, as ParseStartTagW reads it.
  std::u16string& text = word_;
  std::size_t i = 0;
  while (i < rest.size()) {
    const std::size_t lt = rest.find(u'<', i);
    if (lt == std::u16string_view::npos) break;  // no end tag: the tail is not the word's
    text.append(rest.substr(i, lt - i));
    std::size_t k = lt + 1;
    std::size_t n = k;
    while (n < rest.size() && IsSpace(rest[n])) ++n;
    if (n < rest.size() && rest[n] == u'/') {
      ++n;
      while (n < rest.size() && IsSpace(rest[n])) ++n;
      std::size_t e = n;
      while (e < rest.size() && IsTagNameChar(rest[e])) ++e;
      if (NameEquals(rest.substr(n, e - n), name)) break;
    }
    char16_t quote = 0;
    for (; k < rest.size(); ++k) {
      const char16_t c = rest[k];
      if (quote != 0) {
        if (c == quote) quote = 0;
      } else if (c == u'"' || c == u'\'') {
        quote = c;
      } else if (c == u'>') {
        break;
      }
    }
    i = k < rest.size() ? k + 1 : rest.size();
  }
}

}  // namespace

std::u16string EscapeMarkupText(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  AppendEscaped(out, text);
  return out;
}

std::u16string CStyleSheet::Render(std::u16string_view fragment, int& start, int& length, bool pageMode,
                                   const StyleCorpus* corpus) const {
  Renderer renderer(*this, pageMode, corpus);
  return renderer.Run(fragment, start, length);
}

}  // namespace display
