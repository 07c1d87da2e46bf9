// nuvra/display/solution_filter.cpp
#include "nuvra/display/solution_filter.h"

#include <algorithm>

#include "nuvra/display/hit_line.h"
#include "nuvra/display/tag_scan.h"
#include "nuvra/shell/corpus_desc.h"
#include "platform/utf_convert.h"

namespace display {

namespace {

// Follows the hit through one left-to-right rewrite (the rule in the
// header). At() is called before each step with the input and output
// positions reached.
class Tracker {
 public:
  // The hit is clamped before the casts, which need values that are not negative.
  Tracker(int start, int length, std::size_t size) {
    ClampHit(start, length, size);
    oldStart_ = static_cast<std::size_t>(start);
    oldEnd_ = static_cast<std::size_t>(start + length);
  }
  // Only the first call that reaches an old position counts, so a position inside removed text
  // maps to where the output goes on. For "<b>cat</b>" with the hit at 3, length 3, the calls are
  // At(0, 0), At(3, 0), At(4, 1), At(5, 2) and At(6, 3): the start becomes 0 and the end 3.
  void At(std::size_t in, std::size_t out) {
    if (!haveStart_ && in >= oldStart_) haveStart_ = true, newStart_ = out;
    if (!haveEnd_ && in >= oldEnd_) haveEnd_ = true, newEnd_ = out;
  }
  // Text was inserted at out position at: what was written from there on
  // moved right by n. A start there moves with it; an end there (the
  // character before it stays) does not.
  void Inserted(std::size_t at, std::size_t n) {
    if (haveStart_ && newStart_ >= at) newStart_ += n;
    if (haveEnd_ && newEnd_ > at) newEnd_ += n;
  }
  // Must follow the last step, with the final output size: a position no call has reached, such as
  // a hit end at the end of the input, is set here.
  void Finish(std::size_t out, int& start, int& length) {
    if (!haveStart_) newStart_ = out;
    if (!haveEnd_) newEnd_ = out;
    // An empty hit exactly at an insertion point has its start moved and its end left behind; this
    // makes it empty again instead of negative in length.
    if (newEnd_ < newStart_) newEnd_ = newStart_;
    start = static_cast<int>(newStart_);
    length = static_cast<int>(newEnd_ - newStart_);
  }

 private:
  std::size_t oldStart_ = 0, oldEnd_ = 0, newStart_ = 0, newEnd_ = 0;
  bool haveStart_ = false, haveEnd_ = false;
};

// The runtime library's isspace in the C locale.
bool IsCSpace(char16_t c) { return c == u' ' || (c >= 0x09 && c <= 0x0D); }

bool IsAsciiLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

const std::vector<shell::chardesc>& PredefinedEntities() {
  static const std::vector<shell::chardesc> entities = {{"amp", 0x26}, {"lt", 0x3C}, {"gt", 0x3E}, {"quot", 0x22}};
  return entities;
}

// Reads one option through a member pointer, so a null description counts as every option being
// off.
bool Option(const shell::CCorpusDesc* desc, bool shell::CCorpusDesc::*flag) { return desc != nullptr && desc->*flag; }

}  // namespace

void CNullFilter::Apply(std::u16string& text, int& start, int& length) const { ClampHit(start, length, text.size()); }

// An unclosed comment or tag counts as markup up to the end of the text. A '<' must be followed by
// a letter, or by '/' and a letter, so "a < b" and "<?" stay text.
std::size_t CSgmlXFilter::TagLength(std::u16string_view text, std::size_t at) {
  if (at >= text.size() || text[at] != u'<') return 0;
  if (text.substr(at, 4) == u"<!--") {
    // The search starts at the second dash of the opening, so "<!--->" is a complete comment of 6
    // units.
    const std::size_t end = text.find(u"-->", at + 3);
    return end == std::u16string_view::npos ? text.size() - at : end + 3 - at;
  }
  std::size_t i = at + 1;
  if (i < text.size() && text[i] == u'/') ++i;
  if (i >= text.size() || !IsAsciiLetter(text[i])) return 0;
  const std::size_t close = text.find(u'>', i);
  return close == std::u16string_view::npos ? text.size() - at : close + 1 - at;
}

void CSgmlXFilter::Apply(std::u16string& text, int& start, int& length) const {
  Tracker hit(start, length, text.size());
  std::u16string out;
  out.reserve(text.size());
  // State of the current line: whether it has held markup, and whether it has held any other
  // character. Blanks count as other characters, so a line with a tag and a blank keeps its break.
  bool markup = false, other = false;
  for (std::size_t i = 0; i < text.size();) {
    hit.At(i, out.size());
    if (const std::size_t tag = TagLength(text, i); tag > 0) {
      markup = true;
      i += tag;
      continue;
    }
    const char16_t c = text[i++];
    // A line break is dropped only after markup with nothing else: "<p>\n" vanishes whole, while
    // an empty line keeps its '\n'. A '\r' leaves the flags alone, so the '\n' after it is judged
    // the same way.
    const bool onlyMarkup = markup && !other;
    if (c == u'\n') {
      if (!onlyMarkup) out += c;
      markup = other = false;
    } else if (c == u'\r') {
      if (!onlyMarkup) out += c;
    } else {
      out += c;
      other = true;
    }
  }
  hit.Finish(out.size(), start, length);
  text = std::move(out);
}

void CNormSpaceFilter::JoinLines(std::u16string& text, int& start, int& length) const {
  const bool asSpace = lineBreaksAsSpaces || Option(desc_, &shell::CCorpusDesc::m_bCrisSpace);
  Tracker hit(start, length, text.size());
  std::u16string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    hit.At(i, out.size());
    std::size_t breakLength = 0;
    // "\r\n" is consumed as one break, giving one blank at most. A '\r' on its own is copied here
    // and left to CollapseSpaces, which treats it as white space.
    if (text[i] == u'\n') breakLength = 1;
    else if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') breakLength = 2;
    if (breakLength == 0) {
      out += text[i++];
      continue;
    }
    if (asSpace) out += u' ';
    i += breakLength;
  }
  hit.Finish(out.size(), start, length);
  text = std::move(out);
}

