// server/nuvro_lists.h
//
// The lexicon side of the object API's results: word and frequency lists
// and their words and forms, attribute and additional-key value lists,
// additional-key filters, collocation tables and their collocates. Lists
// and tables keep their entries in a record file of the temporary store
// and read them on demand; words, forms and values are small objects over
// one key-table entry or dictionary entry. Each kind can be rebuilt from
// its remote handle (FromHandle); every number a handle or a record file
// carries is checked against the index before it is used, so a forged or
// stale one gives null, never another entry's data or a read outside a
// table.
//
// Key tables are numbered as the index numbers them: −1 the base word
// table, then one per additional key, then one per lemma scheme.
//
// Each object holds a pointer to its server and must not outlive it; the
// strings it returns stay valid until it is deleted or the same operation
// is called again. Not thread-safe, like the server.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "index_core/lemma_table_reader.h"
#include "server/include/nuvro.h"
#include "server/temp_store.h"

namespace server {

class CNuvroServer;
class TextSelection;

inline constexpr std::size_t kWordListRecordSize = 8;
inline constexpr std::size_t kCollocationRecordSize = 24;
inline constexpr std::size_t kValueListRecordSize = 4;
inline constexpr std::size_t kAddkeyFilterRecordSize = 4;

// Key table t of the server, or null when t names none.
index::CLemmaTableReader* keyTable(CNuvroServer& server, int t);

// ------------------------------------------------------ additional-key filter

// A selection of values of one additional key: record 0 of its file is the
// string id of the key's name, records 1 .. n the string ids of the values
// (−1 for a text the word list does not hold, which matches nothing).
class CNuvroAddkeyFilter final : public NUVRO_NAMESPACE::CNuvroIAddkeyFilter {
 public:
  CNuvroAddkeyFilter(CNuvroServer& server, std::unique_ptr<CTempFile> file);
  // "ak(%d)"; null for a malformed handle or a negative number.
  static std::unique_ptr<CNuvroAddkeyFilter> FromHandle(CNuvroServer& server, std::u16string_view handle);
  std::u16string Handle() const;
  CNuvroServer& Server() const { return server_; }

  // The filter as one read of its file gives it.
  struct Values {
    int key = -1;                      // the additional key's index, −1 when the name is none
    std::vector<std::int32_t> values;  // string ids of the values, sorted
    // Whether a dictionary entry's value for the key is one of them.
    bool Admits(CNuvroServer& server, std::int32_t entry) const;
  };
  // Throws code 8 for a filter over no file.
  Values Load();

 private:
  CNuvroServer& server_;
  std::unique_ptr<CTempFile> file_;
};

// The server's own filter behind an interface pointer; throws code 8 "Null
// key accessed" for one that another server or a proxy made.
CNuvroAddkeyFilter& ownAddkeyFilter(CNuvroServer& server, const NUVRO_NAMESPACE::CNuvroIAddkeyFilter* filter);

// --------------------------------------------------------- words and forms

// Form i of entry E of key table T: a run of dictionary entries of one
// word key with the same key values.
class CNuvroForm final : public NUVRO_NAMESPACE::CNuvroIForm {
 public:
  CNuvroForm(CNuvroServer& server, int table, std::int32_t entry, int index, const indexer::LemmaForm& form);
  // "f(T,E,i)"; null when the handle is malformed or names no form.
  static std::unique_ptr<CNuvroForm> FromHandle(CNuvroServer& server, std::u16string_view handle);
  std::u16string Handle() const;

  int getFrequency() override { return record_.frequency; }
  // Occurrences in the texts the filter selects; a null filter counts all.
  // Throws code 8 for a filter this server did not make.
  int getFilteredFrequency(const NUVRO_NAMESPACE::CNuvroICorpusTextFilter* filter) override;
  // The value of the named additional key of the form's first dictionary
  // entry; "" for a name that is no additional key.
  const char16_t* getAdditionalKey(const char16_t* keyName) override;
  // The key and the form text of its first dictionary entry.
  const char16_t* getNorm() override;
  const char16_t* getText() override;
  // Whether the form's value of the filter's key is one of its values.
  // Throws code 8 for a filter this server did not make (or null).
  bool included(const NUVRO_NAMESPACE::CNuvroIAddkeyFilter* filter) override;

