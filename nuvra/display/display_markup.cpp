// nuvra/display/display_markup.cpp
#include "nuvra/display/display_markup.h"

#include <algorithm>
#include <cstdlib>

#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/utf16.h>

#include "nuvra/display/style_sheet.h"
#include "nuvra/display/tag_scan.h"
#include "platform/utf_convert.h"

namespace display {

namespace {

// MarkHit writes these two marks and InterpretXml looks for exactly the same text, so they must
// change together.
constexpr std::u16string_view kHitOpen = u"<hit>";
constexpr std::u16string_view kHitClose = u"</hit>";

// The value of a decimal attribute as the C library reads one: leading
// blanks, a sign, digits up to the first other character; 0 without any.
long long DecimalValue(std::u16string_view v) {
  std::size_t i = 0;
  while (i < v.size() && (v[i] == u' ' || (v[i] >= 0x09 && v[i] <= 0x0D))) ++i;
  bool negative = false;
  // A sign is consumed even when no digit follows, and the result is then 0.
  if (i < v.size() && (v[i] == u'+' || v[i] == u'-')) negative = v[i++] == u'-';
  long long n = 0;
  for (; i < v.size() && v[i] >= u'0' && v[i] <= u'9'; ++i) {
    n = n * 10 + (v[i] - u'0');
    if (n > 0xFFFFFFFFLL) n = 0xFFFFFFFFLL;  // stays a colour, never overflows
  }
  return negative ? -n : n;
}

const std::u16string* Attr(const AttributesW& a, std::string_view name) { return a.Find(name); }

// Works on the level that NextDisplayToken has just pushed, so the matching end tag undoes
// whatever is set here. A name not listed changes nothing, but its level is still there for its
// end tag to pop.
void ApplyStartTag(const std::string& name, const AttributesW& a, CSS& style, const StyleCorpus* corpus) {
  if (name == "popup") {
    // The renderer writes a double quote of the text as "&dquo;"; the
    // bubble shows the character, not the escape.
    const std::u16string* t = Attr(a, "text");
    style.popup = t != nullptr ? DecodeDisplayEntities(*t) : std::u16string();
  } else if (name == "col") {
    const std::u16string* rgb = Attr(a, "rgb");
    const std::u16string* scheme = Attr(a, "scheme");
    const std::u16string* key = Attr(a, "key");
    const std::u16string* colourName = Attr(a, "name");
    // The first usable source wins: a number, then a scheme together with a key, then a colour
    // name. With none of them the colour is black, while an unknown colour name leaves the
    // inherited colour as it was.
    if (rgb != nullptr) {
      style.colour = static_cast<std::uint32_t>(DecimalValue(*rgb));
    } else if (scheme != nullptr && key != nullptr) {
      const std::string s = platform::utf16ToUtf8(*scheme);
      // The scheme "w/@pos" splits into element "w" and attribute "pos". Without "/@" the whole
      // string is the element and the attribute is empty.
      const std::size_t at = s.find("/@");
      const std::string element = s.substr(0, at);
      const std::string attribute = at == std::string::npos ? std::string() : s.substr(at + 2);
      style.colour = corpus != nullptr
                         ? static_cast<std::uint32_t>(
                               corpus->AttValueColour(element, attribute, platform::utf16ToUtf8(*key)))
                         : 0;
    } else if (colourName != nullptr) {
      std::uint32_t c = 0;
      if (ColourByName(platform::utf16ToUtf8(*colourName), c)) style.colour = c;
    } else {
      style.colour = 0;
    }
  } else if (name == "font") {
    if (const std::u16string* v = Attr(a, "italic")) {
      // A value other than "on" or "off" leaves the inherited flag alone; the same goes for bold.
      if (*v == u"on") style.flags |= kStyleItalic;
      else if (*v == u"off") style.flags &= static_cast<std::uint16_t>(~kStyleItalic);
    }
    if (const std::u16string* v = Attr(a, "bold")) {
      if (*v == u"on") style.flags |= kStyleBold;
      else if (*v == u"off") style.flags &= static_cast<std::uint16_t>(~kStyleBold);
    }
    if (const std::u16string* v = Attr(a, "face")) style.face = platform::utf16ToUtf8(*v);
  } else if (name == "hot") {
    if (const std::u16string* v = Attr(a, "target")) style.target = platform::utf16ToUtf8(*v);
  } else if (name == "suppress") {
    style.suppress = 1;
  } else if (name == "ws") {
    if (const std::u16string* v = Attr(a, "mode")) {
      if (*v == u"normal") style.ws = kWsNormal;
      else if (*v == u"nowrap") style.ws = kWsNoWrap;
      else if (*v == u"pre") style.ws = kWsPre;
    }
  }
}

// The text up to the next "<" as a token (all of it when there is none).
int TextToken(std::u16string_view& text, std::u16string& token) {
  // The '<' stays at the front of text for the next call. Entities are decoded only after the cut,
  // so a decoded '<' is never taken for the start of a tag.
  const std::size_t lt = text.find(u'<');
  if (lt == std::u16string_view::npos) {
    token = DecodeDisplayEntities(text);
    text = {};
  } else {
    token = DecodeDisplayEntities(text.substr(0, lt));
    text.remove_prefix(lt);
  }
  return kTokenText;
}

// The white-space mode is not carried over, because AppendText has already applied it to the text.
DisplayRun RunOf(const CSS& s, int start, int length) {
  DisplayRun r;
  r.start = start;
  r.length = length;
  r.colour = s.colour;
  r.flags = s.flags;
  r.face = s.face;
  r.popup = s.popup;
  r.key = s.key;
  r.target = s.target;
  r.suppress = s.suppress;
  r.hit = s.hit;
  return r;
}

// Appends token as the white-space mode says; returns the units appended.
int AppendText(std::u16string& para, std::u16string_view token, int ws) {
  const std::size_t before = para.size();
  // In normal mode each stretch of white space becomes one blank, also across tokens, because the
  // end of the paragraph is checked. Appending two blanks to a paragraph that already ends in one
  // adds nothing and returns 0, so run lengths must come from this result and not from the token's
  // size.
  if (ws != kWsNormal) {
    para.append(token);
  } else {
    for (char16_t c : token) {
      if (u_isUWhiteSpace(c)) {
        if (para.empty() || para.back() != u' ') para += u' ';
      } else {
        para += c;
      }
    }
  }
  return static_cast<int>(para.size() - before);
}

// Splits the runs that name no face where the paragraph's script runs
// change, each piece taking its script run's script.
void SplitByScript(DisplayParagraph& p) {
  // When every run names a face, or there are no runs, the script analysis is skipped.
  const bool any = std::any_of(p.runs.begin(), p.runs.end(), [](const DisplayRun& r) { return r.face.empty(); });
  if (!any) return;
  const std::vector<ScriptRun> scripts = ScriptRuns(p.text);
  std::vector<DisplayRun> out;
  out.reserve(p.runs.size() + scripts.size());
  // Runs stand in ascending order, so this index only moves forward over the script runs.
  std::size_t s = 0;
  for (DisplayRun& r : p.runs) {
    if (!r.face.empty()) {
      out.push_back(std::move(r));
      continue;
    }
    const int end = r.start + r.length;
    int at = r.start;
    while (s < scripts.size() && scripts[s].limit <= at) ++s;
    std::size_t k = s;
    while (at < end && k < scripts.size()) {
      // A run over 0 to 10 with script limits at 4 and 10 gives the pieces 0 to 4 and 4 to 10,
      // both with the run's style.
      const int pieceEnd = std::min(end, scripts[k].limit);
      DisplayRun piece = r;
      piece.start = at;
      piece.length = pieceEnd - at;
      piece.script = scripts[k].script;
      out.push_back(std::move(piece));
      at = pieceEnd;
      if (at >= scripts[k].limit) ++k;
    }
  }
  p.runs = std::move(out);
}

std::vector<DisplayParagraph> InterpretMarkup(std::u16string_view text, int purpose, bool page,
                                              const StyleCorpus* corpus) {
  std::vector<DisplayParagraph> out;
  CSS current;
  CSS runStyle;
  DisplayParagraph para;
  bool runOpen = false;
  int runLength = 0;
  // Where the open run starts in the paragraph's text; closeRun moves it on by the run's length.
  int runLimit = 0;
  auto closeRun = [&] {
    if (!runOpen) return;
    // Adjacent tags give empty text tokens, which can open a run that never gets any text; such
    // runs are dropped here.
    if (runLength != 0) para.runs.push_back(RunOf(runStyle, runLimit, runLength));
    runLimit += runLength;
    runOpen = false;
  };
  std::u16string token;
  while (!text.empty()) {
    // Each call takes at least one character from a text that is not empty, so the loop ends. It
    // also updates current, which is not reset at a paragraph's end: open styles carry on into the
    // next paragraph.
    const int r = NextDisplayToken(text, token, current, page, corpus);
    if (r == kTokenParagraphEnd) {
      closeRun();
      // Empty paragraphs are dropped here, but the last one is added after the loop even when
      // empty, so the result holds at least one paragraph.
      if (!para.text.empty()) out.push_back(std::move(para));
      para = DisplayParagraph();
      runLimit = 0;
    } else if (r == kTokenText) {
      const int c = AppendText(para.text, token, current.ws);
      // The new text is already in the paragraph but not yet in runLength, so closeRun ends the
      // old run just before it.
      if (runOpen && runStyle.SameRun(current, purpose)) {
        runLength += c;
      } else {
        closeRun();
        runStyle.Copy(current);
        runOpen = true;
        runLength = c;
      }
    }
  }
  closeRun();
  out.push_back(std::move(para));
  return out;
}

// Only the first hit mark pair is interpreted; other tags stay visible as text. With "cd" marked
// as the hit in "abcdef", the text is "abcdef" and a newline, with a plain run at 0 of length 2,
// the hit at 2 of length 2 and a plain run at 4 of length 3.
std::vector<DisplayParagraph> InterpretXml(std::u16string_view text) {
  CSS plain;
  CSS hit;
  hit.hit = 1;
  DisplayParagraph p;
  const std::size_t h = text.find(kHitOpen);
  if (h != std::u16string_view::npos) {
    p.text.assign(text.substr(0, h));
    if (h != 0) p.runs.push_back(RunOf(plain, 0, static_cast<int>(h)));
    text.remove_prefix(h + kHitOpen.size());
    // Without a closing mark the hit reaches the end of the text, and the limit below keeps the
    // removal within it.
    const std::size_t e = std::min(text.find(kHitClose), text.size());
    p.text.append(text.substr(0, e));
    if (e != 0) p.runs.push_back(RunOf(hit, static_cast<int>(h), static_cast<int>(e)));
    text.remove_prefix(std::min(e + kHitClose.size(), text.size()));
  }
  const int before = static_cast<int>(p.text.size());
  p.text.append(text);
  // The newline also ensures that the last plain run is never empty.
  p.text += u'\n';
  p.runs.push_back(RunOf(plain, before, static_cast<int>(p.text.size()) - before));
  std::vector<DisplayParagraph> out;
  out.push_back(std::move(p));
  return out;
}

// ICU's paired punctuation: even indexes open, the odd one after closes.
constexpr char32_t kPairedChars[] = {0x0028, 0x0029, 0x003c, 0x003e, 0x005b, 0x005d, 0x007b, 0x007d,
                                     0x00ab, 0x00bb, 0x2018, 0x2019, 0x201c, 0x201d, 0x2039, 0x203a,
                                     0x3008, 0x3009, 0x300a, 0x300b, 0x300c, 0x300d, 0x300e, 0x300f,
                                     0x3010, 0x3011, 0x3014, 0x3015, 0x3016, 0x3017, 0x3018, 0x3019,
                                     0x301a, 0x301b};

// The table's parity matters to ScriptRuns: clearing the lowest bit of a closing character's index
// gives its opening partner, so additions must go in as whole pairs.
int PairIndex(char32_t c) {
  const auto* end = std::end(kPairedChars);
  const auto* it = std::find(std::begin(kPairedChars), end, c);
  return it == end ? -1 : static_cast<int>(it - std::begin(kPairedChars));
}

// Common and inherited characters, such as blanks, digits and combining marks, agree with any
// script and so never break a run.
bool SameScript(int a, int b) { return a <= USCRIPT_INHERITED || b <= USCRIPT_INHERITED || a == b; }

}  // namespace

// The values are 0x00BBGGRR, so red is 0x0000FF. An unknown name leaves colour untouched, and the
// case of the letters counts.
bool ColourByName(std::string_view name, std::uint32_t& colour) {
  static constexpr std::pair<std::string_view, std::uint32_t> kNames[] = {
      {"black", 0x000000}, {"red", 0x0000FF},  {"yellow", 0x00FFFF},  {"green", 0x00FF00},
      {"cyan", 0xFFFF00},  {"blue", 0xFF0000}, {"magenta", 0xFF00FF}, {"white", 0xFFFFFF},
  };
  for (const auto& [n, c] : kNames)
    if (n == name) {
      colour = c;
      return true;
    }
  return false;
}

std::u16string DecodeDisplayEntities(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t amp = text.find(u'&', i);
    if (amp == std::u16string_view::npos) {
      out.append(text.substr(i));
      break;
    }
    out.append(text.substr(i, amp - i));
    const std::size_t semi = text.find(u';', amp + 1);
    // With no semicolon left in the text the ampersand is kept as an ordinary character.
    if (semi == std::u16string_view::npos) {
      out += u'&';
      i = amp + 1;
      continue;
    }
    // An entity with any other name vanishes together with its ampersand and semicolon. The output
    // is not scanned again, so an escaped ampersand followed by "lt;" gives those characters and
    // not a '<'.
    const std::u16string_view name = text.substr(amp + 1, semi - amp - 1);
    if (name == u"lt") out += u'<';
    else if (name == u"amp") out += u'&';
    else if (name == u"dquo") out += u'"';
    i = semi + 1;
  }
  return out;
}