void CNormSpaceFilter::CollapseSpaces(std::u16string& text, int& start, int& length) {
  Tracker hit(start, length, text.size());
  std::u16string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    hit.At(i, out.size());
    if (!IsCSpace(text[i])) {
      out += text[i];
    } else if (!out.empty() && out.back() != u' ') {
      out += u' ';
    }
  }
  hit.Finish(out.size(), start, length);
  text = std::move(out);
}

void CNormSpaceFilter::Apply(std::u16string& text, int& start, int& length) const {
  // Lines must be joined before spaces are collapsed, since collapsing would turn each remaining
  // '\n' into a blank. Without the blank option "ab\ncd" has to become "abcd", not "ab cd".
  JoinLines(text, start, length);
  CollapseSpaces(text, start, length);
}

void CNormSpaceFilterPage::DropCarriageReturns(std::u16string& text, int& start, int& length) {
  Tracker hit(start, length, text.size());
  std::u16string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    hit.At(i, out.size());
    if (text[i] != u'\r') out += text[i];
  }
  hit.Finish(out.size(), start, length);
  text = std::move(out);
}

void CNormSpaceFilterPage::Apply(std::u16string& text, int& start, int& length) const {
  DropCarriageReturns(text, start, length);
}

void CCharMapFilter::Apply(std::u16string& text, int& start, int& length) const {
  // A description replaces the predefined entities even when its own list is empty; the two lists
  // are not merged.
  const std::vector<shell::chardesc>& entities = desc_ != nullptr ? desc_->m_charEntities : PredefinedEntities();
  Tracker hit(start, length, text.size());
  std::u16string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    hit.At(i, out.size());
    char32_t c = 0;
    // A result of 0 means that no reference was decoded, and the '&' is then copied as an ordinary
    // character.
    const std::size_t used = text[i] == u'&' ? DecodeEntity(text, i, entities, xa_, c) : 0;
    if (used == 0) {
      out += text[i++];
      continue;
    }
    // A reference to 0, or to an entity declared without a code (which the
    // decoder gives as U+FFFD), stands for no character.
    const bool named = i + 1 < text.size() && text[i + 1] != u'#';
    if (c != 0 && !(named && c == 0xFFFD)) AppendCodePoint(out, c);
    i += used;
  }
  hit.Finish(out.size(), start, length);
  text = std::move(out);
}

void CXMLEntFilter::Apply(std::u16string& text, int& start, int& length) const {
  Tracker hit(start, length, text.size());
  std::u16string out;
  out.reserve(text.size() + 8);
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Called once per input character, before its replacement is written, so a hit covers whole
    // escapes: in "a<b" a hit on '<' at 1, length 1, becomes start 1, length 4.
    hit.At(i, out.size());
    if (text[i] == u'&') out += u"&amp;";
    else if (text[i] == u'<') out += u"&lt;";
    else out += text[i];
  }
  hit.Finish(out.size(), start, length);
  text = std::move(out);
}

