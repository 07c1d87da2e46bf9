// indexer/corpus.h
//
// CCorpus, the run object of one indexing run: the options of the command
// line, the parameters of the corpus parameter file, the file list, the
// counters and outcome flags of the run, and the exit code they give. Its
// own readers of the parameter file and of the file list differ from the
// set-up tool's: rootpath is always the parameter file's own directory, and
// disabled file-list entries are left out. Not thread-safe; one per run.
#pragma once

#include <array>
#include <cstdint>
#include <future>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <xercesc/util/XercesDefs.hpp>

#include "corpus_model/parameter_table.h"
#include "platform/status.h"

XERCES_CPP_NAMESPACE_BEGIN
class SAX2XMLReader;
XERCES_CPP_NAMESPACE_END

namespace corpus_model {
class CTarvHeaderReader;
}

namespace indexer {

class CIndexer;
class CTextJournal;
class CTextReader;
class IndexingLog;
class TarvIndexContentHandler;

// The command line's options, as parsed (see indexer_main.h).
struct IndexerOptions {
  std::string parameterFile = "corpus_parameters.xml";  // -p
  bool dump = false;                                    // -d: index entries to log.txt
  bool frequencyTables = false;                         // -f
  bool memoryStatistics = false;                        // -m: accepted, no effect
  std::int32_t locationBufferEntries = 100000;          // -l, as given
  std::int32_t compressionLevel = 5;                    // -s, as given
  std::string bValue;                                   // -b: accepted, no effect
  std::string commandLine;  // every argument followed by one blank
};

class CCorpus {
 public:
  // The parameters, by their number in the parameter file's table:
  // kEtcPath, kName, ... kGrammarCache.
  using enum corpus_model::Parameter;
  static constexpr int kParameterCount = corpus_model::kParameterRows;
  static constexpr std::int32_t kMinLocationBufferEntries = 100000;
  static constexpr std::int32_t kDefaultCompressionLevel = 5;
  // The index format version written to nvid.xml.
  static constexpr int kIndexVersion = 26;

  // console receives the run's console lines and must outlive the corpus.
  CCorpus(const IndexerOptions& options, std::ostream& console);
  virtual ~CCorpus();
  CCorpus(const CCorpus&) = delete;
  CCorpus& operator=(const CCorpus&) = delete;

  // Reads the corpus parameter file at path (made absolute against the
  // working directory) through the one reader (corpus_model/
  // parameter_file.h); unknown names and rootpath are ignored. A file that
  // is missing, not a file, unreadable, ill-formed (the parser's first
  // error, with its place) or another document is refused naming the file;
  // a drive-letter path in a parameter the indexer uses is refused too.
  platform::Status ReadParameters(std::string_view path);

  // Reads etc/file_index.xml: the enabled "file" entries, in order. A
  // missing or ill-formed list is the parser's error.
  platform::Status ReadFileList();

  // Writes nvid.xml to the index directory, exactly <nuvro_index ver="26"/>.
  // Throws CDiskWriteErr ("id", 0, 0) when it cannot be written.
  void WriteIndexId() const;

  // Threads that index the corpus texts ahead of the indexer's own thread:
  // 0 for none, -1 (the default) for as many as the machine's cores allow.
  // Every number gives the same index, logs and console output.
  void SetTextWorkers(int workers) { textWorkers_ = workers; }

  // The indexing pipeline. It catches every failure of its own, reports it
  // in corpuslog.xml (or, when no log can be created, on the console and in
  // fatal_err.txt) and records it in the outcome flags.
  void Index();

  // The exit code after Index.
  int GetExitCode() const;

  // A parameter value as a path: an absolute value as it stands, any other
  // appended to the root directory; name, validate and grammarcache as they
  // stand.
  std::u16string GetPath(int parameter) const;
  // GetPath, then "/" unless that is empty or ends with a separator, then
  // the file name.
  std::u16string JoinPath(int parameter, std::u16string_view fileName) const;
  const std::u16string& parameter(int number) const;

  // Texts of the run: 0 the header, 1 the bibliography, then the file list.
  int GetTextCount() const { return static_cast<int>(files_.size()) + 2; }
  std::u16string GetTextName(int text) const;
  std::u16string GetTextId(int text) const;
  std::u16string GetTextPath(int text) const;
  // The path recorded for a text or entity file in the index: relative to
  // the text directory (so a corpus can be moved with its index), or the
  // path as it stands when it cannot be made relative.
  std::u16string RecordedPath(std::u16string_view path) const;
  const std::vector<std::u16string>& files() const { return files_; }