// A tag is applied to style first and the text after it is returned in the same call, so the
// caller can give the token the style as it now stands. Two tags in a row give an empty text token
// between them.
int NextDisplayToken(std::u16string_view& text, std::u16string& token, CSS& style, bool page,
                     const StyleCorpus* corpus) {
  if (text.empty() || text.front() != u'<') return TextToken(text, token);
  std::size_t consumed = 0;
  std::string name;
  AttributesW attributes;
  bool endTag = false;
  bool emptyTag = false;
  ParseStartTagW(text, consumed, name, attributes, endTag, emptyTag);
  // An unreadable tag still loses what the reader took, at least its '<'.
  text.remove_prefix(std::clamp<std::size_t>(consumed, 1, text.size()));
  // Paragraph tags neither push nor pop, in either mode. Within a page they return at once without
  // text; otherwise they are skipped and the text after them is returned.
  if (name == "p") {
    if (page) {
      token = endTag ? u"\n" : u"\r";
      return endTag ? kTokenParagraphEnd : kTokenNone;
    }
  } else if (name == "hit") {
    // The hit is a flag on the current style and adds no level to the stack.
    style.hit = endTag ? 0 : 1;
  } else if (endTag) {
    // The end tag's name is not compared: it closes the level opened last.
    style.Pop();
  } else if (emptyTag) {
    // An empty tag has no end tag to pop a level, so nothing is pushed. The key of a word mark
    // therefore stays in force for the text that follows; a mark without a key keeps the earlier
    // one.
    if (name == "wb")
      if (const std::u16string* key = attributes.Find("key")) style.key = *key;
  } else {
    style.Push();
    ApplyStartTag(name, attributes, style, corpus);
  }
  return TextToken(text, token);
}

