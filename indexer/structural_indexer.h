// indexer/structural_indexer.h
//
// CIndexer, the structural indexer of one run. The text content handler
// reports what it finds in a text (element starts and ends, attributes,
// key values, words, processing instructions, namespace mappings, labels,
// the pseudo-elements of files and entities); CIndexer turns each report
// into index entries. An entry is a stream kind and six key texts (with the
// additional-key values for words), which select one dictionary entry, and
// one location: text-entity number, value, byte offset and length in the
// current file, and scope. CIndexer keeps what the entries depend on: the
// current text or external entity and its reader, the running word count,
// the document count, the active regions, the line units and the corpus
// pseudo-element that encloses all texts. With -d every entry is also one
// line of log.txt.
//
// It owns the dictionary and the grammar collector and writes to the run's
// logs (owned by the pipeline). Failures of the store (CMemoryErr,
// CDiskWriteErr, CInternalErr) pass through to the pipeline. Not
// thread-safe; one per run, and one per text worker, whose entries and
// reports go to the journal of its current text instead (see
// CTextJournal), for the run's indexer to replay.
#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "corpus_model/index_specification.h"
#include "indexer/grammar/grammar_collector.h"
#include "index_core/log_sink.h"
#include "indexer/store/dict_feed.h"
#include "indexer/store/dictionary.h"

namespace corpus_model {
class CTarvHeaderReader;
}

namespace indexer {

class CCorpus;
class CTextJournal;
class CTextReader;
class CTokeniser;
class IndexingLog;

// Stream kinds of index entries.
enum StreamKind : std::int32_t {
  kContent = 0,
  kStart = 1,
  kEnd = 2,
  kPi = 3,
  kGatt = 4,
  kLatt = 5,
  kGattv = 6,
  kLattv = 7,
  kCatt = 8,  // never made by the indexer
  kEndDoc = 9,
  kAk = 10,
  kSpm = 11,
  kEpm = 12,
};

// The kind's name in the -d dump; "ERR" for a number that is no kind.
std::u16string_view StreamKindName(std::int32_t kind);

// A number as the -d dump and the "texts" pseudo-attribute write it: ASCII
// digits grouped by three with ",", whatever the environment's locale.
std::u16string FormatInteger(std::int64_t value);

// A place in the current text or entity: line 1-based (0 stands for the
// beginning of the file), column 1-based in UTF-16 units.
struct TextPos {
  int line = 0;
  int column = 1;
};

// The value of one additional key where a word stood: what IndexWord takes
// for a word that was cut after the key's element ended.
struct KeyValue {
  bool set = false;
  std::u16string value;
};

class CIndexer : public LogSink {
 public:
  // run: the run object (paths, options, the text-entity counter); header:
  // the run's header reader, read before SetUpCorpus; log: the run's logs;
  // console: the progress lines of phase 2. All must outlive the indexer.
  CIndexer(CCorpus& run, corpus_model::CTarvHeaderReader& header, IndexingLog& log,
           std::ostream& console);
  // A worker's indexer: it indexes one text at a time into the journal
  // given to BeginJournal, for the run's indexer to replay (ReplayText).
  // header: the worker's own copy, read as the run's was.
  CIndexer(CCorpus& run, corpus_model::CTarvHeaderReader& header);
  ~CIndexer() override;
  CIndexer(const CIndexer&) = delete;
  CIndexer& operator=(const CIndexer&) = delete;

  // --- entries ---------------------------------------------------------
  std::int32_t AddValueEntry(std::int32_t kind, const KeyTexts& keys,
                             std::span<const std::u16string> values, TextPos start, TextPos end,
                             std::u16string_view value, std::int32_t scope);
  std::int32_t AddNumberEntry(std::int32_t kind, const KeyTexts& keys,
                              std::span<const std::u16string> values, TextPos start, TextPos end,
                              std::int64_t value, std::int32_t scope);
  // AddNumberEntry with the running word count as the value.
  std::int32_t AddEntry(std::int32_t kind, const KeyTexts& keys,
                        std::span<const std::u16string> values, TextPos start, TextPos end,
                        std::int32_t scope);
  std::int32_t IndexMarkup(std::int32_t kind, std::u16string_view name, TextPos start, TextPos end,
                           std::u16string_view ns, std::int32_t scope);