  const IndexerOptions& options() const { return options_; }
  // The larger of -l and 100000.
  std::int32_t locationBufferEntries() const { return locationBufferEntries_; }
  // -s when it is 0 to 9, else 5.
  std::int32_t compressionLevel() const { return compressionLevel_; }
  bool validationOn() const { return parameters_[kValidate] == u"on"; }
  bool grammarCacheOn() const { return parameters_[kGrammarCache] == u"on"; }

  // Counters and outcome flags of the run, kept by the pipeline.
  struct Outcome {
    bool headerError = false;
    bool outOfMemory = false;
    bool diskWriteError = false;
    bool otherFatalError = false;
    bool createError = false;
    int skippedTexts = 0;
    int xmlErrorTotal = 0;
    int workerTexts = 0;  // texts indexed by the workers and replayed
  };
  const Outcome& outcome() const { return outcome_; }

  // The next number of the run's text-entity counter (texts and their
  // external entities, from 0 in reading order).
  int TakeTextEntityNumber() { return textEntityCounter_++; }
  // The start and end of an external parsed entity inside the text being
  // indexed. systemId: as declared; resolved: the identifier the parser
  // opened (empty when unknown). The entity's reader becomes the indexer's
  // current one.
  void EnterEntity(std::u16string_view name, std::u16string_view systemId,
                   std::u16string_view resolved, CIndexer& indexer);
  void LeaveEntity(CIndexer& indexer);

 private:
  // The steps of the pipeline after the banner; failures propagate as the
  // indexer's exceptions to Index, which reports them.
  void IndexTexts(IndexingLog& log);
  void Banner(IndexingLog& log, std::string_view locale) const;
  // False when the header cannot be used; headerMissing when it cannot be
  // read at all.
  bool ReadHeader(CIndexer& indexer, bool& headerMissing);
  // Phase 1 for one text with the run's parser; false when the text could
  // not be read.
  bool IndexFile(int text, CIndexer& indexer, xercesc::SAX2XMLReader& parser,
                 TarvIndexContentHandler& handler);
  static bool ReportHeaderError(int code, std::u16string_view message, void* self);
  // The reader of text, loaded (ahead, when it was the text prefetched).
  std::unique_ptr<CTextReader> TakeReader(int text, CIndexer& indexer);
  // Starts loading text on another thread while the current one is parsed.
  void Prefetch(int text, CIndexer& indexer);
  // A worker's copy of the header, read and prepared as ReadHeader does,
  // faults unreported; false when it cannot be used.
  bool LoadHeaderCopy(corpus_model::CTarvHeaderReader& header) const;
  // What ReadHeader does to a header that was read; true when the header
  // has no reference section and the default references were put in.
  static bool PrepareHeader(corpus_model::CTarvHeaderReader& header);
  // The texts from 2 on, indexed on worker threads into journals.
  class TextPool;
  // Indexes text (from 2 on) into journal with a worker's own indexer,
  // parser and handler.
  void IndexIntoJournal(int text, CTextJournal& journal, CIndexer& indexer,
                        xercesc::SAX2XMLReader& parser, TarvIndexContentHandler& handler) const;
  // The end of IndexFile for a text indexed into journal.
  void ReplayFile(CTextJournal& journal, CIndexer& indexer);
  // A parsed text's end: the error total, CIndexer::EndText and the rate
  // (units per second of `seconds`).
  void EndFile(int text, int parseErrors, double seconds, CIndexer& indexer);

  IndexerOptions options_;
  std::int32_t locationBufferEntries_;
  std::int32_t compressionLevel_;
  std::ostream& console_;
  std::array<std::u16string, kParameterCount> parameters_;
  std::u16string rootPath_;  // ends with "/" once a parameter file was read
  std::vector<std::u16string> files_;
  Outcome outcome_;
  // Texts and their external entities, numbered together in reading order.
  int textEntityCounter_ = 0;
  std::unique_ptr<corpus_model::CTarvHeaderReader> header_;
  CIndexer* indexer_ = nullptr;  // while the pipeline runs
  int entityDepth_ = 0;
  // UTF-16 units of the current text and of its external entities.
  std::int64_t unitCount_ = 0;
  // The text loading ahead: its number (-1 for none), its reader and the
  // load, which alone touches the reader until it is waited for.
  // Texts from 2 on are indexed by the workers: nothing is loaded ahead.
  bool workersOn_ = false;
  int textWorkers_ = -1;
  int prefetchText_ = -1;
  std::unique_ptr<CTextReader> prefetchReader_;
  std::future<void> prefetchLoad_;
};

}  // namespace indexer
