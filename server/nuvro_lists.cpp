// server/nuvro_lists.cpp
#include "server/nuvro_lists.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "index_core/index_codec.h"
#include "platform/text.h"
#include "xmlrpc/handles.h"
#include "server/nuvro_error.h"
#include "server/nuvro_server.h"
#include "server/record_io.h"
#include "server/taxonomy_values.h"
#include "server/text_selection.h"

namespace server {

using xmlrpc::formatHandle;
using xmlrpc::parseHandle;

namespace api = NUVRO_NAMESPACE;

namespace {

// Byte order handed to the getI32 calls that read records below. encodeCollocateRecord calls
// putI32 without an order, so its records read back correctly only while putI32 writes
// little-endian too.
constexpr auto kLe = indexer::ByteOrder::kLittle;

// Saturates a 64-bit count at the int range instead of wrapping: 3,000,000,000 becomes
// 2,147,483,647. The sums and store counts below stay 64-bit until they reach an int-returning
// method.
int clampInt(std::int64_t v) { return static_cast<int>(std::clamp<std::int64_t>(v, INT_MIN, INT_MAX)); }

// Accepts a null table, so the result of keyTable can be passed straight in. It has to come before
// a call to Lemma with a number taken from a handle or a record.
bool validEntry(index::CLemmaTableReader* table, std::int64_t e) { return table != nullptr && e >= 0 && e < table->Count(); }

// Also decides how the number of an attribute value is read: one that fails here is looked up as a
// taxonomy value instead.
bool validDictionaryEntry(CNuvroServer& server, std::int64_t d) {
  return d >= 0 && d < server.readers().dictionary.Count();
}

// Record i of a store file; false when there is none.
bool readRecord(CTempStore& store, CTempFile& file, int i, unsigned char* out) {
  // The order matters: the index is checked against the count, then the file is opened for
  // reading, and only then is the record read. The buffer must hold one whole record of the file's
  // size and is to be used only when this returns true.
  return i >= 0 && i < store.Count(file) && store.OpenRead(file) && store.ReadAt(file, i, out);
}

// Makes an owning copy, which members such as norm_ and text_ keep so that the pointer from
// c_str() outlasts the call.
std::u16string textOf(CNuvroServer& server, std::int32_t id) {
  return std::u16string(server.readers().words.Text(id));
}

}  // namespace

// One numbering serves words, forms, word lists, collocations and additional keys: the key number
// in CNuvroAddkeyValueList is passed here as a table number. A null result means there is no such
// table.
index::CLemmaTableReader* keyTable(CNuvroServer& server, int t) { return server.readers().LemmaTable(t); }

// ------------------------------------------------------ additional-key filter

CNuvroAddkeyFilter::CNuvroAddkeyFilter(CNuvroServer& server, std::unique_ptr<CTempFile> file)
    : server_(server), file_(std::move(file)) {}

std::unique_ptr<CNuvroAddkeyFilter> CNuvroAddkeyFilter::FromHandle(CNuvroServer& server, std::u16string_view h) {
  // The handle carries just the temp file's number; the key and its values are read from the file
  // later, by Load. A negative number is refused before it can reach Attach.
  const auto n = parseHandle<1>(h, u"ak");
  if (!n || (*n)[0] < 0) return nullptr;
  return std::make_unique<CNuvroAddkeyFilter>(server, server.tempStore().Attach((*n)[0], kAddkeyFilterRecordSize));
}

std::u16string CNuvroAddkeyFilter::Handle() const {
  server_.tempStore().Materialise(*file_);  // whoever is given the handle may read the file
  return formatHandle(u"ak", {file_->number()});
}

// Reads the file in order: the first record is the string id of the key's name, the others are ids
// of admitted values. After the name, records 9, 4, 9, −1 give the values 4 and 9. An empty file
// leaves the key at its default and the values empty.
CNuvroAddkeyFilter::Values CNuvroAddkeyFilter::Load() {
  Values v;
  RecordReader in(server_.tempStore(), *file_);
  const index::CWordListReader& words = server_.readers().words;
  if (const unsigned char* r = in.Next()) {
    const std::int32_t name = indexer::getI32(r, kLe);
    // Goes from id to text to key index, because Admits needs the key's place in an entry's value
    // array and not its name.
    if (words.IsStringId(name)) v.key = words.AddkeyIndex(words.Text(name));
  }
  while (const unsigned char* r = in.Next()) {
    const std::int32_t id = indexer::getI32(r, kLe);
    // A value the word list does not hold (−1, or a forged number) matches
    // nothing.
    if (words.IsStringId(id)) v.values.push_back(id);
  }
  // Sorting has to come first: unique drops only neighbouring duplicates, and the binary search in
  // Admits needs ascending order.
  std::sort(v.values.begin(), v.values.end());
  v.values.erase(std::unique(v.values.begin(), v.values.end()), v.values.end());
  return v;
}

// A filter without values admits nothing, as does one whose key was not found. Callers that want
// no restriction pass a null filter instead.
bool CNuvroAddkeyFilter::Values::Admits(CNuvroServer& server, std::int32_t entry) const {
  if (key < 0 || values.empty() || !validDictionaryEntry(server, entry)) return false;
  const index::CDictionaryReader& dictionary = server.readers().dictionary;
  // An entry may carry fewer values than there are keys, so the key is checked against this
  // entry's own count before it indexes the array.
  if (key >= dictionary.Entry(entry).valueCount) return false;
  const std::int32_t value = dictionary.Values(entry)[static_cast<std::size_t>(key)];
  return std::binary_search(values.begin(), values.end(), value);
}

CNuvroAddkeyFilter& ownAddkeyFilter(CNuvroServer& server, const api::CNuvroIAddkeyFilter* filter) {
  // Null and other implementations of the interface both come out of the dynamic_cast as null and
  // throw. A filter of another server throws as well, since its file number and string ids have
  // meaning only in that server's store and word list. The const_cast is there because Load is not
  // const.
  auto* own = dynamic_cast<CNuvroAddkeyFilter*>(const_cast<api::CNuvroIAddkeyFilter*>(filter));
  if (own == nullptr || &own->Server() != &server) throwNuvroError(CNuvroIError::nullKey, u"Null key accessed");
  return *own;
}

// ------------------------------------------------------------------- form

CNuvroForm::CNuvroForm(CNuvroServer& server, int table, std::int32_t entry, int index, const indexer::LemmaForm& form)
    : server_(server), record_(form), table_(table), entry_(entry), index_(index) {}

std::unique_ptr<CNuvroForm> CNuvroForm::FromHandle(CNuvroServer& server, std::u16string_view h) {
  // The three numbers are table, lemma entry and the form's place in that lemma. The form's record
  // is read from the table again, so each number is checked before it is used as an index.
  const auto n = parseHandle<3>(h, u"f");
  if (!n) return nullptr;
  index::CLemmaTableReader* table = keyTable(server, (*n)[0]);
  if (!validEntry(table, (*n)[1])) return nullptr;
  const index::LemmaRecord lemma = table->Lemma((*n)[1]);
  const int i = (*n)[2];
  if (i < 0 || static_cast<std::size_t>(i) >= lemma.forms.size()) return nullptr;
  return std::make_unique<CNuvroForm>(server, (*n)[0], (*n)[1], i, lemma.forms[static_cast<std::size_t>(i)]);
}

// Table, entry and index all refer to the index itself, so there is no temp file to materialise
// here, unlike the handles of the lists.
std::u16string CNuvroForm::Handle() const { return formatHandle(u"f", {table_, entry_, index_}); }

int CNuvroForm::getFilteredFrequency(const api::CNuvroICorpusTextFilter* filter) {
  std::optional<TextSelection> selection = selectionOf(server_, filter);
  return clampInt(FilteredFrequency(selection ? &*selection : nullptr));
}

// Without a selection the stored frequency is the answer. With one, the form's run of consecutive
// dictionary entries is counted entry by entry: firstEntry 10 and entryCount 3 add up entries 10,
// 11 and 12.
std::int64_t CNuvroForm::FilteredFrequency(TextSelection* selection) {
  if (selection == nullptr) return record_.frequency;
  const index::CDictionaryReader& dictionary = server_.readers().dictionary;
  std::int64_t sum = 0;
  // The addition is done in 64 bits so that a large firstEntry plus entryCount cannot overflow,
  // and the end is capped at the dictionary's size so that the loop asks for no entry past it.
  const std::int64_t end = std::min<std::int64_t>(static_cast<std::int64_t>(record_.firstEntry) + record_.entryCount,
                                                  dictionary.Count());
  for (std::int64_t n = std::max(record_.firstEntry, 0); n < end; ++n)
    sum += selection->Count(server_, dictionary.Entry(static_cast<std::int32_t>(n)));
  return sum;
}

// The value comes from the form's first dictionary entry. An unknown key, or a form without a
// valid entry, gives an empty string, not null. The pointer refers to key_ and holds until the
// next call.
const char16_t* CNuvroForm::getAdditionalKey(const char16_t* keyName) {
  key_.clear();
  const std::int32_t d = record_.firstEntry;
  if (!validDictionaryEntry(server_, d)) return key_.c_str();
  const index::IndexReaders& readers = server_.readers();
  const int k = readers.words.AddkeyIndex(platform::view(keyName));
  if (k >= 0 && k < readers.dictionary.Entry(d).valueCount)
    key_ = textOf(server_, readers.dictionary.Values(d)[static_cast<std::size_t>(k)]);
  return key_.c_str();
}

// Norm and text come from the same dictionary entry: its key is the norm and its form is the text.
// A form without a valid entry gives an empty string.
const char16_t* CNuvroForm::getNorm() {
  norm_.clear();
  if (validDictionaryEntry(server_, record_.firstEntry))
    norm_ = textOf(server_, server_.readers().dictionary.Entry(record_.firstEntry).key);
  return norm_.c_str();
}

const char16_t* CNuvroForm::getText() {
  text_.clear();
  if (validDictionaryEntry(server_, record_.firstEntry))
    text_ = textOf(server_, server_.readers().dictionary.Entry(record_.firstEntry).form);
  return text_.c_str();
}

bool CNuvroForm::included(const api::CNuvroIAddkeyFilter* filter) {
  // A null filter includes nothing here, whereas in CNuvroWord::getFilteredFrequency it means no
  // restriction.
  if (filter == nullptr) return false;
  // The filter file is read on each call. Code that tests many forms should load the values once
  // and call Included, as filteredFrequency does.
  return Included(ownAddkeyFilter(server_, filter).Load());
}

bool CNuvroForm::Included(const CNuvroAddkeyFilter::Values& filter) {
  // Every entry of a form has the same key values: the first speaks for all.
  return filter.Admits(server_, record_.firstEntry);
}

// ------------------------------------------------------------------- word

CNuvroWord::CNuvroWord(CNuvroServer& server, int table, std::int32_t entry, std::int32_t frequency)
    : server_(server), table_(table), entry_(entry), frequency_(frequency) {
  // A negative frequency means the caller has none at hand, so it is taken from the lemma, or set
  // to 0 when the entry is not valid. Callers that already hold a figure must pass 0 or more to
  // have it kept.
  if (frequency_ < 0) {
    index::CLemmaTableReader* t = keyTable(server_, table_);
    frequency_ = validEntry(t, entry_) ? t->Lemma(entry_).frequency : 0;
  }
}

std::unique_ptr<CNuvroWord> CNuvroWord::FromHandle(CNuvroServer& server, std::u16string_view h) {
  const auto n = parseHandle<2>(h, u"w");
  // The handle has no frequency, so a word rebuilt from it shows the lemma's own figure, even if
  // the word first came from a list that gave it another.
  if (!n || !validEntry(keyTable(server, (*n)[0]), (*n)[1])) return nullptr;
  return std::make_unique<CNuvroWord>(server, (*n)[0], (*n)[1]);
}

std::u16string CNuvroWord::Handle() const { return formatHandle(u"w", {table_, entry_}); }

// The argument picks one of the lemma's columns. A column that does not exist gives null, unlike
// CNuvroForm::getNorm, which gives an empty string. The pointer holds until the next call.
const char16_t* CNuvroWord::getNorm(int s) {
  index::CLemmaTableReader* t = keyTable(server_, table_);
  if (!validEntry(t, entry_)) return nullptr;
  const index::LemmaRecord lemma = t->Lemma(entry_);
  if (s < 0 || static_cast<std::size_t>(s) >= lemma.columns.size()) return nullptr;
  norm_ = textOf(server_, lemma.columns[static_cast<std::size_t>(s)]);
  return norm_.c_str();
}

int CNuvroWord::getFormCount() {
  index::CLemmaTableReader* t = keyTable(server_, table_);
  return validEntry(t, entry_) ? static_cast<int>(t->Lemma(entry_).forms.size()) : 0;
}

api::CNuvroIForm* CNuvroWord::getForm(int i) {
  index::CLemmaTableReader* t = keyTable(server_, table_);
  if (!validEntry(t, entry_)) return nullptr;
  const index::LemmaRecord lemma = t->Lemma(entry_);
  if (i < 0 || static_cast<std::size_t>(i) >= lemma.forms.size()) return nullptr;
  // The form gets its own copy of the record, and the word keeps no pointer to the new object.
  return new CNuvroForm(server_, table_, entry_, i, lemma.forms[static_cast<std::size_t>(i)]);
}

int CNuvroWord::getFilteredFrequency(const api::CNuvroICorpusTextFilter* textFilter,
                                     const api::CNuvroIAddkeyFilter* addkeyFilter) {
  // Both filters are resolved once, before the loop over the forms, and handed on by pointer; a
  // null pointer stands for no restriction.
  std::optional<TextSelection> selection = selectionOf(server_, textFilter);
  std::optional<CNuvroAddkeyFilter::Values> values;
  if (addkeyFilter != nullptr) values = ownAddkeyFilter(server_, addkeyFilter).Load();
  return clampInt(filteredFrequency(server_, table_, entry_, selection ? &*selection : nullptr,
                                    values ? &*values : nullptr));
}

// Adds up the forms that pass the key filter, each counted within the text selection. With form
// frequencies 5, 3 and 2, no selection and a filter that refuses the second, the result is 7.
std::int64_t filteredFrequency(CNuvroServer& server, int table, std::int32_t entry, TextSelection* selection,
                               const CNuvroAddkeyFilter::Values* filter) {
  index::CLemmaTableReader* t = keyTable(server, table);
  if (!validEntry(t, entry)) return 0;
  const index::LemmaRecord lemma = t->Lemma(entry);
  std::int64_t sum = 0;
  for (std::size_t i = 0; i < lemma.forms.size(); ++i) {
    CNuvroForm form(server, table, entry, static_cast<int>(i), lemma.forms[i]);
    if (filter != nullptr && !form.Included(*filter)) continue;
    sum += form.FilteredFrequency(selection);
  }
  return sum;
}

// -------------------------------------------------------------- word list

CNuvroWordList::CNuvroWordList(CNuvroServer& server, std::unique_ptr<CTempFile> file, int table)
    : server_(server), file_(std::move(file)), table_(table) {}

std::unique_ptr<CNuvroWordList> CNuvroWordList::FromHandle(CNuvroServer& server, std::u16string_view h) {
  const auto n = parseHandle<2>(h, u"wl");
  // The handle stores the table number plus one, so 1 means table 0 and 0 means table −1. INT_MIN
  // is refused first because subtracting one from it would overflow.
  if (!n || (*n)[0] < 0 || (*n)[1] == INT_MIN || keyTable(server, (*n)[1] - 1) == nullptr) return nullptr;
  return std::make_unique<CNuvroWordList>(server, server.tempStore().Attach((*n)[0], kWordListRecordSize),
                                          (*n)[1] - 1);
}

std::u16string CNuvroWordList::Handle() const {
  server_.tempStore().Materialise(*file_);  // whoever is given the handle may read the file
  return formatHandle(u"wl", {file_->number(), table_ + 1});
}

int CNuvroWordList::getCount() { return clampInt(server_.tempStore().Count(*file_)); }

api::CNuvroIWord* CNuvroWordList::getWord(int i) {
  unsigned char r[kWordListRecordSize];
  if (!readRecord(server_.tempStore(), *file_, i, r)) return nullptr;
  // A record starts with the lemma entry in bytes 0 to 3, followed by the frequency in bytes 4 to
  // 7. The entry is checked against the table before a word is built from it.
  const std::int32_t entry = indexer::getI32(r, kLe);
  const std::int32_t frequency = indexer::getI32(r + 4, kLe);
  if (!validEntry(keyTable(server_, table_), entry)) return nullptr;
  // The frequency is the list's own, which may differ from the lemma's. The floor of 0 matters: a
  // negative number would make the constructor fetch the lemma's frequency instead.
  return new CNuvroWord(server_, table_, entry, std::max(frequency, 0));
}

// --------------------------------------------------------- attribute values

CNuvroAttributeValue::CNuvroAttributeValue(CNuvroServer& server, std::int32_t entry, std::u16string value,
                                           std::int32_t frequency, std::u16string gloss)
    : server_(server), entry_(entry), value_(std::move(value)), frequency_(frequency), gloss_(std::move(gloss)) {}

std::unique_ptr<CNuvroAttributeValue> CNuvroAttributeValue::FromHandle(CNuvroServer& server, std::u16string_view h) {
  const auto n = parseHandle<1>(h, u"av");
  if (!n) return nullptr;
  // A value rebuilt from its handle serves getFilteredFrequency; its
  // frequency is its entry's, or its count as a taxonomy's class code.
  if (validDictionaryEntry(server, (*n)[0]))
    return std::make_unique<CNuvroAttributeValue>(server, (*n)[0], std::u16string(),
                                                  server.readers().dictionary.Entry((*n)[0]).frequency,
                                                  std::u16string());
  // Reached only for numbers that are not dictionary entries, so the dictionary wins if a number
  // could be both. The value and gloss of a rebuilt object stay empty either way.
  const std::optional<TaxonomyValues::Row> row = server.taxonomyValues().Value((*n)[0]);
  if (!row) return nullptr;
  return std::make_unique<CNuvroAttributeValue>(server, (*n)[0], std::u16string(), row->count, std::u16string());
}

std::u16string CNuvroAttributeValue::Handle() const { return formatHandle(u"av", {entry_}); }

int CNuvroAttributeValue::getFilteredFrequency(const api::CNuvroICorpusTextFilter* filter) {
  std::optional<TextSelection> selection = selectionOf(server_, filter);
  if (!selection) return frequency_;
  // The same split as in FromHandle: a number outside the dictionary is counted through its
  // taxonomy row, any other through its dictionary entry. A row that cannot be found counts 0.
  if (!validDictionaryEntry(server_, entry_)) {
    const std::optional<TaxonomyValues::Row> row = server_.taxonomyValues().Value(entry_);
    return row ? clampInt(server_.taxonomyValues().CountIn(*row, *selection)) : 0;
  }
  return clampInt(selection->Count(server_, server_.readers().dictionary.Entry(entry_)));
}

// The codebook is held by pointer and not owned, so it must outlive the list. Null means that
// values get no gloss.
CNuvroAttributeValueList::CNuvroAttributeValueList(CNuvroServer& server, std::unique_ptr<CTempFile> file,
                                                   const api::CNuvroIGrammar::Codebook* codebook)
    : server_(server), file_(std::move(file)), codebook_(codebook) {}

std::unique_ptr<CNuvroAttributeValueList> CNuvroAttributeValueList::FromHandle(
    CNuvroServer& server, std::u16string_view h, const api::CNuvroIGrammar::Codebook* codebook) {
  // The handle names only the file. The codebook is not part of it, so the caller has to supply it
  // again for glosses to appear.
  const auto n = parseHandle<1>(h, u"avl");
  if (!n || (*n)[0] < 0) return nullptr;
  return std::make_unique<CNuvroAttributeValueList>(
      server, server.tempStore().Attach((*n)[0], kValueListRecordSize), codebook);
}

std::u16string CNuvroAttributeValueList::Handle() const {
  server_.tempStore().Materialise(*file_);  // whoever is given the handle may read the file
  return formatHandle(u"avl", {file_->number()});
}

int CNuvroAttributeValueList::getCount() { return clampInt(server_.tempStore().Count(*file_)); }

api::CNuvroIAttributeValue* CNuvroAttributeValueList::getAttributeValue(int i) {
  unsigned char r[kValueListRecordSize];
  if (!readRecord(server_.tempStore(), *file_, i, r)) return nullptr;
  // The record gives only a number; text and frequency are looked up now, in the dictionary first
  // and then among the taxonomy values. A number known to neither gives null.
  const std::int32_t d = indexer::getI32(r, kLe);
  std::u16string value;
  std::int32_t frequency = 0;
  if (validDictionaryEntry(server_, d)) {
    const index::DictEntry e = server_.readers().dictionary.Entry(d);
    value = textOf(server_, e.key);
    frequency = e.frequency;
  } else if (const std::optional<TaxonomyValues::Row> row = server_.taxonomyValues().Value(d)) {
    value = textOf(server_, row->value);
    frequency = row->count;
  } else {
    return nullptr;
  }
  std::u16string gloss;
  if (codebook_ != nullptr) {
    // The codebook is searched by the value's text, so this must happen before value is moved into
    // the new object. A value it does not list keeps an empty gloss.
    const char16_t* g = codebook_->lookup(value.c_str());
    if (g != nullptr) gloss = g;
  }
  return new CNuvroAttributeValue(server_, d, std::move(value), frequency, std::move(gloss));
}

// -------------------------------------------------------- additional keys

std::unique_ptr<CNuvroAddkeyValueList> CNuvroAddkeyValueList::FromHandle(CNuvroServer& server,
                                                                         std::u16string_view h) {
  const auto n = parseHandle<1>(h, u"akvl");
  // The key number doubles as a table number, so it must be both a known additional key and have a
  // lemma table.
  if (!n || (*n)[0] < 0 || (*n)[0] >= server.readers().words.AddkeyCount() || keyTable(server, (*n)[0]) == nullptr)
    return nullptr;
  return std::make_unique<CNuvroAddkeyValueList>(server, (*n)[0]);
}

std::u16string CNuvroAddkeyValueList::Handle() const { return formatHandle(u"akvl", {key_}); }

int CNuvroAddkeyValueList::getCount() {
  index::CLemmaTableReader* t = keyTable(server_, key_);
  return t != nullptr ? t->Count() : 0;
}

// The list has no file of its own: item i is lemma i of the key's table, and its first column is
// the value's text. A lemma without columns gives an empty value.
api::CNuvroIAddkeyValue* CNuvroAddkeyValueList::getAddkeyValue(int i) {
  index::CLemmaTableReader* t = keyTable(server_, key_);
  if (!validEntry(t, i)) return nullptr;
  const index::LemmaRecord lemma = t->Lemma(i);
  std::u16string value = lemma.columns.empty() ? std::u16string() : textOf(server_, lemma.columns[0]);
  return new CNuvroAddkeyValue(std::move(value), lemma.frequency);
}

// ------------------------------------------------------------ collocation

void encodeCollocateRecord(const CollocateRecord& r, unsigned char* out) {
  // Layout of the 24 bytes: hits at 0, frequency at 4, score at 8 to 15, entry at 16, zeros at 20.
  // decodeCollocateRecord reads the same offsets, so the two must change together, along with
  // kCollocationRecordSize.
  indexer::putI32(out, r.hits);
  indexer::putI32(out + 4, r.frequency);
  std::uint64_t bits;
  // The score is stored as its exact bit pattern, low half first, so it comes back without
  // rounding. A double of 1.0 has the bits 0x3FF0000000000000: 0 goes to offset 8 and 0x3FF00000
  // to offset 12.
  std::memcpy(&bits, &r.score, sizeof bits);
  indexer::putI32(out + 8, static_cast<std::int32_t>(static_cast<std::uint32_t>(bits)));
  indexer::putI32(out + 12, static_cast<std::int32_t>(static_cast<std::uint32_t>(bits >> 32)));
  indexer::putI32(out + 16, r.entry);
  // Fills the rest of the record so that no leftover bytes of the buffer are written; decoding
  // ignores them.
  indexer::putI32(out + 20, 0);
}

CollocateRecord decodeCollocateRecord(const unsigned char* in) {
  CollocateRecord r;
  r.hits = indexer::getI32(in, kLe);
  r.frequency = indexer::getI32(in + 4, kLe);
  // Each half is made unsigned before it is widened. Otherwise a low half with its top bit set,
  // such as 0x80000000, would be sign-extended and overwrite the high half with ones.
  const std::uint64_t bits = static_cast<std::uint32_t>(indexer::getI32(in + 8, kLe)) |
                             std::uint64_t{static_cast<std::uint32_t>(indexer::getI32(in + 12, kLe))} << 32;
  std::memcpy(&r.score, &bits, sizeof bits);
  r.entry = indexer::getI32(in + 16, kLe);
  return r;
}

api::CNuvroIWord* CNuvroCollocate::getWord() {
  // As in getWord of the word list, the floor of 0 keeps the record's figure from being taken as a
  // request for the lemma's frequency.
  return new CNuvroWord(server_, table_, record_.entry, std::max(record_.frequency, 0));
}

CNuvroCollocationTable::CNuvroCollocationTable(CNuvroServer& server, std::unique_ptr<CTempFile> file, int table,
                                               CollocationWindow window)
    : server_(server), file_(std::move(file)), table_(table), window_(std::move(window)) {}

std::unique_ptr<CNuvroCollocationTable> CNuvroCollocationTable::FromHandle(CNuvroServer& server,
                                                                           std::u16string_view h) {
  // Here the table number is stored as it is, without the shift used in word list handles. The
  // window is not in the handle, so a rebuilt table gets the constructor's default one.
  const auto n = parseHandle<2>(h, u"col");
  if (!n || (*n)[0] < 0 || keyTable(server, (*n)[1]) == nullptr) return nullptr;
  return std::make_unique<CNuvroCollocationTable>(server, server.tempStore().Attach((*n)[0], kCollocationRecordSize),
                                                  (*n)[1]);
}

std::u16string CNuvroCollocationTable::Handle() const {
  server_.tempStore().Materialise(*file_);  // whoever is given the handle may read the file
  return formatHandle(u"col", {file_->number(), table_});
}

int CNuvroCollocationTable::getCount() { return clampInt(server_.tempStore().Count(*file_)); }

api::CNuvroICollocate* CNuvroCollocationTable::getCollocate(int i) {
  unsigned char r[kCollocationRecordSize];
  if (!readRecord(server_.tempStore(), *file_, i, r)) return nullptr;
  const CollocateRecord record = decodeCollocateRecord(r);
  // The entry comes from a file that a handle can name, so it is checked against the table before
  // a collocate is built; getWord then uses it unchecked.
  if (!validEntry(keyTable(server_, table_), record.entry)) return nullptr;
  return new CNuvroCollocate(server_, table_, record);
}

}  // namespace server