  // --- reports of the content handler ------------------------------------
  // The START entry's location number when the element is indexed, else -1.
  // The switches are updated by the element's own rules.
  std::int32_t StartElement(std::u16string_view localName, TextPos tagStart, TextPos tagEnd,
                            std::u16string_view ns, bool& wordSwitch, bool& markupSwitch,
                            std::int32_t scope);
  void EndElement(std::u16string_view localName, TextPos tagStart, TextPos tagEnd,
                  std::u16string_view ns, bool markupSwitch, std::int32_t scope);
  // kind: kStart, kEnd or kEndDoc.
  void MarkElement(std::int32_t kind, std::u16string_view name, TextPos pos,
                   std::u16string_view ns, std::int32_t scope);
  void IndexGlobalAttribute(std::u16string_view name, std::u16string_view value, TextPos pos,
                            std::u16string_view ns, std::int32_t scope);
  void IndexPseudoAttribute(std::u16string_view name, std::u16string_view value, TextPos pos,
                            std::u16string_view ns, std::int32_t scope);
  // A corpus-namespace pseudo-attribute and the global attribute of that name.
  void IndexValueElement(std::u16string_view name, std::u16string_view value, TextPos pos,
                         std::int32_t scope);
  void MarkScope(TextPos pos, std::int32_t scope);
  void IndexLocalAttribute(std::u16string_view name, std::u16string_view elementName,
                           std::u16string_view value, TextPos pos, std::u16string_view elementNs,
                           std::int32_t scope);
  // The unclassified class of every taxonomy the ending document did not use.
  void CloseTaxonomies(TextPos pos, std::int32_t scope);
  void ClearTaxonomyFlags();
  void StartBibliographyEntry(std::u16string_view label, TextPos pos, std::int32_t scope);
  std::int32_t IndexAddkeyValue(const corpus_model::_addkey& key, std::u16string_view value,
                                TextPos pos, std::int32_t scope);
  void CountAddkeyValue(const corpus_model::_addkey& key, std::u16string_view value);
  void UpdateRegions(int keyIndex, std::u16string_view value);
  // A CONTENT entry unless the text is empty or white space. keys: the
  // values of keys 1 .. n-1 where the word stood; null for their current
  // values.
  void IndexWord(std::u16string_view text, TextPos start, TextPos end, std::int32_t scope,
                 const std::vector<KeyValue>* keys = nullptr);
  void ProcessingInstruction(std::u16string_view target, std::u16string_view data, TextPos pos,
                             std::int32_t scope);
  void StartPrefixMapping(std::u16string_view prefix, std::u16string_view uri, TextPos pos,
                          std::int32_t scope);
  void EndPrefixMapping(std::u16string_view prefix, TextPos pos, std::int32_t scope);
  // Replaces the tokeniser by one for that locale ("-" is the root locale).
  void SetLocale(std::string_view localeName);
  void AddEntity(std::u16string_view name, std::u16string_view replacementText);
  // Prime the reader's two offset caches; no entry.
  void NoteTextStart(TextPos pos);
  void NoteTagStart(TextPos pos);

  // "error" entry at a place of the current text; counts one error.
  void Error(TextPos pos, std::u16string_view message);
  void HeaderError(std::u16string_view message);
  // "parse-error" entry; counts nothing.
  void ParseError(std::u16string_view systemId, int line, int column, std::u16string_view message);
  // LogSink: one entry of the run's log ("process" also on the console).
  void log(std::u16string_view type, std::u16string_view message) override;
  int ErrorCount() const;

  // --- texts indexed on workers ---------------------------------------------
  // A worker's indexer: the next text goes to journal (not owned; until
  // EndJournal). Label counters start at 0, as the replay checks.
  void BeginJournal(CTextJournal* journal);
  void EndJournal();
  // The run's indexer: whether replaying journal gives what indexing its
  // text here would (the document labels it took for unique are, and the
  // label counters it read before setting them were 0).
  bool CanReplay(const CTextJournal& journal) const;
  // Applies the journal as if its text were indexed here and now. Raises
  // the dictionary's failures as Add would.
  void ReplayText(CTextJournal& journal);
  // The document label to use for label: the label itself when no document
  // has it yet (see CGrammarCollector::UniqueDocumentLabel).
  std::u16string UniqueDocumentLabel(std::u16string_view label);
  // The content handler reads or resets the counter of a label.
  void NoteCounterRead(std::size_t label);
  void NoteCounterReset(std::size_t label);

  // --- the pipeline -------------------------------------------------------
  // Prepares the dictionary and opens the corpus pseudo-element.
  void SetUpCorpus(std::u16string_view corpusName, int fileListCount,
                   const corpus_model::_lang* defaultLanguage);
  // fileNumber: the text's number in the run (0 header, 1 bibliography).
  void BeginText(std::u16string_view name, std::u16string_view identifier, int fileNumber);
  // reader: the text's reader (not owned), already read.
  void OpenText(CTextReader* reader);
  void EndText(std::u16string_view name, int parserErrors);
  // A text that could not be read: its file pseudo-element only.
  void SkipText(std::u16string_view name);
  void EndPhase1();
  void WriteGrammar();
  void Phase2();

