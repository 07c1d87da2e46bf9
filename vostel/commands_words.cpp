// vostel/commands_words.cpp
//
// The word, form and lemma commands (LOOKUP, DMATCH, FORM, SUBFORM,
// GETPOS, LEMMALL, LEMMSEL, LEMMDESC), the frequency table (FTAB, FENTRY,
// FFREE) and the additional keys (AKSTAT, AKFILTER, AKCLEAR, LOOKUPA,
// ADICT). While a subcorpus class is selected, counts are made in it;
// numbers outside a list answer "NO".
#include "index_core/lemma_table_reader.h"
#include "vostel/commands.h"
#include "vostel/server.h"
#include "vostel/session.h"
#include "vostel/subcorpora.h"
#include "vostel/word_services.h"

namespace vostel::commands {

namespace {

// The limit GETPOS hands to PosValues for one reply.
constexpr std::size_t kMaxPosValues = 200;

}  // namespace

// Finds the range of entries that begin with the key and leaves its start in lookupBase, from
// which DMATCH numbers its entries. LOOKUP must therefore come before DMATCH.
void Lookup(Session& s, const ParsedRequest& r) {
  WordServices& w = s.words();
  std::int32_t first = 0, last = -1;
  if (!w.FindPrefixRange(PrepareKey(r.wide(0)), first, last)) {
    s.SetReplyText("NO 0");
    return;
  }
  // Set before the count is made, and to the start of the whole range: DMATCH's numbers run over
  // entries outside the scope too, even when fewer are counted here.
  w.lookupBase = first;
  // Both ends belong to the range: first 40 and last 44 give 5 entries.
  std::int64_t n = static_cast<std::int64_t>(last) - first + 1;
  // Where the stored counts do not apply, the size of the range says nothing about the scope, so
  // each entry is tested.
  if (!s.subcorpora().ClassCountsStored()) {
    n = 0;
    for (std::int32_t i = first; i <= last; ++i) {
      // The range can be long; an abort ends the loop, and the entries counted so far make the
      // reply.
      if (s.PollAbort() != 0) break;
      n += w.EntryOccursInScope(i) ? 1 : 0;
    }
  }
  if (n == 0) s.SetReplyText("NO 0");
  else s.ReplyText("OK %d", n);
}

void DMatch(Session& s, const ParsedRequest& r) {
  WordServices& w = s.words();
  std::u16string text;
  std::int64_t frequency = 0;
  std::int32_t forms = 0;
  // Added in 64 bits and compared with INT32_MAX before the cast: base 40 and number 2 give entry
  // 42, and a sum too large answers "NO" instead of wrapping.
  const std::int64_t entry = static_cast<std::int64_t>(w.lookupBase) + r.number(0);
  if (w.lookupBase < 0 || r.number(0) < 0 || entry > INT32_MAX ||
      !w.GetDictEntry(static_cast<std::int32_t>(entry), text, frequency, forms)) {
    s.SetReplyText("NO");
    return;
  }
  // The stored numbers hold neither for a selected class nor under an additional key filter, so
  // both are counted afresh. GetDictEntry is still needed first, as it supplies the text whose
  // forms are counted.
  if (!s.subcorpora().ClassCountsStored() || w.AnyAddkeyFilter()) {
    frequency = w.EntryFrequencyInScope(static_cast<std::int32_t>(entry));
    forms = w.CountFormsWithHits(text);
  }
  s.ReplyWide(u"OK %d %d %s", frequency, forms, text);
}

void Form(Session& s, const ParsedRequest& r) {
  WordServices& w = s.words();
  std::u16string form;
  std::int64_t frequency = 0;
  // The stored frequency serves while class counts are stored; otherwise the form is fetched with
  // a count made for it.
  const bool found = s.subcorpora().ClassCountsStored()
                         ? w.FormOf(r.wide(1), r.number(0), form, frequency)
                         : w.GetFormWithCount(r.wide(1), r.number(0), form, frequency);
  if (!found) {
    s.SetReplyText("NO");
    return;
  }
  s.ReplyWide(u"OK {%s} %d", form, frequency);
}

void SubForm(Session& s, const ParsedRequest& r) {
  WordServices& w = s.words();
  std::u16string value;
  const bool found = s.subcorpora().ClassCountsStored()
                         ? w.FormValue(r.wide(2), r.number(0), r.number(1), value)
                         : w.GetSubForm(r.wide(2), r.number(0), r.number(1), value);
  if (!found) {
    s.SetReplyText("NO");
    return;
  }
  s.ReplyWide(u"OK {%s}", value);
}

void GetPos(Session& s, const ParsedRequest& r) {
  const std::vector<std::u16string> values = s.words().PosValues(r.wide(0), r.number(1), kMaxPosValues);
  // The number of values comes first, then each value after a blank; without values the reply is
  // "OK 0".
  std::u16string reply = platform::format(u"OK %d", static_cast<std::int64_t>(values.size()));
  for (const std::u16string& v : values) {
    reply += u' ';
    reply += v;
  }
  s.SetReplyWide(reply);
}

void LemmAll(Session& s, const ParsedRequest&) {
  std::string reply = "OK ";
  for (const LemmaScheme& scheme : s.server()->lexicon().schemes()) reply += scheme.name + " ";
  s.SetReplyText(reply);
}

void LemmSel(Session& s, const ParsedRequest& r) {
  const int k = s.server()->lexicon().FindScheme(r.text(0));
  // FindScheme's negative answer for an unknown name stops the test before SelectLemmaScheme is
  // called with it.
  s.SetReplyText(k >= 0 && s.words().SelectLemmaScheme(k) ? "OK" : "NO");
}

void LemmDesc(Session& s, const ParsedRequest& r) {
  if (s.server()->lexicon().FindScheme(r.text(0)) < 0) s.SetReplyText("NO");
  else s.SetReplyText("OK Obsolete API Call");
}

void FTab(Session& s, const ParsedRequest& r) {
  // The table is built from stored counts, so none is made while they do not apply.
  if (!s.subcorpora().ClassCountsStored()) {
    s.SetReplyText("NO FTAB");
    return;
  }
  s.ReplyText("OK %d", s.words().MakeFrequencyTable(r.number(0), r.number(1), r.number(2), r.wide(3)));
}

void FEntry(Session& s, const ParsedRequest& r) {
  // Reads a row of the table made by FTAB; a null row, for a number without one, answers "NO".
  const FrequencyRow* row = s.words().FrequencyEntry(r.number(0));
  if (row == nullptr) {
    s.SetReplyText("NO");
    return;
  }
  s.ReplyWide(u"OK %d %d %s", row->frequency, row->forms, row->text);
}

void FFree(Session& s, const ParsedRequest&) {
  s.words().FreeFrequencyTable();
  s.SetReplyText("OK");
}

void AkStat(Session& s, const ParsedRequest& r) {
  std::int64_t frequency = 0;
  const int on = s.words().AddkeyStatus(r.wide(0), r.wide(1), frequency);
  s.ReplyText("OK %d %d", on, frequency);
}

void AkFilter(Session& s, const ParsedRequest& r) {
  s.words().AddToFilter(r.wide(0), r.wide(1));
  s.SetReplyText("OK");
}

void AkClear(Session& s, const ParsedRequest& r) {
  s.words().ClearFilter(r.wide(0));
  s.SetReplyText("OK");
}

void LookupA(Session& s, const ParsedRequest& r) {
  const std::int64_t n = s.words().LookupAddkey(Widen8(r.text(0)), Widen8(r.text(1)));
  if (n == 0) s.SetReplyText("NO");
  else s.ReplyText("OK %d", n);
}

void ADict(Session& s, const ParsedRequest& r) {
  // The number picks an entry from the list left by LOOKUPA, so that command has to come first.
  const AddkeyEntry* e = s.words().LookupAddkeyEntry(r.number(0));
  if (e == nullptr) {
    s.SetReplyText("NO");
    return;
  }
  // The entry holds the word's number, not its text; the text comes from the index's word reader
  // and is narrowed for the 8-bit reply.
  const std::string word = WordText8(s.index().readers().words.Text(e->word));
  s.SetReplyText("OK {" + word + "} " + platform::decimal(e->count));
}

}  // namespace vostel::commands
