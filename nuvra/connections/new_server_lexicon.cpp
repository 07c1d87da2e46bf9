// nuvra/connections/new_server_lexicon.cpp
//
// CNewServer's word lists, forms, attribute and add-key values, lemma
// schemes, collocation, partitions, classes, regions and add-key filters.
#include <algorithm>
#include <limits>

#include "nuvra/connections/client_ui.h"
#include "nuvra/connections/corpus_facts.h"
#include "nuvra/connections/new_server.h"
#include "nuvra/res/string_table.h"
#include "platform/format.h"

namespace api = NUVRO_NAMESPACE;
using connections::Narrow;
using connections::Widen;

namespace {

// Whether a unit is white space to the pattern compiler's free spacing.
bool IsSpace(char16_t c) {
  // Lists only the spaces from 0x80 up. A plain blank or tab gives false here, which is enough for
  // Literal, since it escapes ASCII characters other than letters and digits without asking this
  // function.
  return c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 ||
         c == 0x202F || c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

bool IsAsciiAlnum(char16_t c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

// A text as a pattern that matches exactly it: every ASCII character but
// letters and digits, and every white space, as a hexadecimal escape
// (free spacing would drop a blank, and "#" would begin a comment).
std::u16string Literal(const std::u16string& text) {
  // "Dr." becomes Dr\x{2E} and "a b" becomes a\x{20}b. The loop runs over UTF-16 units; both
  // halves of a surrogate pair are above 0x80 and no space, so they pass through unchanged and the
  // pair stays whole.
  std::u16string out;
  for (char16_t c : text) {
    if (IsAsciiAlnum(c) || (c >= 0x80 && !IsSpace(c)))
      out += c;
    else
      out += platform::format(u"\\x{%X}", static_cast<unsigned>(c));
  }
  return out;
}

// Narrows a 64-bit word count by saturation: a total beyond the int range comes back as the
// largest int instead of wrapping to a negative number.
int ToInt(std::int64_t v) {
  return static_cast<int>(std::clamp<std::int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// A std::u16string must not be built from a null pointer, so strings from the API go through here
// before they are converted or copied.
const char16_t* OrEmpty(const char16_t* s) { return s != nullptr ? s : u""; }

}  // namespace

// --- word lists

std::u16string CNewServer::PrefixPattern(const std::u16string& prefix) { return Literal(prefix) + u".*"; }

// The prefix is escaped before ".*" is added, so punctuation typed by the user stays literal:
// "e.g" looks up words that begin with exactly those three characters.
int CNewServer::LookupWord(const std::u16string& prefix) { return LookupPattern(PrefixPattern(prefix)); }

// Replaces the one word list that lookups and frequency lists share. The old list and the word
// taken from it are dropped before anything can fail, so a missing server or a failed call gives 0
// and leaves no stale entries to read. The new list stays in wordList_ for the entry and form
// methods.
int CNewServer::LookupPattern(const std::u16string& pattern) {
  currentWord_.reset();
  hasFormIndex_ = false;
  wordList_.reset();
  if (!server_) return 0;
  // Kept in a local because the API receives a bare pointer into it; the same holds for the
  // pattern array.
  const std::u16string scheme = LemmaSchemeArgument();
  const char16_t* patterns[] = {pattern.c_str()};
  Guard([&] { wordList_.reset(server_->getWordList(1, patterns, scheme.c_str())); });
  int count = 0;
  if (wordList_) Guard([&] { count = wordList_->getCount(); });
  return count;
}

// Works like LookupPattern, but bounds the list by size and frequency. The filters in force at the
// time of the call shape the list. Setting another filter later does not rebuild it, so the list
// has to be made again to reflect the change.
int CNewServer::MakeFrequencyList(int maxEntries, int lowest, int highest, const std::u16string& pattern) {
  currentWord_.reset();
  hasFormIndex_ = false;
  wordList_.reset();
  if (!server_) return 0;
  const std::u16string scheme = LemmaSchemeArgument();
  const char16_t* patterns[] = {pattern.c_str()};
  Guard([&] {
    wordList_.reset(AnyFilter() ? server_->getFilteredFrequencyList(1, patterns, maxEntries, lowest, highest,
                                                                     scheme.c_str(), textFilter_.get(),
                                                                     addkeyFilter_.get())
                                : server_->getFrequencyList(1, patterns, maxEntries, lowest, highest, scheme.c_str()));
  });
  int count = 0;
  if (wordList_) Guard([&] { count = wordList_->getCount(); });
  return count;
}

// Releases the current word before the list it came from. formIndex_ may keep old numbers, but
// with hasFormIndex_ false and no current word FormAt does not use them.
void CNewServer::FreeFrequencyList() {
  currentWord_.reset();
  hasFormIndex_ = false;
  wordList_.reset();
}

// Lookups and frequency lists live in the same wordList_, so freeing either one ends both.
void CNewServer::FreeLookup() { FreeFrequencyList(); }

// The caller owns the word returned; null means that there is no list or that the list gave no
// word. It has no Guard of its own, so protection from a failing getWord is up to the caller.
std::unique_ptr<api::CNuvroIWord> CNewServer::EntryWord(int index) {
  return std::unique_ptr<api::CNuvroIWord>(wordList_ ? wordList_->getWord(index) : nullptr);
}

// Decides whether a form is visible under the filters: the add-key filter must include it, and it
// must occur at least once in the texts of the text filter. If the frequency call fails, the count
// stays 0 and the form is left out.
bool CNewServer::FormCounts(api::CNuvroIForm& form) {
  if (addkeyFilter_ && !form.included(addkeyFilter_.get())) return false;
  int frequency = 0;
  Guard([&] { frequency = textFilter_ ? form.getFilteredFrequency(textFilter_.get()) : form.getFrequency(); });
  return frequency > 0;
}

// Makes the word the current one and returns how many of its forms are visible. Under a filter it
// also records their real positions: if only forms 1 and 4 of five have hits, formIndex_ is {1, 4}
// and the result is 2. A null word returns 0 before any state is changed.
int CNewServer::CountFormsWithHits(std::unique_ptr<api::CNuvroIWord> word) {
  if (!word) return 0;
  // Read before the move, because the parameter is empty afterwards.
  const int n = word->getFormCount();
  currentWord_ = std::move(word);
  formIndex_.clear();
  hasFormIndex_ = false;
  if (!AnyFilter()) return n;
  hasFormIndex_ = true;
  for (int j = 0; j < n; ++j) {
    std::unique_ptr<api::CNuvroIForm> form(currentWord_->getForm(j));
    if (form && FormCounts(*form)) formIndex_.push_back(j);
  }
  return static_cast<int>(formIndex_.size());
}

// Takes a position among the visible forms, not the word's own numbering. With formIndex_ {1, 4},
// k = 1 fetches form 4 and k = 2 gives null. Without a filter k goes to the word unchanged and is
// not range checked here.
std::unique_ptr<api::CNuvroIForm> CNewServer::FormAt(int k) {
  if (!currentWord_) return nullptr;
  if (AnyFilter() && hasFormIndex_) {
    if (k < 0 || k >= static_cast<int>(formIndex_.size())) return nullptr;
    k = formIndex_[static_cast<std::size_t>(k)];
  }
  return std::unique_ptr<api::CNuvroIForm>(currentWord_->getForm(k));
}

// Shared core of the entry getters. Besides returning the text it makes the entry the current
// word, on which later FormAt and GetSubForm calls depend.
std::u16string CNewServer::EntryText(int index, int* frequency, int* forms, int norm, bool filtered) {
  std::unique_ptr<api::CNuvroIWord> word = EntryWord(index);
  if (!word) {
    if (forms != nullptr) *forms = 0;
    return {};
  }
  // Has to come before CountFormsWithHits, which takes the word away. The caller's frequency is
  // written only after the call has succeeded, so a failure here leaves it as it was and the text
  // is still returned.
  Guard([&] {
    const int f = filtered && AnyFilter() ? word->getFilteredFrequency(textFilter_.get(), addkeyFilter_.get())
                                          : word->getFrequency();
    if (frequency != nullptr) *frequency = f;
  });
  const int n = CountFormsWithHits(std::move(word));
  if (forms != nullptr) *forms = n;
  return OrEmpty(currentWord_->getNorm(norm));
}

// Sets the form count to 0 on failure, so that a caller looping over the forms does nothing; the
// text is then empty.
std::u16string CNewServer::GetLookupEntry(int index, int* frequency, int* forms, int norm) {
  std::u16string text;
  if (!Guard([&] { text = EntryText(index, frequency, forms, norm, false); }) && forms != nullptr) *forms = 0;
  return text;
}

// Both kinds of list are held in wordList_, so reading an entry is the same operation.
std::u16string CNewServer::GetFrequencyEntry(int index, int* frequency, int* forms, int norm) {
  return GetLookupEntry(index, frequency, forms, norm);
}

// Differs from GetLookupEntry in the frequency: when a filter is in force, it is counted under the
// text and add-key filters.
std::u16string CNewServer::GetMatchEntry(int index, int* frequency, int* forms, int norm) {
  return EntryText(index, frequency, forms, norm, true);
}

// Also selects the entry as the current word, so GetSubForm can be called for it afterwards.
int CNewServer::GetFormCount(int entry) {
  int n = 0;
  Guard([&] { n = CountFormsWithHits(EntryWord(entry)); });
  return n;
}

// Selects the entry afresh on each call, so callers may jump between entries, and the visible
// forms are worked out against the filters now in force. Under a filter this examines each form of
// the word for each call, which adds up for words with many forms.
void CNewServer::GetForm(const std::u16string&, int entry, int form, char16_t* buffer, int size, int* frequency) {
  if (!Guard([&] { CountFormsWithHits(EntryWord(entry)); })) return;
  std::unique_ptr<api::CNuvroIForm> f;
  if (!Guard([&] { f = FormAt(form); }) || !f) return;
  // Text and frequency are fetched under separate Guards, so a failure in one does not cost the
  // caller the other.
  Guard([&] { connections::CopyToBuffer(std::u16string(OrEmpty(f->getNorm())), buffer, size); });
  Guard([&] {
    const int n = textFilter_ ? f->getFilteredFrequency(textFilter_.get()) : f->getFrequency();
    if (frequency != nullptr) *frequency = n;
  });
}

// Takes no entry number into account: the form is looked up in the current word, so GetForm,
// GetFormCount or an entry getter must have selected the right entry first. The form position is
// counted among the visible forms, as in GetForm.
void CNewServer::GetSubForm(const std::u16string&, int, int form, int key, char16_t* buffer, int size) {
  const connections::CorpusFacts* facts = Facts();
  const std::u16string keyName = facts != nullptr ? Widen(facts->KeyName(key)) : std::u16string();
  std::u16string value;
  Guard([&] {
    std::unique_ptr<api::CNuvroIForm> f = FormAt(form);
    if (f) value = OrEmpty(f->getAdditionalKey(keyName.c_str()));
  });
  // Stands outside the Guard so that the buffer is written in any case, with an empty text if the
  // form or its key could not be read.
  connections::CopyToBuffer(value, buffer, size);
}

std::unique_ptr<CStringList> CNewServer::GetPosList(const std::u16string& word, int key) {
  if (!server_) return nullptr;
  // The word itself, not a pattern: "Dr." must not match "Drs".
  const std::u16string pattern = Literal(word);
  const char16_t* patterns[] = {pattern.c_str()};
  // A list local to this call, so the lookup or frequency list the user is browsing and its
  // current word stay as they are.
  std::unique_ptr<api::CNuvroIWordList> list;
  if (!Guard([&] { list.reset(server_->getWordList(1, patterns, u"")); }) || !list) return nullptr;
  const connections::CorpusFacts* facts = Facts();
  const std::u16string keyName = facts != nullptr ? Widen(facts->KeyName(key)) : std::u16string();
  // From here on the result is not null: a word without forms gives an empty list, while null is
  // kept for a missing server or a failed lookup.
  auto values = std::make_unique<CStringList>();
  Guard([&] {
    std::unique_ptr<api::CNuvroIWord> w(list->getWord(0));
    const int n = w ? w->getFormCount() : 0;
    for (int j = 0; j < n; ++j) {
      std::unique_ptr<api::CNuvroIForm> f(w->getForm(j));
      if (!f) continue;
      const std::string v = Narrow(OrEmpty(f->getAdditionalKey(keyName.c_str())));
      // Keeps each value once, in the order first met: forms tagged N, V, N give N, V. The linear
      // search is what preserves that order; a set would sort them.
      if (std::find(values->begin(), values->end(), v) == values->end()) values->push_back(v);
    }
  });
  return values;
}

// --- attribute and add-key values

int CNewServer::LookupAddkey(const std::string& element, const std::string& elementNs, const std::string& attribute,
                             const std::string& attributeNs) {
  // Finds the attribute in the grammar, opens its value list and returns the list's size. The list
  // stays in attributeValues_ for GetAddkeyEntry, and it is replaced only if the attribute was
  // found. No server, no match or a failure gives 0.
  if (!server_) return 0;
  int count = 0;
  Guard([&] {
    const api::CNuvroIGrammar* grammar = server_->getGrammar();
    if (grammar == nullptr) return;
    auto nsOf = [](const api::CNuvroIGrammar::Namespace* ns) {
      return ns != nullptr ? Narrow(OrEmpty(ns->getUrl())) : std::string();
    };
    const api::CNuvroIGrammar::Attribute* found = nullptr;
    // The element name "0" stands for no element: the attribute is then sought among the grammar's
    // global attributes, by name and namespace.
    if (element == "0") {
      for (int i = 0; i < grammar->getGlobalAttributeCount() && found == nullptr; ++i) {
        const api::CNuvroIGrammar::Attribute* a = grammar->getGlobalAttribute(i);
        if (a != nullptr && Narrow(OrEmpty(a->getName())) == attribute && nsOf(a->getNamespace()) == attributeNs)
          found = a;
      }
    } else {
      for (int i = 0; i < grammar->getElementCount(); ++i) {
        const api::CNuvroIGrammar::Element* e = grammar->getElement(i);
        if (e == nullptr || Narrow(OrEmpty(e->getName())) != element || nsOf(e->getNamespace()) != elementNs) continue;
        for (int j = 0; j < e->getAttributeCount() && found == nullptr; ++j) {
          const api::CNuvroIGrammar::Attribute* a = e->getAttribute(j);
          if (a != nullptr && Narrow(OrEmpty(a->getName())) == attribute) found = a;
        }
        // The first element that matches in name and namespace settles the search, whether or not
        // it has the attribute.
        break;
      }
    }
    if (found == nullptr) return;
    attributeValues_.reset(server_->getAttributeValueList(found));
    count = attributeValues_ ? attributeValues_->getCount() : 0;
  });
  return count;
}

// Reads from the list opened by LookupAddkey. The frequency respects the text filter but not the
// add-key filter. With no list open, or no value at the index, the outputs are left untouched.
void CNewServer::GetAddkeyEntry(int index, char* buffer, int size, int* frequency) {
  if (!attributeValues_) return;
  const bool ok = Guard([&] {
    std::unique_ptr<api::CNuvroIAttributeValue> v(attributeValues_->getAttributeValue(index));
    if (!v) return;
    connections::CopyToBuffer(Narrow(OrEmpty(v->getValue())), buffer, size);
    const int n = textFilter_ ? v->getFilteredFrequency(textFilter_.get()) : v->getFrequency();
    if (frequency != nullptr) *frequency = n;
  });
  // The value is copied before its frequency is read, so a failure in between would leave a text
  // without a count. Both are cleared to keep them consistent.
  if (!ok) {
    connections::CopyToBuffer(std::string(), buffer, size);
    if (frequency != nullptr) *frequency = 0;
  }
}

// Opens the values of a named add-key for GetAddkeyValue. They are kept apart from
// attributeValues_, so an attribute's list and an add-key's list can be open side by side.
int CNewServer::OpenAddkeyValues(const std::string& key) {
  if (!server_) return 0;
  int count = 0;
  Guard([&] {
    const api::CNuvroIGrammar* grammar = server_->getGrammar();
    const int n = grammar != nullptr ? grammar->getAddkeyCount() : 0;
    for (int i = 0; i < n; ++i) {
      const api::CNuvroIGrammar::Addkey* k = grammar->getAddkey(i);
      if (k == nullptr || Narrow(OrEmpty(k->getName())) != key) continue;
      addkeyValues_.reset(server_->getAddkeyValueList(k));
      count = addkeyValues_ ? addkeyValues_->getCount() : 0;
      return;
    }
  });
  return count;
}

// Returns the frequency as well as storing it, and 0 if there is no list or no such value. Unlike
// GetAddkeyEntry it takes no account of the text filter. The frequency is read before either
// output is written.
int CNewServer::GetAddkeyValue(int index, std::string* value, int* count) {
  if (!addkeyValues_) return 0;
  std::unique_ptr<api::CNuvroIAddkeyValue> v(addkeyValues_->getAddkeyValue(index));
  if (!v) return 0;
  const int n = v->getFrequency();
  if (value != nullptr) *value = Narrow(OrEmpty(v->getValue()));
  if (count != nullptr) *count = n;
  return n;
}

// --- lemma schemes

void CNewServer::SetLemmaScheme(const std::string& scheme) { lemmaScheme_ = scheme; }

std::string CNewServer::GetLemmaScheme() { return lemmaScheme_; }

void CNewServer::SelectLemmaScheme(const std::string& scheme) { SetLemmaScheme(scheme); }

// Rebuilds the list on each call, and assign discards the previous contents so that entries do not
// pile up. The reference points to a member, so the next call overwrites what a caller still
// holds. Without corpus facts the inherited list is returned.
const CStringList& CNewServer::GetLemmaSchemeNames() {
  const connections::CorpusFacts* facts = Facts();
  if (facts == nullptr) return m_lstLemmaSchemes;
  schemeNames_.assign(1, kNoLemmaScheme);
  for (const connections::LemmaSchemeFacts& s : facts->LemmaSchemes()) schemeNames_.push_back(s.name);
  return schemeNames_;
}

// Must keep the order of GetLemmaSchemeNames: position 0 is no lemmatisation and position i is
// scheme i - 1 of the facts in both lists, so callers can pair them by index.
const CStringList& CNewServer::GetLemmaSchemeDescriptions() {
  const connections::CorpusFacts* facts = Facts();
  if (facts == nullptr) return m_lstLemmaSchemeDescs;
  schemeDescriptions_.assign(1, nuvra_res::LoadResString(nuvra_res::kIdsNoLemmatisation));
  for (const connections::LemmaSchemeFacts& s : facts->LemmaSchemes()) schemeDescriptions_.push_back(s.description);
  return schemeDescriptions_;
}

CStringList CNewServer::GetLemmaSchemeColumns() {
  const connections::CorpusFacts* facts = Facts();
  // The chosen scheme's own keys are returned if the facts know it; with no scheme chosen, no
  // facts or an unknown name, the base class answers.
  if (lemmaScheme_ != kNoLemmaScheme && facts != nullptr)
    for (const connections::LemmaSchemeFacts& s : facts->LemmaSchemes())
      if (s.name == lemmaScheme_) return s.keys;
  return CServer::GetLemmaSchemeColumns();
}

// --- collocation

void CNewServer::SetCollocationOptions(int method, int byScore, double minScore, int maxCollocates, int hitThreshold) {
  // A table is cut either by score or by length. With byScore set, minScore 3.5 and maxCollocates
  // 50, the limits become 3.5 and 10000; with byScore 0 they become -1e100, which in practice
  // excludes no score, and 50. The settings take effect when the next table is made.
  collocation_.method = method;
  collocation_.maxCollocates = byScore != 0 ? 10000 : maxCollocates;
  collocation_.minScore = byScore != 0 ? minScore : -1e100;
  collocation_.maxScore = 1e100;
  collocation_.hitThreshold = hitThreshold;
}

// Here keys count from 1, because 0 and below mean the current lemma scheme: key 3 yields
// KeyName(2). GetSubForm and GetPosList pass their key to KeyName unshifted, so the two numberings
// must not be mixed.
std::u16string CNewServer::KeyArgument(int key) const {
  if (key <= 0) return LemmaSchemeArgument();
  const connections::CorpusFacts* facts = Facts();
  return facts != nullptr ? Widen(facts->KeyName(key - 1)) : std::u16string();
}

int CNewServer::MakeTable(const std::string& query, int key, const std::u16string& pattern,
                          api::CNuvroICollocationTable::_cwin window) {
  // Makes a collocation table from the query's stored solution with the limits of
  // SetCollocationOptions, and returns its size. The table is kept for GetCollocationEntry until
  // it is replaced or freed.
  SolutionRecord* record = Record(query);
  if (record != nullptr && record->solution) {
    const std::u16string keyArgument = KeyArgument(key);
    // Held as a plain pointer first, so that collocationTable_ is replaced only once the call has
    // succeeded.
    api::CNuvroICollocationTable* made = nullptr;
    if (Guard([&] {
          made = record->solution->makeCollocationTable(
              pattern.c_str(), keyArgument.c_str(), static_cast<api::CNuvroICollocationTable::cmeth>(collocation_.method),
              window, collocation_.maxCollocates, collocation_.minScore, collocation_.maxScore,
              collocation_.hitThreshold);
        }))
      collocationTable_.reset(made);
  }
  int count = 0;
  if (collocationTable_) Guard([&] { count = collocationTable_->getCount(); });
  return count;
}

int CNewServer::MakeCollocationTable(const std::string& query, int left, int right, int key,
                                     const std::u16string& pattern) {
  // The leading false selects a window of words to the left and right of the hit; the element name
  // is then left blank.
  return MakeTable(query, key, pattern, {false, left, right, u"", u""});
}

int CNewServer::MakeElementCollocationTable(const std::string& query, const std::string& element, int key,
                                            const std::u16string& pattern) {
  // The window holds a bare pointer into this string, so it has to live until MakeTable returns.
  // The leading true selects the element as the window, and left and right are set to 0.
  const std::u16string name = Widen(element);
  return MakeTable(query, key, pattern, {true, 0, 0, name.c_str(), u""});
}

void CNewServer::GetCollocationEntry(int index, char16_t* buffer, int size, int* hits, double* score, int norm) {
  if (!collocationTable_) return;
  std::unique_ptr<api::CNuvroICollocate> collocate(collocationTable_->getCollocate(index));
  if (!collocate) return;
  // Word, hits and score each have their own Guard: if the score cannot be read, the word and its
  // hits still reach the caller.
  Guard([&] {
    std::unique_ptr<api::CNuvroIWord> word(collocate->getWord());
    if (word) connections::CopyToBuffer(std::u16string(OrEmpty(word->getNorm(norm))), buffer, size);
  });
  Guard([&] {
    const int n = collocate->getHits();
    if (hits != nullptr) *hits = n;
  });
  Guard([&] {
    const double s = collocate->getScore();
    if (score != nullptr) *score = s;
  });
}

void CNewServer::FreeCollocationTable() { collocationTable_.reset(); }

bool CNewServer::GetCollocateScore(const std::string& query, int left, int right, int method,
                                   const std::u16string& collocate, int* hits, double* score) {
  // Scores a single collocate in a table of its own, so the one being browsed in collocationTable_
  // survives. The measure is the caller's, but the other limits of SetCollocationOptions still
  // apply, so true is not assured even for a word that occurs in the window.
  SolutionRecord* record = Record(query);
  if (record == nullptr || !record->solution) return false;
  // The collocate itself, not a pattern.
  const std::u16string pattern = Literal(collocate);
  const std::u16string keyArgument = KeyArgument(0);
  bool found = false;
  Guard([&] {
    std::unique_ptr<api::CNuvroICollocationTable> table(record->solution->makeCollocationTable(
        pattern.c_str(), keyArgument.c_str(), static_cast<api::CNuvroICollocationTable::cmeth>(method),
        {false, left, right, u"", u""}, collocation_.maxCollocates, collocation_.minScore, collocation_.maxScore,
        collocation_.hitThreshold));
    if (!table || table->getCount() < 1) return;
    std::unique_ptr<api::CNuvroICollocate> first(table->getCollocate(0));
    if (!first) return;
    // Both values are read before either output is written, so a false result means that hits and
    // score are unchanged.
    const int h = first->getHits();
    const double s = first->getScore();
    if (hits != nullptr) *hits = h;
    if (score != nullptr) *score = s;
    found = true;
  });
  return found;
}

int CNewServer::ThinCollocation(const std::string& source, const std::string& target, const std::u16string& scheme,
                                api::CNuvroICollocationTable::_cwin window, std::span<const std::u16string> words) {
  // Asks the source's solution for a version thinned by the collocates, stores it under the target
  // name and returns the number of hits there.
  SolutionRecord* from = Record(source);
  if (from != nullptr && from->solution) {
    // Holds pointers into the caller's strings, so the words must stay alive and unchanged until
    // thinCollocation returns.
    std::vector<const char16_t*> list;
    for (const std::u16string& w : words) list.push_back(w.c_str());
    api::CNuvroISolution* made = nullptr;
    if (Guard([&] {
          made = from->solution->thinCollocation(scheme.c_str(), window, static_cast<int>(list.size()), list.data());
        }))
      Store(target, Solution(made));
  }
  // Looked up only now, after Store, so that the count is taken from what the target name holds at
  // the end.
  SolutionRecord* to = Record(target);
  int count = 0;
  if (to != nullptr && to->solution) Guard([&] { count = to->solution->getCount(); });
  return count;
}

int CNewServer::ThinByCollocate(const std::string& source, const std::string& target, int left, int right, int key,
                                std::span<const std::u16string> words) {
  return ThinCollocation(source, target, KeyArgument(key), {false, left, right, u"", u""}, words);
}

int CNewServer::ThinByElementCollocate(const std::string& source, const std::string& target,
                                       const std::string& element, int, std::span<const std::u16string> words) {
  const std::u16string name = Widen(element);
  return ThinCollocation(source, target, Widen(lemmaScheme_), {true, 0, 0, name.c_str(), u""}, words);
}

// --- partitions and classes

void CNewServer::DefineSubcorpus(const std::string&, const std::string&) {}
// Nothing to record here or in its two neighbours: the class of each text is taken by partition
// name from the corpus facts, as SetSubcorpus does.
void CNewServer::NameSubcorpusClasses(const std::string&, const CStringList&) {}
void CNewServer::AddSubcorpusTexts(const std::string&, std::span<const int>) {}

// Restricts later counts to the texts of one class. The old filter goes first, so class 0, a
// missing server or an unknown partition leaves the whole corpus in view, though the name and
// number are remembered in each case.
void CNewServer::SetSubcorpus(const std::string& partition, int cls) {
  partitionName_ = partition;
  classNumber_ = cls;
  textFilter_.reset();
  if (cls == 0 || !server_) return;
  const connections::CorpusFacts* facts = Facts();
  connections::PartitionFacts p;
  if (facts == nullptr || !facts->FindPartition(partition, &p)) return;
  std::vector<int> flags(p.classes.size(), 0);
  // The facts number classes one lower than callers do. For cls 3 and stored classes {0, 2, 1, 2}
  // the flags are {0, 1, 0, 1}, one per text in corpus order.
  for (std::size_t t = 0; t < p.classes.size(); ++t) flags[t] = p.classes[t] + 1 == cls ? 1 : 0;
  Guard([&] {
    std::unique_ptr<api::CNuvroICorpusTextList> list(server_->getCorpusTextList());
    if (list) textFilter_.reset(list->getCorpusTextFilter(static_cast<int>(flags.size()), flags.data()));
  });
}

void CNewServer::EnumSubcorpus(const std::string& name, std::span<int> out) {
  const connections::CorpusFacts* facts = Facts();
  // Fills one code per text into the caller's span; without facts each becomes 0, so no slot is
  // left with old data.
  if (facts != nullptr)
    facts->GetTextCodes(name, static_cast<int>(out.size()), out.data());
  else
    std::fill(out.begin(), out.end(), 0);
}

int CNewServer::GetClassWordCount(const std::string& partition, int cls) {
  const connections::CorpusFacts* facts = Facts();
  if (facts == nullptr) return 0;
  // Class 0 is the whole corpus and class 1 the corpus's first two texts. In partition "all" any
  // other class is the rest: with 1000 words in total and 30 in those two texts, class 2 has 970.
  // Other partitions are counted from the facts, whose numbers are one lower.
  if (cls == 0) return ToInt(facts->GetTotalWords());
  if (cls == 1 || partition == "all") {
    // The cast makes the sum 64-bit, so adding two large texts cannot overflow before ToInt clamps
    // it.
    const std::int64_t header = static_cast<std::int64_t>(facts->GetTextWords(0)) + facts->GetTextWords(1);
    return ToInt(cls == 1 ? header : facts->GetTotalWords() - header);
  }
  return ToInt(facts->CountClassWords(partition, cls - 1));
}

// Turns stored classes into the zero-based indexes the analysis calls count into. Stored class 0
// has no index of its own and is moved to classCount, one past the last counted: with classCount
// 3, {0, 1, 2} becomes {3, 0, 1}.
std::vector<int> CNewServer::AnalysisClasses(const connections::PartitionFacts& partition) {
  std::vector<int> classes(partition.classes.size());
  for (std::size_t t = 0; t < classes.size(); ++t) {
    const int v = partition.classes[t] - 1;
    classes[t] = v < 0 ? partition.classCount : v;
  }
  return classes;
}

// Has to run before CountClassHits, which only reads the two arrays filled here and ignores the
// query and partition it is given.
void CNewServer::PrepareClassCounts(const std::string& query, const std::string& partition) {
  const connections::CorpusFacts* facts = Facts();
  connections::PartitionFacts p;
  if (facts == nullptr || !facts->FindPartition(partition, &p)) return;
  // A negative count would become a huge size in the assign calls below.
  const int k = std::max(p.classCount, 0);
  // Sized and zeroed before the solution is checked, so a query without a solution, or an analysis
  // that fails, reads as no hits.
  classHits_.assign(static_cast<std::size_t>(k), 0);
  classTexts_.assign(static_cast<std::size_t>(k), 0);
  SolutionRecord* record = Record(query);
  if (record == nullptr || !record->solution || k == 0) return;
  api::CNuvroISolution& solution = *record->solution;
  Guard([&] {
    // The first two texts are analysed separately as index 1 of a two-class partition, and their
    // result goes to slot 0, which CountClassHits reports as class 1.
    const int header[] = {1, 1};
    int hits[2] = {0, 0}, texts[2] = {0, 0};
    solution.getAnalysis(2, header, 2, hits, texts);
    classHits_[0] = hits[1];
    classTexts_[0] = texts[1];
  });
  const std::vector<int> classes = AnalysisClasses(p);
  std::vector<int> hits(static_cast<std::size_t>(k), 0), texts(static_cast<std::size_t>(k), 0);
  Guard([&] {
    solution.getAnalysis(static_cast<int>(classes.size()), classes.data(), k, hits.data(), texts.data());
    // Moves each result up by one to make room for slot 0: index 0 of the analysis lands in slot
    // 1, which callers know as class 2.
    for (int c = 1; c < k; ++c) {
      classHits_[static_cast<std::size_t>(c)] = hits[static_cast<std::size_t>(c - 1)];
      classTexts_[static_cast<std::size_t>(c)] = texts[static_cast<std::size_t>(c - 1)];
    }
  });
}

void CNewServer::CountClassHits(const std::string&, const std::string&, int cls, int* hits, int* texts) {
  const std::size_t i = static_cast<std::size_t>(cls - 1);
  // This check comes after the conversion, but i is not used before it: for cls 0 it would be a
  // huge number. Classes below 1 leave both outputs as they were.
  if (cls < 1) return;
  if (i >= classHits_.size()) {
    // A class past the partition's holds no text, so no hit: the legacy
    // server's answer too.
    if (hits != nullptr) *hits = 0;
    if (texts != nullptr) *texts = 0;
    return;
  }
  if (hits != nullptr) *hits = classHits_[i];
  if (texts != nullptr) *texts = classTexts_[i];
}

void CNewServer::CountClassContent(const std::string& query, const std::string& partition, int cls, int* content,
                                   int* texts, const std::string& scope) {
  // Class 1 is answered with zeros at once, without looking at the query or the partition.
  if (cls == 1) {
    if (content != nullptr) *content = 0;
    if (texts != nullptr) *texts = 0;
    return;
  }
  const connections::CorpusFacts* facts = Facts();
  connections::PartitionFacts p;
  SolutionRecord* record = Record(query);
  if (facts == nullptr || !facts->FindPartition(partition, &p) || record == nullptr || !record->solution) return;
  const int k = std::max(p.classCount, 0);
  // AnalysisClasses puts class 2 at index 0, so cls - 2 is the index read below and has to lie
  // within 0 to k - 1.
  if (cls < 2 || cls - 2 >= k) return;
  const std::vector<int> classes = AnalysisClasses(p);
  std::vector<int> sizes(static_cast<std::size_t>(k), 0), inTexts(static_cast<std::size_t>(k), 0);
  const std::u16string element = Widen(scope);
  Guard([&] {
    record->solution->getAnalysisScope(static_cast<int>(classes.size()), classes.data(), k, sizes.data(),
                                       inTexts.data(), element.c_str());
    if (content != nullptr) *content = sizes[static_cast<std::size_t>(cls - 2)];
    if (texts != nullptr) *texts = inTexts[static_cast<std::size_t>(cls - 2)];
  });
}

// Adds up the size of the texts in one class. If the query's record carries a region column, the
// texts' values in that column are summed instead of their full word counts. The column comes from
// the record, not from regionColumn_, so selecting another region later does not alter the result
// for this query.
int CNewServer::GetClassWordTotal(const std::string& query, const std::string& partition, int cls) {
  const connections::CorpusFacts* facts = Facts();
  connections::PartitionFacts p;
  if (facts == nullptr || !facts->FindPartition(partition, &p)) return 0;
  const SolutionRecord* record = Record(query);
  const int region = record != nullptr ? record->regionColumn : -1;
  // Summed in 64 bits and clamped only on return, since many texts together can exceed an int.
  std::int64_t total = 0;
  for (std::size_t t = 0; t < p.classes.size(); ++t) {
    if (p.classes[t] + 1 != cls) continue;
    const int text = static_cast<int>(t);
    total += region < 0 ? facts->GetTextWords(text) : facts->GetTextValue(text, region);
  }
  return ToInt(total);
}

// --- add-key filters

bool CNewServer::GetAddkeyStatus(const std::string&, const std::string&, int* status, int*) {
  // The answer is the same for any region and query: status 1 and true. The last output is not
  // written.
  if (status != nullptr) *status = 1;
  return true;
}

// Empties only the values being collected. The filter already in force stays until
// ApplyAddkeyFilter is called, which drops it when it finds no values. The usual order is clear,
// add, apply.
void CNewServer::ClearAddkeyFilter(const std::string&) {
  addkeyFilterKey_.clear();
  addkeyFilterValues_.clear();
  regionColumn_ = -1;
}

void CNewServer::AddAddkeyFilter(const std::string& key, const std::string& value) {
  // A filter covers one key. The first value added fixes it, and values for other keys are ignored
  // until ClearAddkeyFilter.
  if (!addkeyFilterKey_.empty() && addkeyFilterKey_ != key) return;
  addkeyFilterKey_ = key;
  addkeyFilterValues_.push_back(value);
}

// Turns the collected values into the filter in force. With no values, or no server, the filter is
// removed, so counts are no longer restricted by an add-key.
void CNewServer::ApplyAddkeyFilter() {
  if (addkeyFilterValues_.empty() || !server_) {
    addkeyFilter_.reset();
    return;
  }
  std::vector<std::u16string> values;
  for (const std::string& v : addkeyFilterValues_) values.push_back(Widen(v));
  // Gathered in a second pass on purpose: while values is still growing, its strings may move and
  // pointers taken earlier would dangle.
  std::vector<const char16_t*> list;
  for (const std::u16string& v : values) list.push_back(v.c_str());
  const std::u16string key = Widen(addkeyFilterKey_);
  addkeyFilter_.reset(server_->getAddkeyFilter(key.c_str(), static_cast<int>(list.size()), list.data()));
}

// Sets the filter from a region defined in the corpus facts instead of collected values, which are
// left alone. An empty name removes the filter; an unknown region keeps the present one.
void CNewServer::SelectAddkeyFilter(const std::string& region, int) {
  if (region.empty()) {
    addkeyFilter_.reset();
    return;
  }
  const connections::CorpusFacts* facts = Facts();
  connections::RegionFacts r;
  if (facts == nullptr || !facts->FindRegion(region, &r) || !server_) return;
  // Recorded only once the region is known, so a failed search does not change the column.
  regionColumn_ = r.column;
  std::vector<std::u16string> values;
  for (const std::string& v : r.values) values.push_back(Widen(v));
  // As in ApplyAddkeyFilter, the pointers are taken only after values is complete.
  std::vector<const char16_t*> list;
  for (const std::u16string& v : values) list.push_back(v.c_str());
  const std::u16string key = Widen(r.addKey);
  addkeyFilter_.reset(server_->getAddkeyFilter(key.c_str(), static_cast<int>(list.size()), list.data()));
}