std::vector<DisplayParagraph> InterpretDisplayText(std::u16string_view text, int purpose, bool markup, bool page,
                                                   const StyleCorpus* corpus) {
  std::vector<DisplayParagraph> out = markup ? InterpretMarkup(text, purpose, page, corpus) : InterpretXml(text);
  // Scripts are split last, since they are found on the paragraph's whole text, across its style
  // runs.
  for (DisplayParagraph& p : out) SplitByScript(p);
  return out;
}

std::u16string MarkHit(std::u16string_view display, int start, int length) {
  const std::size_t n = display.size();
  // Positions outside the text are clamped: a negative start becomes 0, and a length past the end
  // stops there.
  const std::size_t s = start <= 0 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(start), n);
  const std::size_t l = length <= 0 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(length), n - s);
  std::u16string out;
  // The two marks take 5 and 6 units, and the bar for an empty hit takes one more.
  out.reserve(n + 12);
  out.append(display.substr(0, s));
  out.append(kHitOpen);
  if (l == 0) out += u'|';
  else out.append(display.substr(s, l));
  out.append(kHitClose);
  out.append(display.substr(s + l));
  return out;
}

// The runs cover the text without gaps, each from start up to but not including limit. The stack
// of open brackets lives across runs so that a closing bracket gets the script of its opening:
// Latin "a(", a Greek letter, then ")b" gives a Latin run of 2, a Greek run of 1 and a Latin run
// of 2.
std::vector<ScriptRun> ScriptRuns(std::u16string_view text) {
  struct Paren {
    int pairIndex;
    int script;
  };
  std::vector<ScriptRun> runs;
  std::vector<Paren> stack;
  const int length = static_cast<int>(text.size());
  int limit = 0;
  while (limit < length) {
    ScriptRun run;
    run.start = limit;
    int script = USCRIPT_COMMON;
    // Openings pushed in this run take its script once it is known.
    std::size_t fixFrom = stack.size();
    while (limit < length) {
      int i = limit;
      UChar32 c = 0;
      // Reads a whole surrogate pair by moving i. The limit follows only once the character is
      // accepted, so one that breaks the run is read again as the first of the next. That first
      // character always fits, because a new run starts as common, and so the outer loop advances.
      U16_NEXT(text.data(), i, length, c);
      UErrorCode status = U_ZERO_ERROR;
      int sc = uscript_getScript(c, &status);
      if (U_FAILURE(status)) sc = USCRIPT_COMMON;
      const int pair = PairIndex(static_cast<char32_t>(c));
      if (pair >= 0) {
        if ((pair & 1) == 0) {
          stack.push_back({pair, script});
        } else if (!stack.empty()) {
          // Openings above the partner were never closed and are discarded. If no partner exists
          // the stack ends up empty, and the closing character keeps its own script.
          const int opening = pair & ~1;
          while (!stack.empty() && stack.back().pairIndex != opening) stack.pop_back();
          // The stack may have shrunk below the mark, and openings pushed later at those places
          // must still be corrected.
          fixFrom = std::min(fixFrom, stack.size());
          if (!stack.empty()) sc = stack.back().script;
        }
      }
      if (!SameScript(script, sc)) break;
      if (script <= USCRIPT_INHERITED && sc > USCRIPT_INHERITED) {
        script = sc;
        // In "(a" the bracket is pushed as common; the letter then turns the run Latin and the
        // bracket's entry with it, so that its closing partner will be Latin too.
        for (std::size_t k = fixFrom; k < stack.size(); ++k) stack[k].script = sc;
      }
      // The opening is popped only after its closing character is accepted; popping it before the
      // break test would lose it for the second reading in the next run.
      if (pair >= 0 && (pair & 1) != 0 && !stack.empty()) {
        stack.pop_back();
        fixFrom = std::min(fixFrom, stack.size());
      }
      limit = i;
    }
    run.limit = limit;
    run.script = script;
    runs.push_back(run);
  }
  return runs;
}

}  // namespace display