  // External entities: reader (owned from now on) becomes the current one.
  void PushEntity(std::unique_ptr<CTextReader> reader, std::u16string_view systemId);
  void PopEntity();
  int EntityDepth() const { return static_cast<int>(entities_.size()); }

  // --- state the content handler reads --------------------------------------
  corpus_model::CTarvHeaderReader& GetHeaderReader() { return header_; }
  CGrammarCollector& Grammar() { return grammar_; }
  CCorpus& Run() { return run_; }
  CTokeniser& Tokeniser() { return *tokeniser_; }
  CTextReader* CurrentReader() { return reader_; }
  const std::u16string& CurrentTextName() const { return textName_; }
  const std::u16string& CurrentTextId() const { return textId_; }
  int FileNumber() const { return fileNumber_; }
  std::int32_t TextEntityNumber() const { return entity_; }
  std::int64_t WordCount() const { return wordCount_; }
  std::int32_t DocumentCount() const { return documentCount_; }
  const std::string& Locale() const { return locale_; }
  bool documentOpen = false;  // set and read by the content handler
  // Length in units (without the break) of a line of the current file; 0
  // when there is no such line.
  int LineLength(int line) const;

 private:
  struct Region {
    std::int64_t start = 0;
    std::int64_t count = 0;
    bool active = false;
    std::u16string keyValue;  // the value of its key as UpdateRegions last heard it
  };
  struct SavedEntity {
    CTextReader* reader;
    std::unique_ptr<CTextReader> owned;
    std::int32_t entity;
    std::int64_t wordCount;
    int lastUnitLine;
    std::u16string textId;
  };

  std::int32_t add(std::int32_t kind, const KeyTexts& keys, std::span<const std::u16string> values,
                   TextPos start, TextPos end, const std::u16string_view* text,
                   std::int64_t number, std::int32_t scope, bool wordValued);
  void applyRecord(const CTextJournal& journal, std::size_t record, std::int64_t wordBase);
  void addGrammarElement(std::u16string_view name, std::u16string_view ns);
  void addGrammarAttribute(std::u16string_view elementName, std::u16string_view elementNs,
                           std::u16string_view name, std::u16string_view ns,
                           std::u16string_view value, bool global);
  void setGrammarDocumentClass(int taxonomy, int classIndex, std::u16string_view elementName,
                               std::u16string_view attributeName);
  void setInBibliography(bool inside);
  void dumpEntry(std::int32_t kind, const KeyTexts& keys, std::span<const std::u16string> values,
                 std::int32_t offset, const std::u16string_view* text, std::int64_t number);
  void CheckLineUnit(int line, std::int32_t scope);
  void TakeRegionCounts();
  void CreditRegions(const std::vector<KeyValue>& keys);
  void creditRegion(std::size_t region, bool in);
  void IndexFileElement(std::u16string_view name);
  // One error per place where the reader met bytes that are not text.
  void ReportBadBytes(const CTextReader& reader);
  std::int32_t NextTextEntity();

  CCorpus& run_;
  corpus_model::CTarvHeaderReader& header_;
  IndexingLog* log_;  // null for a worker's indexer
  std::ostream* console_;
  CTextJournal* journal_ = nullptr;  // a worker's text
  double lastConsoleFlush_ = 0;  // steady seconds of the last console flush
  std::u16string textName_;
  std::u16string textId_;
  int fileNumber_ = -1;
  CTextReader* reader_ = nullptr;  // the text's (not owned) or the top entity's
  std::unique_ptr<CDict> dict_;
  std::unique_ptr<CDictFeed> feed_;  // phase 1's way into dict_; destroyed first
  std::int32_t entity_ = -1;
  std::int64_t wordCount_ = 0;
  std::int32_t documentCount_ = 0;
  bool dump_ = false;
  std::string locale_{"-"};
  std::unique_ptr<CTokeniser> tokeniser_;
  int lastUnitLine_ = 0;
  bool lineUnits_ = false;  // the last unit reference is lineno()
  std::vector<Region> regions_;
  std::vector<std::int64_t> regionCounts_;
  std::vector<SavedEntity> entities_;
  std::vector<std::u16string> addValues_;  // keys 1 .. n-1 of the current word
  std::u16string scratch_;
  std::u16string key_, norm_;  // of the word being indexed
  CGrammarCollector grammar_;
};

}  // namespace indexer
