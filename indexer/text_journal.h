// indexer/text_journal.h
//
// CTextJournal, what indexing one text on a worker thread did that the run
// as a whole must see: its index entries (texts copied, in the dictionary
// feed's layout) and, in order among them, every report to the run's logs
// and grammar collector and every document and region change. Whatever
// depends on the texts before it is left open: the entries carry their
// location numbers, scopes, word counts and document counts relative to the
// text, and the text-entity number is taken when the journal is replayed
// (CIndexer::ReplayText). Labels and label counters the text assumed are
// kept so that the replay can tell whether the assumptions held.
//
// One worker fills a journal; then one thread (the indexer's) replays it.
#pragma once

#include <cstdint>
#include <exception>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "indexer/store/dict_feed.h"

namespace indexer {

class CTextJournal {
 public:
  enum class Op : std::uint8_t {
    kLog,               // texts: type, message
    kError,             // a: line, b: column; texts: message
    kParseError,        // a: line, b: column; texts: system id, message
    kBeginText,         // a: file number; texts: name, identifier
    kOpenText,          //
    kNewDocument,       // n: words before; texts: label
    kUpdateRegions,     // a: key index, n: words before; texts: value
    kCreditRegion,      // a: region, b: 1 when the word stood in it
    kInBibliography,    // a: 1 inside, 0 outside
    kAddElement,        // texts: name, namespace
    kAddAttribute,      // a: 1 global; texts: element, element ns, name, ns, value
    kSetDocumentClass,  // a: taxonomy, b: class; texts: element, attribute
    kAddKeyValue,       // texts: key ident, value
    kAddEntity,         // texts: name, replacement text
    kCheckLabel,        // texts: a document label assumed unique
  };
  struct Record {
    Op op;
    std::int32_t a;
    std::int32_t b;
    std::int64_t n;
    std::uint32_t entries;  // entries added before it
    std::uint32_t firstText;
    std::uint32_t textCount;
  };
  // What the text did with the counter of one label: a counter it read
  // before setting it depends on the texts before.
  struct CounterUse {
    bool touched = false;
    bool readFirst = false;
    int last = 0;
  };

  // Texts longer than this (UTF-16 units) are indexed on the indexer's
  // thread: a journal holds all of its text's entries at once, and the
  // texts in flight must stay within bounded memory.
  static constexpr std::size_t kMaxTextUnits = std::size_t{1} << 20;

  // Local location numbers are handed out as kLocalBase - n, below every
  // number a run's own entries have and apart from -1 ("not indexed").
  static constexpr std::int32_t kLocalBase = -2;
  static bool IsLocal(std::int32_t number) { return number <= kLocalBase; }
  static std::int64_t LocalIndex(std::int32_t number) {
    return static_cast<std::int64_t>(kLocalBase) - number;
  }

  CTextJournal();
  void Clear();

  // An entry of the text (each distinct text copied once into batch):
  // location.value is the text's own word count when
  // wordValued, location.scope perhaps a local number, documentCount the
  // documents the text opened before it. Returns its local number.
  std::int32_t Add(std::int32_t kind, std::int32_t documentCount, const KeyTexts& keys,
                   std::span<const std::u16string> values, const LocationWords& location,
                   const std::u16string_view* text, bool wordValued);
  void Note(Op op, std::int32_t a, std::int32_t b, std::int64_t n,
            std::initializer_list<std::u16string_view> texts);
  std::u16string_view Text(const Record& record, std::uint32_t i) const {
    const CDictFeed::Span& s = texts_[record.firstText + i];
    return std::u16string_view(units_.data() + s.offset, s.length);
  }

  CDictFeed::TextBatch batch;
  std::vector<std::uint8_t> wordValued;  // per entry
  std::vector<Record> records;
  std::vector<CounterUse> counters;  // per label of the header
  std::vector<bool> blocksUsed;      // Unicode blocks of the words
  std::int64_t words = 0;            // words the text indexed
  std::int32_t documents = 0;        // documents it opened

  // The text's outcome.
  int text = -1;
  // True when the text must be indexed on the indexer's thread instead (it
  // has a document type or schema, or could not be read).
  bool sequential = false;
  int parseErrors = 0;
  std::int64_t unitCount = 0;
  double seconds = 0;
  // What ended the text's indexing early, to be raised once the journal is
  // replayed.
  std::exception_ptr failure;

 private:
  // The number of text in the batch's distinct texts, copied there when
  // new.
  std::uint32_t textNumber(std::u16string_view text);
  // The same through the table alone.
  std::uint32_t lookUp(std::u16string_view text);
  void growTextSlots();

  std::vector<CDictFeed::Span> texts_;
  std::u16string units_;
  // The batch's distinct texts: an open-addressing table of their numbers
  // + 1 (0 empty), and the numbers of "" and of one-unit ASCII texts.
  std::vector<std::uint32_t> textSlots_;
  std::uint32_t shortTexts_[129] = {};
  // The two texts numbered last (kNoText for none).
  static constexpr std::uint32_t kNoText = ~std::uint32_t{0};
  std::uint32_t recent_[2] = {kNoText, kNoText};
  std::vector<std::uint32_t> valueTexts_;  // scratch of Add
};

}  // namespace indexer