  std::int64_t FilteredFrequency(TextSelection* selection);
  bool Included(const CNuvroAddkeyFilter::Values& filter);

 private:
  CNuvroServer& server_;
  indexer::LemmaForm record_;
  int table_;
  std::int32_t entry_;
  int index_;
  std::u16string key_, norm_, text_;
};

// Entry E of key table T (a headword, or a value of a key).
class CNuvroWord final : public NUVRO_NAMESPACE::CNuvroIWord {
 public:
  // frequency: what a list recorded for the entry; −1 takes the table's.
  CNuvroWord(CNuvroServer& server, int table, std::int32_t entry, std::int32_t frequency = -1);
  // "w(T,E)"; null when the handle is malformed or names no entry.
  static std::unique_ptr<CNuvroWord> FromHandle(CNuvroServer& server, std::u16string_view handle);
  std::u16string Handle() const;

  // The text of key column s; null outside the table's columns.
  const char16_t* getNorm(int schemeIndex) override;
  int getFrequency() override { return frequency_; }
  // The sum over the forms the key filter admits of their frequency in the
  // texts the text filter selects (either may be null: no restriction).
  // Throws code 8 for a filter this server did not make.
  int getFilteredFrequency(const NUVRO_NAMESPACE::CNuvroICorpusTextFilter* textFilter,
                           const NUVRO_NAMESPACE::CNuvroIAddkeyFilter* addkeyFilter) override;
  int getFormCount() override;
  // Null outside 0 .. getFormCount() − 1.
  NUVRO_NAMESPACE::CNuvroIForm* getForm(int index) override;

 private:
  CNuvroServer& server_;
  int table_;
  std::int32_t entry_;
  std::int32_t frequency_;
  std::u16string norm_;
};

// The filtered frequency of entry E of key table T, as CNuvroWord computes
// it; selection and filter may be null.
std::int64_t filteredFrequency(CNuvroServer& server, int table, std::int32_t entry, TextSelection* selection,
                               const CNuvroAddkeyFilter::Values* filter);

// ----------------------------------------------------------------- lists

// A word or frequency list: records {entry, frequency} of key table T.
class CNuvroWordList final : public NUVRO_NAMESPACE::CNuvroIWordList {
 public:
  CNuvroWordList(CNuvroServer& server, std::unique_ptr<CTempFile> file, int table);
  // "wl(N,T+1)"; null when the handle is malformed or names no table.
  static std::unique_ptr<CNuvroWordList> FromHandle(CNuvroServer& server, std::u16string_view handle);
  std::u16string Handle() const;

  int getCount() override;
  // Null outside the list, and for a record that names no entry.
  NUVRO_NAMESPACE::CNuvroIWord* getWord(int index) override;

 private:
  CNuvroServer& server_;
  std::unique_ptr<CTempFile> file_;
  int table_;
};

class CNuvroAttributeValue final : public NUVRO_NAMESPACE::CNuvroIAttributeValue {
 public:
  CNuvroAttributeValue(CNuvroServer& server, std::int32_t entry, std::u16string value, std::int32_t frequency,
                       std::u16string gloss);
  // "av(D)": a value that knows only its dictionary entry (or its number
  // as a taxonomy's class code); null when the handle is malformed or
  // names neither.
  static std::unique_ptr<CNuvroAttributeValue> FromHandle(CNuvroServer& server, std::u16string_view handle);
  std::u16string Handle() const;

  const char16_t* getValue() override { return value_.c_str(); }
  int getFrequency() override { return frequency_; }
  // Occurrences of the value in the selected texts; a null filter: all.
  int getFilteredFrequency(const NUVRO_NAMESPACE::CNuvroICorpusTextFilter* filter) override;
  // "" when the attribute has no code book or the book no such code.
  const char16_t* getGloss() override { return gloss_.c_str(); }