void CAdjPosFilter::Apply(std::u16string& text, int& start, int& length) const {
  ClampHit(start, length, text.size());
  const std::size_t end = static_cast<std::size_t>(start + length);
  // Only a hit that ends directly before '&' changes; the text itself is never touched. In
  // "caf&eacute; x" a hit at 0, length 3, has its ';' at 10 and grows to length 11. With no ';' it
  // grows to the end of the text.
  if (end >= text.size() || text[end] != u'&') return;
  const std::size_t semi = text.find(u';', end);
  const std::size_t stop = semi == std::u16string::npos ? text.size() : semi + 1;
  length = static_cast<int>(stop) - start;
}

void CWtoPOSFilter::Apply(std::u16string& text, int& start, int& length) const {
  std::size_t from = 0;
  // A context that began inside a tag: its rest goes.
  const std::size_t firstClose = text.find(u'>'), firstOpen = text.find(u'<');
  if (firstClose != std::u16string::npos && (firstOpen == std::u16string::npos || firstClose < firstOpen))
    from = firstClose + 1;

  // Tracked against the whole text, although the walk begins at from: a hit position inside the
  // skipped part is met by the first At call and maps to output position 0.
  Tracker hit(start, length, text.size());
  std::u16string out;
  out.reserve(text.size() + 16);
  // The code that the next writeCode will write. Text before the first tag has no known class and
  // gets "0": "cat <w>" gives "cat&0; ".
  std::u16string code = u"0";
  bool pending = true;
  // The code goes before trailing white space, so it sits directly against its word. As this
  // inserts into text already written, the tracker must be told, or a hit recorded beyond that
  // point would slip left.
  auto writeCode = [&] {
    std::size_t at = out.size();
    while (at > 0 && IsCSpace(out[at - 1])) --at;
    const std::u16string reference = u"&" + code + u";";
    out.insert(at, reference);
    hit.Inserted(at, reference.size());
    pending = false;
  };
  std::size_t i = from;
  for (; i < text.size();) {
    hit.At(i, out.size());
    if (text[i] != u'<') {
      out += text[i++];
      continue;
    }
    // The pending code belongs to the word before this tag, so it is written before the tag's
    // attributes can replace it. Clearing pending keeps several tags in a row from repeating the
    // code.
    if (pending) writeCode();
    std::size_t consumed = 0;
    std::string name;
    AttributesW attributes;
    bool endTag = false, emptyTag = false;
    if (!ParseStartTagW(std::u16string_view(text).substr(i), consumed, name, attributes, endTag, emptyTag) ||
        consumed == 0) {
      // An unreadable tag ends the walk; the rest of the text goes.
      i = text.size();
      break;
    }
    i += consumed;
    bool gave = false;
    if (owner != nullptr) {
      // Every attribute is tried, so when several are accepted the last one in the list gives the
      // code.
      for (const auto& [attribute, value] : attributes) {
        if (owner->GetWordClassCode(name, attribute, platform::utf16ToUtf8(value))) {
          code = value;
          pending = gave = true;
        }
      }
      // A word element without a code resets to "0", so the word does not inherit the code of the
      // one before it. Other elements leave both code and pending as they are.
      if (!gave && owner->IsWordElement(name)) {
        code = u"0";
        pending = true;
      }
    }
  }
  // Positions at the end map to the text before the last code.
  hit.At(text.size(), out.size());
  // The last word has no tag after it to trigger the write, so its code is written here.
  if (pending) writeCode();
  hit.Finish(out.size(), start, length);
  text = std::move(out);
}

void CCustomFilter::Apply(std::u16string& text, int& start, int& length) const {
  ClampHit(start, length, text.size());
  // Each thread has its own empty sheet: a sheet renders on one thread at
  // a time.
  thread_local const CStyleSheet empty;
  const CStyleSheet* sheet = owner != nullptr ? owner->FilterStyleSheet() : nullptr;
  const StyleCorpus* corpus = owner != nullptr ? owner->FilterCorpus() : nullptr;
  text = (sheet != nullptr ? *sheet : empty).Render(text, start, length, page_, corpus);
  // The rendered text can differ in length from the one clamped against above, so the hit is
  // checked again.
  ClampHit(start, length, text.size());
}

