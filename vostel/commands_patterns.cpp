// vostel/commands_patterns.cpp
//
// RLOOKUP and RGET: the words of the selected lemma table that match a
// pattern (case-insensitive, the whole word), kept from one RLOOKUP for the
// RGETs after it. Only entries whose word begins with the pattern's
// leading letters are tried.
#include "vostel/commands.h"
#include "vostel/cql_solver.h"
#include "vostel/lexicon.h"
#include "vostel/server_log.h"
#include "vostel/session.h"
#include "vostel/subcorpora.h"
#include "vostel/word_services.h"

namespace vostel::commands {

namespace {

constexpr std::size_t kMaxMatches = 100000;
constexpr std::size_t kMatchedUnits = 200;
constexpr std::size_t kReplyWordUnits = 80;

// The number of matches, 0 for none or a pattern that does not compile
// (or takes too long), −2 for more than kMaxMatches.
std::int64_t lookupPattern(Session& s, std::u16string_view pattern) {
  Session::PatternMatches& m = s.patternMatches;
  m = {};
  WordPattern p;
  if (!p.Compile(pattern, false)) return 0;
  WordServices& w = s.words();
  std::int32_t first = 0, last = -1;
  if (!w.FindPrefixRange(PrepareKey(LetterPrefix(pattern)), first, last)) return 0;
  std::u16string text;
  std::int64_t frequency = 0;
  std::int32_t forms = 0;
  for (std::int32_t i = first; i <= last; ++i) {
    if (!w.GetDictEntry(i, text, frequency, forms)) continue;
    if (text.size() > kMatchedUnits) text.resize(kMatchedUnits);
    const bool matches = p.Matches(text);
    if (p.failed()) {
      m = {};
      return 0;
    }
    if (!matches) continue;
    if (m.entries.size() == kMaxMatches) {
      m = {};
      return -2;
    }
    m.entries.push_back(i);
  }
  m.usable = true;
  return static_cast<std::int64_t>(m.entries.size());
}

}  // namespace

void RLookup(Session& s, const ParsedRequest& r) {
  const std::int64_t n = lookupPattern(s, r.wide(0));
  if (n == -2) s.ReplyText("NO TOOMANY %d", static_cast<std::int64_t>(kMaxMatches));
  else if (n <= 0) s.SetReplyText("NO 0");
  else s.ReplyText("OK %d", n);
}

void RGet(Session& s, const ParsedRequest& r) {
  const Session::PatternMatches& m = s.patternMatches;
  const std::int32_t i = r.number(0);
  WordServices& w = s.words();
  std::u16string text;
  std::int64_t frequency = 0;
  std::int32_t forms = 0;
  if (!m.usable || i < 0 || static_cast<std::size_t>(i) >= m.entries.size() ||
      !w.GetDictEntry(m.entries[static_cast<std::size_t>(i)], text, frequency, forms)) {
    s.SetReplyText("NO");
    return;
  }
  s.log().log("In GetDictEntry w=%s", text);
  // Counts in the selected class, or within the filters, as DMATCH.
  if (!s.subcorpora().ClassCountsStored() || w.AnyAddkeyFilter()) {
    frequency = w.EntryFrequencyInScope(m.entries[static_cast<std::size_t>(i)]);
    forms = w.CountFormsWithHits(text);
  }
  if (text.size() > kReplyWordUnits) text.resize(kReplyWordUnits);
  s.ReplyWide(u"OK %d %d %s", frequency, forms, text);
}

}  // namespace vostel::commands