 private:
  CNuvroServer& server_;
  std::int32_t entry_;
  std::u16string value_;
  std::int32_t frequency_;
  std::u16string gloss_;
};

// An attribute's values, most frequent first: dictionary entries, or for a
// taxonomy of a taxonomy-coded attribute the numbers of its class codes
// (server/taxonomy_values.h).
class CNuvroAttributeValueList final : public NUVRO_NAMESPACE::CNuvroIAttributeValueList {
 public:
  // codebook may be null (no glosses); it must outlive the list.
  CNuvroAttributeValueList(CNuvroServer& server, std::unique_ptr<CTempFile> file,
                           const NUVRO_NAMESPACE::CNuvroIGrammar::Codebook* codebook);
  // "avl(N)"; null for a malformed handle.
  static std::unique_ptr<CNuvroAttributeValueList> FromHandle(
      CNuvroServer& server, std::u16string_view handle, const NUVRO_NAMESPACE::CNuvroIGrammar::Codebook* codebook);
  std::u16string Handle() const;

  int getCount() override;
  // Null outside the list, and for a record that names no entry.
  NUVRO_NAMESPACE::CNuvroIAttributeValue* getAttributeValue(int index) override;

 private:
  CNuvroServer& server_;
  std::unique_ptr<CTempFile> file_;
  const NUVRO_NAMESPACE::CNuvroIGrammar::Codebook* codebook_;
};

class CNuvroAddkeyValue final : public NUVRO_NAMESPACE::CNuvroIAddkeyValue {
 public:
  CNuvroAddkeyValue(std::u16string value, std::int32_t frequency) : value_(std::move(value)), frequency_(frequency) {}
  const char16_t* getValue() override { return value_.c_str(); }
  int getFrequency() override { return frequency_; }

 private:
  std::u16string value_;
  std::int32_t frequency_;
};

// The entries of the key table of additional key k, in table order.
class CNuvroAddkeyValueList final : public NUVRO_NAMESPACE::CNuvroIAddkeyValueList {
 public:
  CNuvroAddkeyValueList(CNuvroServer& server, int key) : server_(server), key_(key) {}
  // "akvl(k)"; null when the handle is malformed or names no key.
  static std::unique_ptr<CNuvroAddkeyValueList> FromHandle(CNuvroServer& server, std::u16string_view handle);
  std::u16string Handle() const;

  int getCount() override;
  // Null outside the table.
  NUVRO_NAMESPACE::CNuvroIAddkeyValue* getAddkeyValue(int index) override;

 private:
  CNuvroServer& server_;
  int key_;
};

// ------------------------------------------------------------ collocation

// One collocation record as a table file stores it (24 bytes).
struct CollocateRecord {
  std::int32_t hits = 0;
  std::int32_t frequency = 0;
  double score = 0;
  std::int32_t entry = 0;
};
void encodeCollocateRecord(const CollocateRecord& r, unsigned char* out);
CollocateRecord decodeCollocateRecord(const unsigned char* in);

class CNuvroCollocate final : public NUVRO_NAMESPACE::CNuvroICollocate {
 public:
  CNuvroCollocate(CNuvroServer& server, int table, const CollocateRecord& record)
      : server_(server), table_(table), record_(record) {}
  // The collocate as a word of the table, with its corpus frequency.
  NUVRO_NAMESPACE::CNuvroIWord* getWord() override;
  int getHits() override { return record_.hits; }
  double getScore() override { return record_.score; }

 private:
  CNuvroServer& server_;
  int table_;
  CollocateRecord record_;
};

// What makeCollocationTable recorded with a table: the scheme and window
// it was made with (its operations do not read them).
struct CollocationWindow {
  std::u16string scheme;
  bool byElement = false;
  int left = 0, right = 0;
  std::u16string element, elementNamespace;
};

class CNuvroCollocationTable final : public NUVRO_NAMESPACE::CNuvroICollocationTable {
 public:
  CNuvroCollocationTable(CNuvroServer& server, std::unique_ptr<CTempFile> file, int table,
                         CollocationWindow window = {});
  // "col(N,T)"; null when the handle is malformed or names no table.
  static std::unique_ptr<CNuvroCollocationTable> FromHandle(CNuvroServer& server, std::u16string_view handle);
  std::u16string Handle() const;

  int getCount() override;
  // Null outside the table, and for a record that names no entry.
  NUVRO_NAMESPACE::CNuvroICollocate* getCollocate(int index) override;

  int Table() const { return table_; }
  const CollocationWindow& Window() const { return window_; }

 private:
  CNuvroServer& server_;
  std::unique_ptr<CTempFile> file_;
  int table_;
  CollocationWindow window_;
};

}  // namespace server
