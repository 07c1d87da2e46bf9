// vostel/word_services.cpp
#include "vostel/word_services.h"

#include <algorithm>
#include <charconv>

#include "index_core/boot_report.h"
#include "index_core/lemma_table_reader.h"
#include "index_core/tokeniser.h"
#include "platform/file.h"
#include "platform/namespaces.h"
#include "platform/text.h"
#include "vostel/evaluator.h"
#include "vostel/records.h"
#include "vostel/server.h"
#include "vostel/session.h"
#include "vostel/subcorpora.h"

namespace vostel {

namespace {

// MakeFrequencyTable puts this value in place of a -1 for count or highest, so the loop there can
// use plain comparisons with no special case.
constexpr std::int32_t kUnlimited = 100000000;
constexpr std::size_t kAddkeyNameUnits = 100;

// Turns a failed record read into an exception. As it does not return, the code after a call may
// take the buffer or record as filled.
[[noreturn]] void readFailed(const std::string& why) {
  throw server::index::IndexReadError(platform::utf8ToUtf16(why));
}

}  // namespace

// There is one filter per additional key, at the same index as in lexicon().addkeys(). The number
// from findAddkey indexes both lists, so their sizes and order must stay equal. The lexicon is
// reached through the session's server, which must therefore be set before this object is built.
WordServices::WordServices(Session& session) : session_(session) {
  filters_.resize(lexicon().addkeys().size());
}

// Deleting the tokeniser that SplitWords makes needs the full type of CTokeniser, which is known
// here through index_core/tokeniser.h.
WordServices::~WordServices() = default;

const Lexicon& WordServices::lexicon() const { return session_.server()->lexicon(); }

// May be null. Methods that take an entry number test for this; those that start from EntryOfWord
// need not once it has given a number of 0 or more, because a missing table gives -1 there.
const server::index::CLemmaTableReader* WordServices::table() const { return lexicon().Table(scheme_); }

// Lemma numbers index the table of the selected scheme, so numbers obtained before a change of
// scheme must not be used after it. A k out of range changes nothing; a valid one also resets
// lookupBase, even if the scheme stays the same.
bool WordServices::SelectLemmaScheme(int k) {
  if (k < 0 || static_cast<std::size_t>(k) >= lexicon().schemes().size()) return false;
  scheme_ = k;
  lookupBase = -1;
  return true;
}

// Cuts the text at the tokeniser's boundaries and drops the white pieces. If the boundaries of
// "the cat" fall at 0, 3, 4 and 7, the pieces are "the", " " and "cat", and two words come back.
// Text without a first boundary gives an empty list.
std::vector<std::u16string> WordServices::SplitWords(std::u16string_view text) {
  const LegacyIndex& index = session_.index();
  // Built at the first call and kept for later ones; SetText gives it the new text each time.
  if (tokeniser_ == nullptr)
    tokeniser_ = std::make_unique<indexer::CTokeniser>(index.localeName(), index.breakRules());
  std::vector<std::u16string> out;
  tokeniser_->SetText(text);
  std::int32_t from = 0, to = 0;
  if (!tokeniser_->NextBoundary(from)) return out;
  while (tokeniser_->NextBoundary(to)) {
    const std::u16string_view piece = text.substr(static_cast<std::size_t>(from),
                                                  static_cast<std::size_t>(to - from));
    if (!indexer::CTokeniser::IsWhite(piece)) out.emplace_back(piece);
    from = to;
  }
  return out;
}

// ---------------------------------------------------------------- look-ups

bool WordServices::FindPrefixRange(std::u16string_view key, std::int32_t& first,
                                   std::int32_t& last) const {
  const auto* t = table();
  return t != nullptr && t->PrefixRange(key, first, last);
}

// The frequency is the stored one for the whole lemma, without regard to subcorpus or filters.
// forms counts groups, and one group may span several dictionary entries. The outputs are left
// alone when the result is false.
bool WordServices::GetDictEntry(std::int32_t entry, std::u16string& text, std::int64_t& frequency,
                                std::int32_t& forms) const {
  const auto* t = table();
  if (t == nullptr || entry < 0 || entry >= t->Count()) return false;
  const server::index::LemmaRecord l = t->Lemma(entry);
  // The lemma's text is its first column. A lemma without columns still succeeds, with an empty
  // text.
  text = l.columns.empty() ? std::u16string() : std::u16string(session_.index().readers().words.Text(l.columns[0]));
  frequency = l.frequency;
  forms = static_cast<std::int32_t>(l.forms.size());
  return true;
}

// A missing table gives -1, so callers need one test for both "no table" and "no such word".
std::int32_t WordServices::EntryOfWord(std::u16string_view text) const {
  const auto* t = table();
  return t == nullptr ? -1 : t->LemmaOfWord(text);
}

std::int64_t WordServices::WordFrequency(std::u16string_view text) const {
  const std::int32_t e = EntryOfWord(text);
  return e < 0 ? 0 : table()->Lemma(e).frequency;
}

std::int64_t WordServices::WordFrequencyInScope(std::u16string_view text) {
  const std::int32_t e = EntryOfWord(text);
  return e < 0 ? 0 : EntryFrequencyInScope(e);
}

bool WordServices::WordOccursInSubcorpus(std::u16string_view text) {
  const std::int32_t e = EntryOfWord(text);
  return e >= 0 && EntryOccursInScope(e);
}

// Counts the hits of a lemma in the selected subcorpus that pass the additional-key filters.
std::int64_t WordServices::EntryFrequencyInScope(std::int32_t entry) {
  const auto* t = table();
  if (t == nullptr || entry < 0 || entry >= t->Count()) return 0;
  // The stored lemma frequency covers all of its entries, so it serves only while no filter is
  // set. With entries of frequency 5, 3 and 2 and the second one filtered out, the answer is 7,
  // not 10, and has to be summed group by group.
  if (session_.subcorpora().ClassCountsStored() && !AnyAddkeyFilter()) return t->Lemma(entry).frequency;
  std::int64_t n = 0;
  const std::int32_t groups = static_cast<std::int32_t>(t->Lemma(entry).forms.size());
  for (std::int32_t g = 0; g < groups; ++g) n += groupHits(entry, g);
  return n;
}

// Gives the same answer as EntryFrequencyInScope(entry) > 0 but stops at the first group with a
// hit, which saves counting frequent words.
bool WordServices::EntryOccursInScope(std::int32_t entry) {
  const auto* t = table();
  if (t == nullptr || entry < 0 || entry >= t->Count()) return false;
  const std::int32_t groups = static_cast<std::int32_t>(t->Lemma(entry).forms.size());
  for (std::int32_t g = 0; g < groups; ++g)
    if (groupHasHit(entry, g)) return true;
  return false;
}

// ------------------------------------------------------------------ counts

std::int64_t WordServices::entryHits(std::int32_t entry) {
  // Counts one dictionary entry by the cheapest means that applies: the stored frequency, then the
  // accelerator table, then a walk over the occurrences. The additional-key filters are not looked
  // at here; groupEntries has applied them before.
  const LegacyIndex& index = session_.index();
  const auto& readers = index.readers();
  const DictEntry e = readers.dictionary.Entry(entry);
  SubcorpusRegister& subcorpora = session_.subcorpora();
  if (subcorpora.ClassCountsStored()) return e.frequency;
  // A frequent entry knows where its occurrences in each text begin: the
  // texts of the class are summed without reading an occurrence.
  const std::int32_t row = e.accelerator - 1;
  // Accelerator rows are numbered from 1 in the entry. An entry with accelerator 0 gets row -1,
  // fails this test and is counted by the walk below.
  if (row >= 0 && row < readers.accelerators.Rows()) {
    // One past the entry's last occurrence: first 200 and frequency 50 give end 250.
    const std::int32_t end = e.first + e.frequency;
    const std::int32_t texts = static_cast<std::int32_t>(index.documents().size());
    std::int64_t n = 0;
    for (std::int32_t t = 0; t < texts && t < readers.accelerators.Width(); ++t)
      if (subcorpora.TextInSelectedClass(t))
        n += readers.accelerators.RangeEnd(row, t, e.first, end) -
             readers.accelerators.RangeStart(row, t, e.first, end);
    // A table narrower than the document list has left texts out of the sum. With width 3 and 5
    // texts, rows 3 and 4 were not looked at, so n is dropped and the walk counts afresh.
    if (readers.accelerators.Width() >= texts) return n;
  }
  StreamPool& pool = session_.pool();
  StreamEvaluator& walker = session_.walker();
  StreamNode* node = MakeEntryNode(walker.context(), pool, entry);
  if (node == nullptr) return 0;
  const std::int64_t n = walker.CountHits(*node);
  // The node came from the session's pool and has to go back once the count is taken.
  pool.FreeStream(node);
  return n;
}

bool WordServices::entryHasHit(std::int32_t entry) {
  // With class counts stored, the entry's frequency already answers the question and no stream is
  // needed.
  if (session_.subcorpora().ClassCountsStored())
    return session_.index().readers().dictionary.Entry(entry).frequency > 0;
  StreamPool& pool = session_.pool();
  StreamEvaluator& walker = session_.walker();
  StreamNode* node = MakeEntryNode(walker.context(), pool, entry);
  if (node == nullptr) return false;
  // The stream is set to its start, so that the single step after it finds the first hit in the
  // subcorpus, if there is one.
  RewindStream(*node);
  const bool hit = walker.NextHitInSubcorpus(*node);
  pool.FreeStream(node);
  return hit;
}

// A group is a run of consecutive dictionary entries, of which those that pass the filters are
// returned. With firstEntry 40, entryCount 3 and entry 41 filtered out, the result is 40 and 42. A
// lemma or group out of range gives an empty list, which groupHits turns into 0, groupHasHit into
// false and MakeFormStream into a null stream.
std::vector<std::int32_t> WordServices::groupEntries(std::int32_t lemma, std::int32_t group) const {
  std::vector<std::int32_t> out;
  const auto* t = table();
  if (t == nullptr || lemma < 0 || lemma >= t->Count()) return out;
  const server::index::LemmaRecord l = t->Lemma(lemma);
  if (group < 0 || static_cast<std::size_t>(group) >= l.forms.size()) return out;
  const indexer::LemmaForm& f = l.forms[static_cast<std::size_t>(group)];
  for (std::int32_t k = 0; k < f.entryCount; ++k)
    if (PassesAddkeyFilters(f.firstEntry + k)) out.push_back(f.firstEntry + k);
  return out;
}

std::int64_t WordServices::groupHits(std::int32_t lemma, std::int32_t group) {
  // The entries of a group never share an occurrence: the group's hits
  // are the sum of theirs, counted one entry at a time.
  std::int64_t n = 0;
  for (std::int32_t e : groupEntries(lemma, group)) n += entryHits(e);
  return n;
}

bool WordServices::groupHasHit(std::int32_t lemma, std::int32_t group) {
  for (std::int32_t e : groupEntries(lemma, group))
    if (entryHasHit(e)) return true;
  return false;
}

// Maps n, counted from 0 over the groups with hits, to the group's index among all groups of the
// lemma. If three groups have 4, 0 and 7 hits, n = 1 gives group 2 and n = 2 gives -1. The mapping
// shifts when the subcorpus or a filter changes, so an n must not be kept across such a change.
std::int32_t WordServices::nthGroupWithHits(std::int32_t lemma, std::int32_t n) {
  const auto* t = table();
  // A lemma of -1 is accepted, so callers may pass on the result of EntryOfWord unchecked. There
  // is no test against the table's upper end, so other numbers must come from the current table.
  if (t == nullptr || lemma < 0 || n < 0) return -1;
  const std::int32_t groups = static_cast<std::int32_t>(t->Lemma(lemma).forms.size());
  std::int32_t seen = 0;
  for (std::int32_t g = 0; g < groups; ++g) {
    if (!groupHasHit(lemma, g)) continue;
    if (seen == n) return g;
    ++seen;
  }
  return -1;
}

// ------------------------------------------------------------------- forms

std::u16string WordServices::formText(std::int32_t entry) const {
  // Gives the entry's form as the dictionary holds it, not its key. The entry number is not
  // checked here.
  const auto& readers = session_.index().readers();
  return std::u16string(readers.words.Text(readers.dictionary.Entry(entry).form));
}

// Here n counts all groups of the lemma, with or without hits; GetFormWithCount counts just those
// with hits.
bool WordServices::FormOf(std::u16string_view text, std::int32_t n, std::u16string& out,
                          std::int64_t& frequency) const {
  const std::int32_t lemma = EntryOfWord(text);
  if (lemma < 0 || n < 0) return false;
  const server::index::LemmaRecord l = table()->Lemma(lemma);
  if (static_cast<std::size_t>(n) >= l.forms.size()) return false;
  const indexer::LemmaForm& f = l.forms[static_cast<std::size_t>(n)];
  out = formText(f.firstEntry);
  // The group's first entry stands for the group in the filter test. The frequency is the stored
  // one of the whole group, not a count in the subcorpus.
  frequency = PassesAddkeyFilters(f.firstEntry) ? f.frequency : 0;
  return true;
}

namespace {

// The text of an entry's value in a word-list column; none beyond the
// values it has.
std::optional<std::u16string_view> columnValue(const server::index::IndexReaders& readers,
                                               std::int32_t entry, std::int32_t column) {
  // Callers may pass a negative column, which counts as having no value.
  if (column < 0) return std::nullopt;
  const DictEntry e = readers.dictionary.Entry(entry);
  const auto values = readers.dictionary.Values(entry);
  // The entry's own value count and the length of the list read both limit the column, so an entry
  // with fewer values than the word list has columns gives none.
  if (column >= e.valueCount || static_cast<std::size_t>(column) >= values.size()) return std::nullopt;
  const std::int32_t id = values[static_cast<std::size_t>(column)];
  // A value that is not the number of a string has no text to return.
  if (!readers.words.IsStringId(id)) return std::nullopt;
  return readers.words.Text(id);
}

}  // namespace

// n runs over all groups of the lemma, and the value is taken from the group's first entry.
// GetSubForm does the same over the groups with hits.
bool WordServices::FormValue(std::u16string_view text, std::int32_t n, std::int32_t column,
                             std::u16string& out) const {
  const std::int32_t lemma = EntryOfWord(text);
  if (lemma < 0 || n < 0 || column < 0 || column >= lexicon().columns()) return false;
  const server::index::LemmaRecord l = table()->Lemma(lemma);
  if (static_cast<std::size_t>(n) >= l.forms.size()) return false;
  const auto v = columnValue(session_.index().readers(), l.forms[static_cast<std::size_t>(n)].firstEntry, column);
  if (!v) return false;
  out = *v;
  return true;
}

// The result is the limit for n in NthFormWithHits, GetSubForm and GetFormWithCount: a count of 3
// makes 0, 1 and 2 valid, as long as subcorpus and filters stay as they are.
std::int32_t WordServices::CountFormsWithHits(std::u16string_view word) {
  const std::int32_t lemma = EntryOfWord(word);
  if (lemma < 0) return 0;
  const std::int32_t groups = static_cast<std::int32_t>(table()->Lemma(lemma).forms.size());
  std::int32_t n = 0;
  for (std::int32_t g = 0; g < groups; ++g) n += groupHasHit(lemma, g) ? 1 : 0;
  return n;
}

std::int32_t WordServices::NthFormWithHits(std::u16string_view word, std::int32_t n) {
  return nthGroupWithHits(EntryOfWord(word), n);
}

bool WordServices::GetSubForm(std::u16string_view word, std::int32_t n, std::int32_t column,
                              std::u16string& out) {
  const std::int32_t lemma = EntryOfWord(word);
  // An unknown word passes through as lemma -1 and comes back as group -1, so the table is not
  // touched before the test that follows.
  const std::int32_t g = nthGroupWithHits(lemma, n);
  if (g < 0 || column < 0 || column >= lexicon().columns()) return false;
  const auto v = columnValue(session_.index().readers(),
                             table()->Lemma(lemma).forms[static_cast<std::size_t>(g)].firstEntry, column);
  if (!v) return false;
  out = *v;
  return true;
}

bool WordServices::GetFormWithCount(std::u16string_view word, std::int32_t n, std::u16string& out,
                                    std::int64_t& count) {
  const std::int32_t lemma = EntryOfWord(word);
  const std::int32_t g = nthGroupWithHits(lemma, n);
  if (g < 0) return false;
  out = formText(table()->Lemma(lemma).forms[static_cast<std::size_t>(g)].firstEntry);
  // Counted in the subcorpus and under the filters, unlike the stored frequency that FormOf
  // reports.
  count = groupHits(lemma, g);
  return true;
}

// Collects the distinct values of a column over the word's entries, in the order they are first
// met, and stops at max. The word is looked up as given, without the PrepareKey step that
// MakeWordStream takes.
std::vector<std::u16string> WordServices::PosValues(std::u16string_view word, std::int32_t column,
                                                    std::size_t max) const {
  std::vector<std::u16string> out;
  const auto& readers = session_.index().readers();
  const std::int32_t id = readers.words.Lookup(word);
  if (id < 0 || column < 0 || column >= lexicon().columns()) return out;
  // Entries with the same key stand together in the dictionary, so the scan starts at the first of
  // them and ends at the first entry with another key. The other scans from FirstEntry in these
  // methods rest on the same order.
  for (std::int32_t n = readers.words.FirstEntry(id); n >= 0 && n < readers.dictionary.Count() && out.size() < max; ++n) {
    const DictEntry e = readers.dictionary.Entry(n);
    if (e.key != id) break;
    if (e.kind != kEntryWord || !PassesAddkeyFilters(n)) continue;
    const auto v = columnValue(readers, n, column);
    if (v && std::find(out.begin(), out.end(), *v) == out.end()) out.emplace_back(*v);
  }
  return out;
}

// -------------------------------------------------------- frequency table

std::int64_t WordServices::MakeFrequencyTable(std::int32_t count, std::int32_t lowest,
                                              std::int32_t highest, std::u16string_view pattern) {
  // The old rows go first, so a call that fails leaves an empty table. Pointers handed out by
  // FrequencyEntry are invalid from here on.
  frequencyTable_.clear();
  if (count == -1) count = kUnlimited;
  if (highest == -1) highest = kUnlimited;
  if (lowest == -1) lowest = 0;
  WordPattern p;
  const auto* t = table();
  if (t == nullptr || !p.Compile(pattern, false)) return 0;
  const auto& words = session_.index().readers().words;
  // The chain from Head is expected to run from the highest frequency down. With highest 60 and
  // lowest 10, the frequencies 90, 50, 20 and 5 give a skip, two rows and a stop. The limit counts
  // accepted rows, not lemmas visited.
  for (std::int32_t i = t->Head(); i >= 0 && static_cast<std::int64_t>(frequencyTable_.size()) < count;
       i = t->Next(i)) {
    const server::index::LemmaRecord l = t->Lemma(i);
    if (l.frequency > highest) continue;
    // Everything further down the chain is no more frequent than this lemma, so the walk can end;
    // a lemma above the upper bound just gets skipped.
    if (l.frequency < lowest) break;
    const std::u16string_view text = l.columns.empty() ? std::u16string_view() : words.Text(l.columns[0]);
    if (!p.Matches(text)) {
      // A false result may mean that the matcher gave up rather than that the text differs. The
      // table is then emptied, so that a partial list is not taken for the answer.
      if (p.failed()) {
        frequencyTable_.clear();
        return 0;
      }
      continue;
    }
    frequencyTable_.push_back({std::u16string(text), l.frequency, static_cast<std::int32_t>(l.forms.size())});
    // An abort keeps the rows gathered so far, and the returned number counts them.
    if (session_.PollAbort() != 0) break;
  }
  return static_cast<std::int64_t>(frequencyTable_.size());
}

// The pointer is valid until the next MakeFrequencyTable; null marks the end for callers that step
// through the rows.
const FrequencyRow* WordServices::FrequencyEntry(std::int64_t i) const {
  if (i < 0 || i >= static_cast<std::int64_t>(frequencyTable_.size())) return nullptr;
  return &frequencyTable_[static_cast<std::size_t>(i)];
}

// ---------------------------------------------------------- additional keys

int WordServices::findAddkey(std::u16string_view name) const {
  // The name must match exactly. The index returned serves the lexicon's key list, filters_ and
  // AddkeyValueFrequency alike.
  const auto& keys = lexicon().addkeys();
  for (std::size_t k = 0; k < keys.size(); ++k)
    if (keys[k].wide == name) return static_cast<int>(k);
  return -1;
}

// A filter holds the word numbers of the values switched off, so an empty filter hides nothing.
bool WordServices::AnyAddkeyFilter() const {
  return std::any_of(filters_.begin(), filters_.end(), [](const auto& f) { return !f.empty(); });
}

// An entry is hidden as soon as one key's filter holds its value. With value 17 switched off for a
// key in column 2, an entry with 17 there fails, while one with 18, or with just two values,
// passes.
bool WordServices::PassesAddkeyFilters(std::int32_t entry) const {
  if (!AnyAddkeyFilter()) return true;
  const auto& dictionary = session_.index().readers().dictionary;
  const DictEntry e = dictionary.Entry(entry);
  // The filters concern word entries; labels, attribute values, codes and boundaries pass whatever
  // is switched off.
  if (e.kind != kEntryWord) return true;
  const auto values = dictionary.Values(entry);
  const auto& keys = lexicon().addkeys();
  for (std::size_t k = 0; k < filters_.size(); ++k) {
    if (filters_[k].empty()) continue;
    const std::int32_t c = keys[k].column;
    if (c >= e.valueCount || static_cast<std::size_t>(c) >= values.size()) continue;
    const std::int32_t v = values[static_cast<std::size_t>(c)];
    if (std::find(filters_[k].begin(), filters_[k].end(), v) != filters_[k].end()) return false;
  }
  return true;
}

// Returns 0 for a value that is switched off and 1 for one that is not. An unknown key or value
// also gives 1, with frequency 0.
int WordServices::AddkeyStatus(std::u16string_view key, std::u16string_view value,
                               std::int64_t& frequency) const {
  frequency = 0;
  const int k = findAddkey(key);
  const std::int32_t id = session_.index().readers().words.Lookup(value);
  if (k < 0 || id < 0) return 1;
  frequency = lexicon().AddkeyValueFrequency(k, id);
  const auto& f = filters_[static_cast<std::size_t>(k)];
  return std::find(f.begin(), f.end(), id) != f.end() ? 0 : 1;
}

void WordServices::AddToFilter(std::u16string_view key, std::u16string_view value) {
  const int k = findAddkey(key);
  if (k < 0) return;
  // A value the index does not hold is on no entry: switching it off
  // changes nothing (and must not hide the entries without a value).
  const std::int32_t id = session_.index().readers().words.Lookup(value);
  auto& f = filters_[static_cast<std::size_t>(k)];
  // Each value goes in once, so repeated calls do not lengthen the list that PassesAddkeyFilters
  // searches for every entry.
  if (id >= 0 && std::find(f.begin(), f.end(), id) == f.end()) f.push_back(id);
}

void WordServices::ClearFilter(std::u16string_view key) {
  const int k = findAddkey(key);
  if (k >= 0) filters_[static_cast<std::size_t>(k)].clear();
}

// Lists the values of an attribute, with their frequencies, by following the dictionary's chain
// for that type. The rows stay until the next call, which also invalidates pointers from
// LookupAddkeyEntry.
std::int64_t WordServices::LookupAddkey(std::u16string_view element, std::u16string_view attribute) {
  addkeyEntries_.clear();
  const auto& readers = session_.index().readers();
  const auto& words = readers.words;
  const std::int32_t attributeId = words.Lookup(attribute);
  const std::int32_t elementId = words.Lookup(element);
  std::int32_t n = readers.types.FirstOfType(attribute, element);
  // The chain of one type visits each entry once, in dictionary order; the
  // bound keeps a damaged chain from looping.
  for (std::int64_t steps = 0; n >= 0 && n < readers.dictionary.Count() && steps <= readers.dictionary.Count();
       ++steps) {
    const DictEntry e = readers.dictionary.Entry(n);
    const bool kindOk = e.kind == kEntryAttributeValue || e.kind == kEntryElementAttributeValue ||
                        e.kind == kEntryCountedValue;
    // The attribute must match for all three kinds. The element is compared just for the kind that
    // stores one in qualifier4; for the other two it plays no part.
    if (kindOk && e.qualifier2 == attributeId &&
        (e.kind != kEntryElementAttributeValue || e.qualifier4 == elementId) && PassesAddkeyFilters(n))
      addkeyEntries_.push_back({e.key, e.frequency});
    // The chain has to lead to higher entry numbers, so a link to the same or an earlier entry
    // ends the walk: after 12 and 30, a link back to 12 stops it.
    if (e.chain <= n) break;
    n = e.chain;
  }
  return static_cast<std::int64_t>(addkeyEntries_.size());
}

const AddkeyEntry* WordServices::LookupAddkeyEntry(std::int64_t i) const {
  if (i < 0 || i >= static_cast<std::int64_t>(addkeyEntries_.size())) return nullptr;
  return &addkeyEntries_[static_cast<std::size_t>(i)];
}

// Names are cut to 100 units; a column that belongs to no additional key gives an empty name.
std::u16string WordServices::AddkeyName(std::int32_t column) const {
  for (const AddkeyInfo& k : lexicon().addkeys())
    if (k.column == column) return k.wide.substr(0, std::min(k.wide.size(), kAddkeyNameUnits));
  return {};
}

// ------------------------------------------------------ labels, collocates

bool WordServices::FindLabelRun(std::u16string_view name, std::int32_t& first,
                                std::int32_t& count) const {
  // The run is that of the label's attribute-occurrence entry in the corpus namespace: occurrence
  // records first to first + count - 1. The outputs are not set when the label is missing.
  const LegacyIndex& index = session_.index();
  const std::int32_t n = index.FindEntry(name, kEntryAttributeOccurrence, platform::kCorpusNamespace);
  if (n < 0 || !PassesAddkeyFilters(n)) return false;
  const DictEntry e = index.readers().dictionary.Entry(n);
  first = e.first;
  count = e.frequency;
  return true;
}

std::optional<std::u16string> WordServices::CollocateOf(std::int64_t token, std::int32_t column,
                                                        bool& excluded) {
  // Looks up which dictionary entry stands at a token and returns its text in the wanted column.
  // Since excluded is set to true at a boundary and not reset otherwise, the caller must clear it
  // before the call.
  const LegacyIndex& index = session_.index();
  const auto& readers = index.readers();
  const std::int32_t b = readers.threads.File().RecordsPerBlock();
  if (token < 0 || token >= readers.threads.Count() || b <= 0) return std::nullopt;
  // Tokens are stored in blocks of b. With b = 1000, token 2050 is in page 2 at place 50.
  const std::int64_t page = token / b;
  // Neighbouring tokens mostly share a page, so the last one read is kept and a new read is needed
  // just when the page changes.
  if (page != threadPageNumber_) {
    threadPage_.resize(static_cast<std::size_t>(b) * kThreadEntrySize);
    std::size_t bytes = 0;
    std::string why;
    // Marked as empty before the read. Should the read fail and throw, the half-filled buffer is
    // not taken for the old page at the next call.
    threadPageNumber_ = -1;
    if (!index.ReadThreadPage(static_cast<std::int32_t>(page), threadPage_, bytes, why)) readFailed(why);
    threadPageNumber_ = page;
  }
  const std::int32_t entry = indexer::getI32(
      threadPage_.data() + static_cast<std::size_t>(token % b) * kThreadEntrySize, readers.words.Order());
  const DictEntry e = readers.dictionary.Entry(entry);
  // A boundary is reported through excluded, which lets the caller tell it from a token that
  // merely has no value.
  if (e.kind == kEntryBoundary) {
    excluded = true;
    return std::nullopt;
  }
  if (e.kind != kEntryWord) return std::nullopt;
  // Column 0 asks for the selected lemma scheme; any other number is a word-list column counted
  // from 1, so 3 reads column 2. A scheme whose own column is negative uses the entry's key as the
  // lemma.
  if (column == 0) {
    const std::int32_t c = lexicon().schemes()[static_cast<std::size_t>(scheme_)].column;
    if (c < 0) return std::u16string(readers.words.Text(e.key));
    const auto v = columnValue(readers, entry, c);
    return v ? std::optional<std::u16string>(std::u16string(*v)) : std::nullopt;
  }
  const auto v = columnValue(readers, entry, column - 1);
  if (!v) return std::nullopt;
  // A value equal to the key's gloss is treated as no value, so it does not turn up as a
  // collocate.
  for (const AddkeyInfo& k : lexicon().addkeys())
    if (k.column == column - 1 && k.gloss >= 0 && readers.words.Text(k.gloss) == *v) return std::nullopt;
  return std::u16string(*v);
}

// ------------------------------------------------------------ stream nodes

StreamNode* WordServices::newNode(StreamKind kind) {
  // Null when the pool gives no node. Callers must then release the nodes they have already made.
  StreamNode* n = session_.pool().NewStream();
  if (n != nullptr) n->kind = kind;
  return n;
}

bool WordServices::addChild(StreamNode* parent, StreamNode* child) {
  // On false the child has not been attached and remains the caller's to free.
  if (parent->childCount >= static_cast<std::int32_t>(kMaxChildren)) return false;
  parent->children[static_cast<std::size_t>(parent->childCount++)] = child;
  return true;
}

StreamNode* WordServices::TypeStream(std::int32_t entry) {
  // Entries out of range or hidden by a filter have no stream, so the Make methods that end here
  // need no range test of their own.
  if (entry < 0 || entry >= session_.index().readers().dictionary.Count() || !PassesAddkeyFilters(entry))
    return nullptr;
  return MakeEntryNode(session_.walker().context(), session_.pool(), entry);
}

StreamNode* WordServices::anyOf(const std::vector<std::int32_t>& entries, std::u16string_view given) {
  // No entries give null, and a single entry gives its plain node without an or around it.
  // MakeWordStream tells the two results apart by the node's kind.
  if (entries.empty()) return nullptr;
  if (entries.size() == 1) return TypeStream(entries.front());
  StreamPool& pool = session_.pool();
  // More entries than one node may hold children go in nested or nodes.
  std::vector<StreamNode*> nodes;
  for (std::int32_t e : entries) {
    StreamNode* n = TypeStream(e);
    if (n == nullptr) {
      // If one entry has no node, the nodes made so far are freed and the whole stream is given
      // up, rather than returning one that misses hits.
      for (StreamNode* made : nodes) pool.FreeStreamTree(made);
      return nullptr;
    }
    nodes.push_back(n);
  }
  // Each round groups the nodes by kMaxChildren until one is left. If that limit were 4, 10
  // entries would become ors of 4, 4 and 2, and a second round would join these three under one
  // root.
  while (nodes.size() > 1) {
    std::vector<StreamNode*> level;
    for (std::size_t i = 0; i < nodes.size(); i += kMaxChildren) {
      const std::size_t end = std::min(nodes.size(), i + kMaxChildren);
      // A lone node at the end moves up as it is, since an or with one child would add nothing.
      if (end - i == 1) {
        level.push_back(nodes[i]);
        continue;
      }
      StreamNode* o = newNode(kStreamOr);
      if (o == nullptr) {
        // The nodes before i already hang under the ors in level. Freeing the nodes from i on and
        // then the trees in level thus reaches each node once.
        for (std::size_t j = i; j < nodes.size(); ++j) pool.FreeStreamTree(nodes[j]);
        for (StreamNode* made : level) pool.FreeStreamTree(made);
        return nullptr;
      }
      o->hit.wordLength = 1;
      o->given = std::u16string(given.substr(0, std::min(given.size(), kMaxStreamText)));
      // The block holds at most kMaxChildren nodes and the or is new, so attaching them cannot
      // fail.
      for (std::size_t j = i; j < end; ++j) (void)addChild(o, nodes[j]);
      level.push_back(o);
    }
    nodes.swap(level);
  }
  return nodes.front();
}

StreamNode* WordServices::ValueStream(std::u16string_view element, std::u16string_view name,
                                      std::u16string_view word, std::int32_t kind) {
  const auto& readers = session_.index().readers();
  const std::int32_t key = readers.words.Lookup(word);
  const std::int32_t elementId = readers.words.Lookup(element);
  const std::int32_t nameId = readers.words.Lookup(name);
  // A string that is not in the word list is on no entry, so the search can end before the
  // dictionary is read.
  if (key < 0 || elementId < 0 || nameId < 0) return nullptr;
  for (std::int32_t n = readers.words.FirstEntry(key); n >= 0 && n < readers.dictionary.Count(); ++n) {
    const DictEntry e = readers.dictionary.Entry(n);
    if (e.key != key) break;
    // Key, kind, element and attribute must all agree; the first such entry is taken.
    if (e.kind == kind && e.qualifier4 == elementId && e.qualifier2 == nameId && PassesAddkeyFilters(n))
      return TypeStream(n);
  }
  return nullptr;
}

StreamNode* WordServices::VariableStream(std::u16string_view element, std::u16string_view name,
                                         std::u16string_view number, std::int32_t kind) {
  // The variable's number comes as text and must be a whole number from 0 to kVariables - 1.
  const std::string digits = platform::utf16ToUtf8(number);
  std::int32_t v = -1;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
  // The test on end refuses trailing characters: "7x" parses as 7 but stops before the x. Empty
  // text fails through ec, and "-1" through the range test.
  if (ec != std::errc() || end != digits.data() + digits.size() || v < 0 ||
      v >= static_cast<std::int32_t>(kVariables))
    return nullptr;
  // The child is made first, so a failure to get the variable node leaves just this one to free.
  // The attribute's name also serves as the word looked up.
  StreamNode* c = ValueStream(element, name, name, kind);
  if (c == nullptr) return nullptr;
  StreamNode* n = newNode(kStreamVariable);
  if (n == nullptr) {
    session_.pool().FreeStream(c);
    return nullptr;
  }
  n->variable = v;
  (void)addChild(n, c);
  return n;
}

StreamNode* WordServices::MakeWordStream(std::u16string_view word, bool caseSensitive) {
  const auto& readers = session_.index().readers();
  // The prepared key finds the word's entries; the normalised text is compared with their forms
  // when case matters.
  const std::u16string key = PrepareKey(word);
  const std::u16string given = NormaliseText(word);
  const std::int32_t id = readers.words.Lookup(key);
  if (id < 0) return nullptr;
  const std::int32_t form = caseSensitive ? readers.words.Lookup(given) : -1;
  // A spelling that is not in the word list cannot be the form of an entry, so a case-sensitive
  // search ends here.
  if (caseSensitive && form < 0) return nullptr;
  std::vector<std::int32_t> entries;
  for (std::int32_t n = readers.words.FirstEntry(id); n >= 0 && n < readers.dictionary.Count(); ++n) {
    const DictEntry e = readers.dictionary.Entry(n);
    if (e.key != id) break;
    if (e.kind != kEntryWord || (caseSensitive && e.form != form) || !PassesAddkeyFilters(n)) continue;
    entries.push_back(n);
  }
  StreamNode* node = anyOf(entries, given);
  // A single entry's node gets the key and the word as typed, both cut to kMaxStreamText. An or
  // node already has its text from anyOf.
  if (node != nullptr && node->kind == kStreamEntry) {
    node->key = key.substr(0, std::min(key.size(), kMaxStreamText));
    node->given = std::u16string(word.substr(0, std::min(word.size(), kMaxStreamText)));
  }
  return node;
}

// Takes the entries first to first + count - 1 that pass the filters. A count of 0 or less gives a
// null stream.
StreamNode* WordServices::MakeEntryGroupStream(std::int32_t first, std::int32_t count) {
  std::vector<std::int32_t> entries;
  for (std::int32_t k = 0; k < count; ++k)
    if (PassesAddkeyFilters(first + k)) entries.push_back(first + k);
  return anyOf(entries, {});
}

StreamNode* WordServices::MakeLemmaStream(std::u16string_view text) {
  const std::int32_t lemma = EntryOfWord(text);
  if (lemma < 0) return nullptr;
  std::vector<std::int32_t> entries;
  const server::index::LemmaRecord l = table()->Lemma(lemma);
  for (std::size_t g = 0; g < l.forms.size(); ++g) {
    // groupEntries has applied the filters, so hidden entries do not reach anyOf, where one of
    // them would void the whole stream.
    const std::vector<std::int32_t> group = groupEntries(lemma, static_cast<std::int32_t>(g));
    entries.insert(entries.end(), group.begin(), group.end());
  }
  // The groups' entries in one or (an or of ors gives the same hits).
  return anyOf(entries, text);
}

StreamNode* WordServices::MakeFormStream(std::u16string_view text, std::int32_t n) {
  const std::int32_t lemma = EntryOfWord(text);
  if (lemma < 0 || n < 0) return nullptr;
  // An n beyond the last group yields an empty list, and so a null stream.
  return anyOf(groupEntries(lemma, n), text);
}

StreamNode* WordServices::MakeCodeStream(std::u16string_view code, std::u16string_view key) {
  const auto& readers = session_.index().readers();
  const std::int32_t codeId = readers.words.Lookup(code);
  const std::int32_t keyId = readers.words.Lookup(key);
  if (codeId < 0 || keyId < 0) return nullptr;
  for (std::int32_t n = readers.words.FirstEntry(codeId); n >= 0 && n < readers.dictionary.Count(); ++n) {
    const DictEntry e = readers.dictionary.Entry(n);
    if (e.key != codeId) break;
    // The code is the entry's key and the name it belongs to is in qualifier2, so a code used
    // under several names is told apart here.
    if (e.kind == kEntryCode && e.qualifier2 == keyId) return TypeStream(n);
  }
  return nullptr;
}

StreamNode* WordServices::MakeWordCodeStream(std::u16string_view word, std::u16string_view code,
                                             std::string_view scheme) {
  const auto& readers = session_.index().readers();
  const std::int32_t id = readers.words.Lookup(word);
  // The key names a lemma scheme; an additional key of that name is none.
  const int s = lexicon().FindScheme(scheme);
  // A scheme without a column of its own has a negative number here, just like an unknown scheme,
  // and gives a null stream.
  const std::int32_t column = s >= 0 ? lexicon().schemes()[static_cast<std::size_t>(s)].column : -1;
  const std::int32_t codeId = readers.words.Lookup(code);
  if (id < 0 || column < 0 || codeId < 0) return nullptr;
  std::vector<std::int32_t> entries;
  for (std::int32_t n = readers.words.FirstEntry(id); n >= 0 && n < readers.dictionary.Count(); ++n) {
    const DictEntry e = readers.dictionary.Entry(n);
    if (e.key != id) break;
    if (e.kind != kEntryWord || column >= e.valueCount || !PassesAddkeyFilters(n)) continue;
    const auto values = readers.dictionary.Values(n);
    // Word numbers are compared rather than texts, which is why the code is looked up once before
    // the loop.
    if (static_cast<std::size_t>(column) < values.size() && values[static_cast<std::size_t>(column)] == codeId)
      entries.push_back(n);
  }
  return anyOf(entries, word);
}

// --------------------------------------------------------- pattern to hits

std::int64_t WordServices::writeEntryHits(const std::vector<std::int32_t>& entries,
                                          const std::filesystem::path& path) {
  // A pattern such as ".*" reads, sorts and writes every token of the
  // corpus before the evaluation's own steps begin: the host is asked
  // every few thousand records, and once per entry.
  constexpr std::uint32_t kPollEvery = 4096;
  // One counter serves reading, sorting and writing, so the host is asked at the same pace
  // whichever step is running.
  std::uint32_t sincePoll = 0;
  auto aborted = [&] {
    if (++sincePoll < kPollEvery) return false;
    sincePoll = 0;
    return session_.PollAbort() != 0;
  };
  const LegacyIndex& index = session_.index();
  const auto& dictionary = index.readers().dictionary;
  std::vector<LocationRecord> records;
  for (std::int32_t n : entries) {
    // This covers entries with few or no records, which would hardly move the counter.
    if (session_.PollAbort() != 0) return kAborted;
    const DictEntry e = dictionary.Entry(n);
    for (std::int32_t i = 0; i < e.frequency; ++i) {
      LocationRecord r;
      std::string why;
      // Entry e owns the records e.first to e.first + e.frequency - 1. They are widened to 64 bits
      // before the addition, so the sum cannot overflow.
      if (!index.ReadLocationRecord(static_cast<std::int64_t>(e.first) + i, r, why)) readFailed(why);
      records.push_back(r);
      if (aborted()) return kAborted;
    }
  }
  // In the order of the text tree, by words (stable: equal places keep the
  // order of their entries). An abort leaves the sort by an exception of
  // its own (the records are dropped then).
  struct SortAborted {};
  const ThreadTree& tree = index.threads();
  try {
    std::stable_sort(records.begin(), records.end(), [&](const LocationRecord& a, const LocationRecord& b) {
      if (aborted()) throw SortAborted{};
      const int byWord = tree.compareWords(a.thread, a.item, b.thread, b.item);
      // Records at the same word are put in order by their byte offset. Equal places are kept, so
      // an entry listed twice would be written twice.
      return byWord != 0 ? byWord < 0 : tree.compareOffsets(a.thread, a.position, b.thread, b.position) < 0;
    });
  } catch (const SortAborted&) {
    return kAborted;
  }
  platform::OutputFile out;
  // Failures to open, write or close the file give -1, and an abort gives kAborted.
  if (!out.open(path)) return -1;
  for (const LocationRecord& r : records) {
    unsigned char bytes[kHitRecordSize];
    // The token after the hit, for the collocation tables of a solution
    // made from these hits.
    encodeHitRecord({r.thread, r.item, r.position, r.extent, 0, 1, 0, r.token + 1}, bytes);
    if (!out.write(bytes, sizeof bytes)) return -1;
    if (aborted()) return kAborted;
  }
  // The number of records is returned after the close has succeeded; until then the file must not
  // be taken as complete.
  if (!out.close()) return -1;
  return static_cast<std::int64_t>(records.size());
}

std::int64_t WordServices::PatternToHits(std::u16string_view pattern, std::u16string_view key,
                                         const std::filesystem::path& path, bool caseSensitive) {
  WordPattern p;
  if (!p.Compile(pattern, caseSensitive)) return -1;
  std::int32_t first = 0, last = -1;
  std::vector<std::int32_t> entries;
  const auto* t = table();
  const auto& readers = session_.index().readers();
  // The key narrows the lemmas to those with this prefix, so the pattern is not tried on the whole
  // table. When none has it, the entry list stays empty and writeEntryHits still creates a file,
  // with 0 records.
  if (t != nullptr && FindPrefixRange(PrepareKey(key), first, last)) {
    for (std::int32_t i = first; i <= last; ++i) {
      if (session_.PollAbort() != 0) return kAborted;
      // Matching is done on the form of each word entry, not on the lemma, so one lemma may
      // contribute just some of its entries.
      for (const indexer::LemmaForm& f : t->Lemma(i).forms)
        for (std::int32_t n = f.firstEntry; n < f.firstEntry + f.entryCount; ++n) {
          const DictEntry e = readers.dictionary.Entry(n);
          if (e.kind == kEntryWord && p.Matches(readers.words.Text(e.form))) entries.push_back(n);
          // A matcher that gives up makes the whole call fail with -1 before any file is opened.
          if (p.failed()) return -1;
        }
    }
  }
  return writeEntryHits(entries, path);
}

std::int64_t WordServices::AllWordsToHits(const std::filesystem::path& path) {
  const auto& dictionary = session_.index().readers().dictionary;
  std::vector<std::int32_t> entries;
  // Walks the whole dictionary, since words may stand among entries of other kinds.
  for (std::int32_t n = 0; n < dictionary.Count(); ++n)
    if (dictionary.Entry(n).kind == kEntryWord && PassesAddkeyFilters(n)) entries.push_back(n);
  return writeEntryHits(entries, path);
}

std::int64_t WordServices::AddkeyPatternToHits(std::u16string_view pattern,
                                               const std::filesystem::path& path,
                                               std::u16string_view key, std::u16string_view value,
                                               bool exact, bool caseSensitive) {
  WordPattern p;
  // In an exact search the pattern is plain text and p stays uncompiled, which is why p is used
  // further down just when exact is false.
  if (!exact && !p.Compile(pattern, caseSensitive)) return -1;
  const auto& readers = session_.index().readers();
  const std::int32_t keyId = readers.words.Lookup(key);
  const std::int32_t valueId = readers.words.Lookup(value);
  std::vector<std::int32_t> entries;
  // As in LookupAddkey, the first argument names the attribute and the second the element, so key
  // holds the attribute's name and value the element's.
  std::int32_t n = readers.types.FirstOfType(key, value);
  for (std::int64_t steps = 0; n >= 0 && n < readers.dictionary.Count() && steps <= readers.dictionary.Count();
       ++steps) {
    if (session_.PollAbort() != 0) return kAborted;
    const DictEntry e = readers.dictionary.Entry(n);
    const bool kindOk = e.kind == kEntryAttributeValue || e.kind == kEntryElementAttributeValue ||
                        e.kind == kEntryCountedValue;
    if (kindOk && e.qualifier2 == keyId && (e.kind != kEntryElementAttributeValue || e.qualifier4 == valueId) &&
        PassesAddkeyFilters(n)) {
      const std::u16string_view text = readers.words.Text(e.key);
      // Exact compares the entry's text unit by unit, so caseSensitive has no effect there.
      if (exact ? text == pattern : p.Matches(text)) entries.push_back(n);
      if (!exact && p.failed()) return -1;
    }
    if (e.chain <= n) break;
    n = e.chain;
  }
  return writeEntryHits(entries, path);
}

}  // namespace vostel