std::unique_ptr<CSolutionFilter> CSolutionFilter::Create(int code, const shell::CCorpusDesc* desc) {
  const bool noPosIndex = Option(desc, &shell::CCorpusDesc::m_bNoPosIndex);
  switch (code) {
    case kFilterNoSgmlX: return std::make_unique<CSgmlXFilter>();
    case kFilterNoPosX: return std::make_unique<CNullFilter>();
    case kFilterNormSpace: return std::make_unique<CNormSpaceFilter>(desc);
    case kFilterCharMap: return std::make_unique<CCharMapFilter>(desc);
    case kFilterAdjSgml: return std::make_unique<CNullFilter>();
    case kFilterAdjPos:
      if (noPosIndex) return std::make_unique<CNullFilter>();
      return std::make_unique<CAdjPosFilter>();
    case kFilterWtoPos:
      if (noPosIndex) return std::make_unique<CNullFilter>();
      return std::make_unique<CWtoPOSFilter>();
    case kFilterXmlEnt: return std::make_unique<CXMLEntFilter>();
    case kFilterNormSpacePage: return std::make_unique<CNormSpaceFilterPage>(desc);
    case kFilterCustom: return std::make_unique<CCustomFilter>();
    case kFilterCustomPage: return std::make_unique<CCustomFilterPage>();
    case kFilterCharMapXa: return std::make_unique<CCharMapFilterXA>(desc);
    // AddFilter skips a null result, so a chain name such as WTOSFL may be listed without adding a
    // step.
    default: return nullptr;  // NORMCR0, WTOSFL and unknown codes
  }
}

int FilterCodeFromName(std::string_view name) {
  static constexpr struct {
    std::string_view name;
    int code;
  } kNames[] = {{"NOSGMLX", 0},  {"NOPOSX", 1},  {"NORMSPACE", 2}, {"NORMSPACEPAGE", 10}, {"CMAP", 3},
                {"CMAPXA", 13},  {"NORMCR0", 4}, {"ADJSGML", 5},   {"ADJPOS", 6},         {"WTOPOS", 7},
                {"WTOSFL", 9},   {"XMLENT", 8},  {"CUSTOM", 11},   {"CUSTOMPAGE", 12}};
  for (const auto& n : kNames)
    if (n.name == name) return n.code;
  // 0 is also the code of NOSGMLX, so a caller cannot tell an unknown name from that one, and
  // AddFilter adds the tag filter for it.
  return 0;
}

std::vector<std::string> FilterChainNames(int adjustment, int styleKind, bool concordance) {
  std::vector<std::string> names;
  // The adjustment comes first because ADJPOS looks for a literal '&', which CMAP may already have
  // decoded. For example (2, 1, true) gives ADJPOS, WTOSFL, CMAP, NORMSPACE.
  if (adjustment == 1) names.emplace_back("ADJSGML");
  else if (adjustment == 2) names.emplace_back("ADJPOS");
  if (styleKind == 0 || styleKind == 3) {
    names.emplace_back(concordance ? "CUSTOM" : "CUSTOMPAGE");
  } else if (styleKind == 1) {
    names.emplace_back("WTOSFL");
    names.emplace_back("CMAP");
  }
  names.emplace_back(concordance ? "NORMSPACE" : "NORMSPACEPAGE");
  return names;
}

void FilterChain::AddFilter(std::string_view name, const shell::CCorpusDesc* desc, const FilterOwner* owner) {
  std::unique_ptr<CSolutionFilter> filter = CSolutionFilter::Create(FilterCodeFromName(name), desc);
  if (!filter) return;
  // The owner is set after construction, as the constructors do not take it; the filters that need
  // it read it in Apply. It is a plain pointer, so the owner must outlive its use by the chain.
  filter->owner = owner;
  filters_.push_back(std::move(filter));
}

void FilterChain::Build(int adjustment, int styleKind, bool concordance, const shell::CCorpusDesc* desc,
                        const FilterOwner* owner) {
  Clear();
  for (const std::string& name : FilterChainNames(adjustment, styleKind, concordance)) AddFilter(name, desc, owner);
}

std::u16string FilterChain::FormatLine(std::u16string_view raw) const {
  const HitLine line = ParseHitLine(raw);
  // The text is copied so that line stays whole: FormatHitLine takes its other fields along with
  // the rewritten context.
  std::u16string text = line.text;
  int start = line.start, length = line.length;
  // Each filter receives the text and hit left by the one before, so the order in which filters
  // were added decides the result.
  for (const auto& filter : filters_) filter->Apply(text, start, length);
  ClampHit(start, length, text.size());
  return FormatHitLine(line, start, length, text);
}

}  // namespace display
