// indexer/corpus_index.cpp
//
// CCorpus::Index: the indexing pipeline of one run, and the one place
// where its failures are caught, logged and turned into outcome flags.
#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <system_error>
#include <thread>

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/parsers/SAX2XMLReaderImpl.hpp>
#include <xercesc/sax/SAXException.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>
#include <xercesc/sax2/XMLReaderFactory.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLUni.hpp>

#include "corpus_model/tarv_header_reader.h"

#include "indexer/corpus.h"
#include "indexer/errors.h"
#include "indexer/fatal_error.h"
#include "indexer/index_content_handler.h"
#include "indexer/indexing_log.h"
#include "indexer/log_markup.h"
#include "indexer/structural_indexer.h"
#include "indexer/text_journal.h"
#include "index_core/text_reader.h"
#include "index_core/tokeniser.h"
#include "platform/format.h"
#include "platform/path.h"
#include "platform/system.h"
#include "platform/text.h"
#include "platform/xml.h"

namespace indexer {

namespace {

using corpus_model::CTarvHeaderReader;

constexpr int kVersion[4] = {1, 22, 12, 24};
constexpr const char* kFatalConsoleLine = "Fatal error, see log for details";
// Entity references one text may expand (nested ones included): the
// parser's own bound, behind the content handler's, which is lower and
// ends the text at once.
constexpr XMLSize_t kEntityExpansionLimit = 2000000;

// The run's parser settings, for the indexer's parser and the workers'.
std::unique_ptr<xercesc::SAX2XMLReader> makeParser(const CCorpus& run,
                                                   xercesc::SecurityManager& security,
                                                   TarvIndexContentHandler& handler) {
  std::unique_ptr<xercesc::SAX2XMLReader> parser(xercesc::XMLReaderFactory::createXMLReader());
  parser->setFeature(xercesc::XMLUni::fgSAX2CoreValidation, run.validationOn());
  parser->setFeature(xercesc::XMLUni::fgXercesDynamic, true);
  if (run.grammarCacheOn()) {
    parser->setFeature(xercesc::XMLUni::fgXercesCacheGrammarFromParse, true);
    parser->setFeature(xercesc::XMLUni::fgXercesUseCachedGrammarInParse, true);
  }
  parser->setFeature(xercesc::XMLUni::fgXercesContinueAfterFatalError, true);
  // Bounds entity expansion: a text full of nested entities ends in a
  // parse error instead of exhausting memory. The limit is far above
  // Xerces' default of 50000, which a long text that spells its special
  // characters as entities reaches honestly.
  security.setEntityExpansionLimit(kEntityExpansionLimit);
  parser->setProperty(xercesc::XMLUni::fgXercesSecurityManager, &security);
  parser->setContentHandler(&handler);
  parser->setErrorHandler(&handler);
  parser->setLexicalHandler(&handler);
  parser->setDeclarationHandler(&handler);
  // The SAX2 interface has no slot for a resolver that is told the base of
  // an identifier; the reader the factory makes has.
  auto* impl = dynamic_cast<xercesc::SAX2XMLReaderImpl*>(parser.get());
  if (impl == nullptr) throw std::logic_error("the XML reader takes no entity resolver");
  impl->setXMLEntityResolver(handler.Resolver());
  return parser;
}

// Whether a text may need what a parser keeps from one text to the next
// (cached grammars, declared entities, their files): a document type or a
// schema. Such a text is indexed on the indexer's own thread.
// Parses one loaded text; the parse errors it counts (one more when the
// parse ends by an exception), bounded so that adding them cannot wrap.
int parseText(const CTextReader& reader, xercesc::SAX2XMLReader& parser,
              TarvIndexContentHandler& handler) {
  std::unique_ptr<xercesc::MemBufInputSource> source = reader.InputSource();
  int thrown = 0;
  try {
    parser.parse(*source);
  } catch (const xercesc::OutOfMemoryException&) {
    throw CMemoryErr("parser", 0, 0);
  } catch (const xercesc::XMLException& e) {
    // The parser gave up on this text; the run goes on with the next.
    handler.ReportException(platform::xview(e.getMessage()));
    thrown = 1;
  } catch (const TarvIndexContentHandler::TextAbandoned&) {
    handler.EndAbandonedText();
    thrown = 1;
  }
  return static_cast<int>(
             std::min<XMLSize_t>(parser.getErrorCount(), std::numeric_limits<int>::max() - 1)) +
         thrown;
}

bool needsRunParser(std::u16string_view text) {
  return text.find(u"<!DOCTYPE") != std::u16string_view::npos ||
         text.find(u"schemaLocation") != std::u16string_view::npos;
}

}  // namespace

void CCorpus::Banner(IndexingLog& log, std::string_view locale) const {
  log.log(u"note", platform::format(u"Nuvra-indexer version %d.%d.%d.%d built %S", kVersion[0],
                                    kVersion[1], kVersion[2], kVersion[3], __DATE__));
  log.log(u"note", platform::format(u"Command line options: %S", options_.commandLine));
  log.log(u"note", platform::format(u"Language set to: %S", std::string(locale)));
}

void CCorpus::Index() {
  std::unique_ptr<IndexingLog> log;
  try {
    log = std::make_unique<IndexingLog>(GetPath(kEtcPath), console_);
  } catch (CDiskCreateErr* e) {
    std::unique_ptr<CDiskCreateErr> owned(e);
    // There is no log to write to: the message goes where pre-run
    // failures go.
    writeFatalMessage(platform::format8("Error creating %s - %S", owned->path, owned->errorText),
                      console_);
    outcome_.createError = true;
    return;
  }

  textEntityCounter_ = 0;
  outcome_.xmlErrorTotal = 0;
  outcome_.skippedTexts = 0;
  log->writeRoot(parameter(kName));
  // No language is known before the header is read.
  Banner(*log, "-");

  auto fatal = [&](std::u16string_view message, bool console) {
    if (console) console_ << kFatalConsoleLine << '\n' << std::flush;
    log->log(u"fatal-error", message);
  };
  try {
    IndexTexts(*log);
  } catch (const CMemoryErr& e) {
    fatal(platform::format(u"Out of memory (%S,%dx%d)", e.label, e.count, e.size), true);
    outcome_.outOfMemory = true;
  } catch (const std::bad_alloc&) {
    fatal(platform::format(u"Out of memory (%S,%dx%d)", "allocation", 0, 0), true);
    outcome_.outOfMemory = true;
  } catch (const CDiskWriteErr& e) {
    std::u16string message =
        platform::format(u"Disk write error (%d, %d, %S)", e.wanted, e.written, e.label);
    if (!e.detail.empty()) message += platform::format(u": %S", e.detail);
    fatal(message, true);
    outcome_.diskWriteError = true;
  } catch (CDiskCreateErr* e) {
    std::unique_ptr<CDiskCreateErr> owned(e);
    fatal(platform::format(u"Error creating %s - %S", owned->path, owned->errorText), false);
    outcome_.createError = true;
  } catch (const xercesc::SAXException& e) {
    log->log(u"parse-error", platform::format(u"Parse error %s", platform::xview(e.getMessage())));
    outcome_.otherFatalError = true;
  } catch (const CInternalErr& e) {
    fatal(platform::format(u"Unknown error in indexer(%S)", e.what), true);
    outcome_.otherFatalError = true;
  } catch (const std::exception& e) {
    fatal(platform::format(u"Unknown error in indexer(%S)", e.what()), true);
    outcome_.otherFatalError = true;
  } catch (...) {
    fatal(platform::format(u"Unknown error in indexer(%S)", std::strerror(errno)), true);
    outcome_.otherFatalError = true;
  }

  // A log that lost entries is a failed write like any other.
  platform::Status closed = log->CloseLog();
  if (!closed) {
    console_ << platform::format8("Disk write error (0, 0, log): %s", closed.message()) << '\n'
             << std::flush;
    outcome_.diskWriteError = true;
  }
}

bool CCorpus::ReportHeaderError(int, std::u16string_view message, void* self) {
  auto* corpus = static_cast<CCorpus*>(self);
  if (corpus->indexer_ != nullptr) corpus->indexer_->HeaderError(message);
  return true;
}

bool CCorpus::ReadHeader(CIndexer& indexer, bool& headerMissing) {
  headerMissing = false;
  header_->SetErrorCallback(&CCorpus::ReportHeaderError, this);
  const std::u16string path = GetPath(kHeaderPath);
  try {
    // A header that is no teiHeader ends the load with the reader's error.
    const int loaded = header_->Load(path);
    if (loaded != CTarvHeaderReader::kLoadOk) {
      // The parser's own messages say what is wrong with the file.
      if (loaded == CTarvHeaderReader::kLoadCannotOpen && header_->parseMessages().empty())
        indexer.HeaderError(platform::format(u"Cannot open file %s", path));
      for (const std::u16string& m : header_->parseMessages()) indexer.HeaderError(m);
      headerMissing = loaded == CTarvHeaderReader::kLoadCannotOpen;
      return false;
    }
    header_->ReadElementSpec();
    header_->ReadRefSpec();
    header_->ReadKeySpec();
    header_->ReadIndexPolicies();
    header_->ReadTaxonomies();
    header_->ReadLanguages();
    header_->ReadCodeBooks();
  } catch (corpus_model::CHeaderError* e) {
    delete e;
    return false;
  }
  if (PrepareHeader(*header_))
    indexer.log(u"note",
                u"The header has no reference specification: the default references are used "
                u"(texts are documents named by sysid(), units are lines by lineno())");
  return true;
}

bool CCorpus::PrepareHeader(CTarvHeaderReader& header) {
  // A word element is one word, never an element of the index.
  for (const std::u16string& name : header.wordElements)
    if (corpus_model::_eltspec* e = header.FindElement(name))
      e->switches = corpus_model::kWordElementSwitches;
  // A lemma key's value is counted for the grammar, not indexed as an
  // attribute value.
  for (const corpus_model::_addkey& key : header.keys) {
    if (!key.lemmaKey || key.nameSource || key.elements.empty()) continue;
    for (const std::u16string& element : key.elements)
      if (corpus_model::_attspec* a = header.FindAttribute(element, key.attribute))
        a->policy = corpus_model::kPolicyNone;
  }
  // Without a reference section every word would lie in the bibliography's
  // document and no text would have a label: the section's own defaults
  // apply (a new header made from the skeleton has none).
  if (header.legacyMode || header.FindSection(CTarvHeaderReader::kRefSpecSection) != nullptr)
    return false;
  header.nullLabel = u"none";
  header.references.assign(2, corpus_model::_lab());
  header.references[0].pseudoSource = true;
  header.references[0].pseudoKind = corpus_model::kPseudoSysId;
  header.references[0].noElements = true;
  header.references[1].pseudoSource = true;
  header.references[1].pseudoKind = corpus_model::kPseudoLineNo;
  header.references[1].noElements = true;
  header.references[1].scope = true;
  return true;
}

bool CCorpus::LoadHeaderCopy(CTarvHeaderReader& header) const {
  try {
    if (header.Load(GetPath(kHeaderPath)) != CTarvHeaderReader::kLoadOk) return false;
    header.ReadElementSpec();
    header.ReadRefSpec();
    header.ReadKeySpec();
    header.ReadIndexPolicies();
    header.ReadTaxonomies();
    header.ReadLanguages();
    header.ReadCodeBooks();
  } catch (corpus_model::CHeaderError* e) {
    delete e;
    return false;
  }
  PrepareHeader(header);
  return true;
}

void CCorpus::EnterEntity(std::u16string_view name, std::u16string_view systemId,
                          std::u16string_view resolved, CIndexer& indexer) {
  ++entityDepth_;
  for (int d = 0; d < entityDepth_; ++d) console_ << "   " << platform::utf16ToUtf8(name) << '\n';
  console_ << std::flush;
  // The file the parser opened (the resolver checked it lies inside the
  // corpus); a refused entity was read by nobody and is not read here.
  constexpr std::u16string_view kFileScheme = u"file://";
  const std::u16string path(resolved.substr(0, kFileScheme.size()) == kFileScheme
                                ? resolved.substr(kFileScheme.size())
                                : resolved);
  auto reader = std::make_unique<CTextReader>(path, &indexer);
  if (!path.empty() && reader->Read()) unitCount_ += static_cast<std::int64_t>(reader->unitCount());
  indexer.PushEntity(std::move(reader), systemId);
}

void CCorpus::LeaveEntity(CIndexer& indexer) {
  indexer.PopEntity();
  if (entityDepth_ > 0) --entityDepth_;
}

std::unique_ptr<CTextReader> CCorpus::TakeReader(int text, CIndexer& indexer) {
  if (prefetchText_ == text) {
    prefetchText_ = -1;
    prefetchLoad_.get();  // a failure to allocate surfaces here, as it would have in Load
    return std::move(prefetchReader_);
  }
  auto reader = std::make_unique<CTextReader>(GetTextPath(text), &indexer);
  reader->Load();
  return reader;
}

void CCorpus::Prefetch(int text, CIndexer& indexer) {
  prefetchReader_ = std::make_unique<CTextReader>(GetTextPath(text), &indexer);
  prefetchText_ = text;
  CTextReader* reader = prefetchReader_.get();
  try {
    prefetchLoad_ = std::async(std::launch::async, [reader] { reader->Load(); });
  } catch (const std::system_error&) {
    // No thread to be had: the text is read when its turn comes.
    prefetchText_ = -1;
    prefetchReader_.reset();
  }
}

bool CCorpus::IndexFile(int text, CIndexer& indexer, xercesc::SAX2XMLReader& parser,
                        TarvIndexContentHandler& handler) {
  entityDepth_ = 0;
  const double started = platform::steadySeconds();
  const std::u16string name = GetTextName(text);
  indexer.BeginText(name, GetTextId(text), text);
  std::unique_ptr<CTextReader> loaded = TakeReader(text, indexer);
  CTextReader& reader = *loaded;
  // The header and the bibliography come first, alone: the texts' list is
  // known once they are read.
  if (!workersOn_ && text >= 1 && text + 1 < GetTextCount()) Prefetch(text + 1, indexer);
  if (!reader.ReportLoad()) {
    indexer.SkipText(name);
    // The header and the bibliography have outcomes of their own.
    if (text >= 2) ++outcome_.skippedTexts;
    return false;
  }
  unitCount_ = static_cast<std::int64_t>(reader.unitCount());
  indexer.OpenText(&reader);
  const int parseErrors = parseText(reader, parser, handler);
  EndFile(text, parseErrors, platform::steadySeconds() - started, indexer);
  return true;
}

void CCorpus::IndexIntoJournal(int text, CTextJournal& journal, CIndexer& indexer,
                               xercesc::SAX2XMLReader& parser,
                               TarvIndexContentHandler& handler) const {
  journal.Clear();
  journal.text = text;
  std::unique_ptr<CTextReader> reader;
  try {
    reader = std::make_unique<CTextReader>(GetTextPath(text), nullptr);
    // What goes wrong before the parse is met again, and reported, when
    // the text is indexed on the indexer's thread.
    if (!reader->Load() || reader->unitCount() > CTextJournal::kMaxTextUnits ||
        needsRunParser(reader->text())) {
      journal.sequential = true;
      return;
    }
  } catch (...) {
    journal.sequential = true;
    return;
  }
  const double started = platform::steadySeconds();
  handler.ResetText();
  indexer.BeginJournal(&journal);
  try {
    indexer.BeginText(GetTextName(text), GetTextId(text), text);
    (void)reader->ReportLoad();
    indexer.OpenText(reader.get());
    journal.parseErrors = parseText(*reader, parser, handler);
  } catch (...) {
    journal.failure = std::current_exception();
  }
  indexer.EndJournal();
  journal.unitCount = static_cast<std::int64_t>(reader->unitCount());
  journal.seconds = platform::steadySeconds() - started;
}

void CCorpus::ReplayFile(CTextJournal& journal, CIndexer& indexer) {
  entityDepth_ = 0;
  indexer.ReplayText(journal);
  if (journal.failure) std::rethrow_exception(journal.failure);
  unitCount_ = journal.unitCount;
  EndFile(journal.text, journal.parseErrors, journal.seconds, indexer);
}

void CCorpus::EndFile(int text, int parseErrors, double seconds, CIndexer& indexer) {
  // Only whether the total is above 0 matters; it must not wrap.
  const std::int64_t total =
      static_cast<std::int64_t>(outcome_.xmlErrorTotal) + parseErrors + indexer.ErrorCount();
  outcome_.xmlErrorTotal = static_cast<int>(std::min<std::int64_t>(total, 1 << 30));
  indexer.EndText(GetTextName(text), parseErrors);

  // Below the clock's resolution a text counts as taking one microsecond.
  const double elapsed = std::max(seconds, 1e-6);
  const double rate = std::min(static_cast<double>(unitCount_) / elapsed,
                               static_cast<double>(std::numeric_limits<std::int32_t>::max()));
  indexer.log(u"stat", StatMessage(u"rate").attribute(u"i", text).value(
                           static_cast<std::int64_t>(rate)));
}

// Workers take the texts from 2 on in order, each into a journal of a
// ring; a worker waits while the ring is full, so that the texts in flight
// (and their memory) stay bounded. Each worker has a header, an indexer, a
// parser and a handler of its own; the journals go to the indexer's thread
// in text order (Take, then Release to free the slot).
class CCorpus::TextPool {
 public:
  TextPool(const CCorpus& run, int workers)
      : run_(run), slots_(static_cast<std::size_t>(workers) * 3), next_(2) {
    for (Slot& slot : slots_) slot.journal = std::make_unique<CTextJournal>();
    // ICU makes its normaliser on first use; made here, before the
    // workers start, it is plainly there for all of them.
    (void)CTokeniser::Key(u"\u00C9");
    try {
      for (int w = 0; w < workers; ++w) threads_.emplace_back([this] { work(); });
    } catch (...) {
      stop();
      throw;
    }
  }
  ~TextPool() { stop(); }
  TextPool(const TextPool&) = delete;
  TextPool& operator=(const TextPool&) = delete;

  CTextJournal& Take(int text) {
    Slot& slot = slotOf(text);
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return slot.text == text && slot.ready; });
    return *slot.journal;
  }
  void Release(int text) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      Slot& slot = slotOf(text);
      slot.ready = false;
      slot.text = -1;
      released_ = text + 1;
    }
    changed_.notify_all();
  }

 private:
  struct Slot {
    std::unique_ptr<CTextJournal> journal;
    int text = -1;  // the text it holds or is filled with
    bool ready = false;
  };
  Slot& slotOf(int text) { return slots_[static_cast<std::size_t>(text) % slots_.size()]; }

  void stop() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    for (std::thread& t : threads_) t.join();
    threads_.clear();
  }

  void work() {
    // Declared so that each goes before what it refers to.
    std::unique_ptr<CTarvHeaderReader> header;
    std::unique_ptr<CIndexer> indexer;
    std::unique_ptr<TarvIndexContentHandler> handler;
    std::unique_ptr<xercesc::SecurityManager> security;
    std::unique_ptr<xercesc::SAX2XMLReader> parser;
    bool usable = false;
    try {
      header = std::make_unique<CTarvHeaderReader>();
      if (run_.LoadHeaderCopy(*header)) {
        indexer = std::make_unique<CIndexer>(const_cast<CCorpus&>(run_), *header);
        handler = std::make_unique<TarvIndexContentHandler>();
        handler->SetIndexer(indexer.get());
        security = std::make_unique<xercesc::SecurityManager>();
        parser = makeParser(run_, *security, *handler);
        usable = true;
      }
    } catch (...) {
      // Without its own header or parser the worker leaves its texts to
      // the indexer's thread.
    }
    const int count = run_.GetTextCount();
    while (true) {
      int text;
      Slot* slot;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] {
          return stopping_ || next_ >= count ||
                 next_ - released_ < static_cast<int>(slots_.size());
        });
        if (stopping_ || next_ >= count) return;
        text = next_++;
        slot = &slotOf(text);
        slot->text = text;
      }
      CTextJournal& journal = *slot->journal;
      bool indexed = false;
      if (usable) {
        try {
          run_.IndexIntoJournal(text, journal, *indexer, *parser, *handler);
          indexed = true;
        } catch (...) {
          // A journal that could not be finished is not replayed.
        }
      }
      if (!indexed) {
        // Every text taken is handed back, or the indexer's thread would
        // wait for it for ever.
        journal.text = text;
        journal.sequential = true;
      }
      {
        std::lock_guard<std::mutex> lock(mutex_);
        slot->ready = true;
      }
      changed_.notify_all();
    }
  }

  const CCorpus& run_;
  std::vector<Slot> slots_;
  std::vector<std::thread> threads_;
  // Guarded by mutex_: the slots' text and ready, and the counters below.
  std::mutex mutex_;
  std::condition_variable changed_;
  int next_;           // the next text to take
  int released_ = 2;   // texts before it are replayed
  bool stopping_ = false;
};

void CCorpus::IndexTexts(IndexingLog& log) {
  header_ = std::make_unique<CTarvHeaderReader>();
  CIndexer indexer(*this, *header_, log, console_);
  indexer_ = &indexer;
  struct Detach {
    CCorpus& corpus;
    ~Detach() { corpus.indexer_ = nullptr; }
  } detach{*this};

  auto fatal = [&](std::u16string_view message) {
    console_ << kFatalConsoleLine << '\n' << std::flush;
    indexer.log(u"fatal-error", message);
  };
  bool headerMissing = false;
  if (!ReadHeader(indexer, headerMissing)) {
    fatal(headerMissing ? u"Header or bibliography missing" : u"Header error, cannot continue");
    outcome_.headerError = true;
    return;
  }
  indexer.SetUpCorpus(parameter(kName), static_cast<int>(files_.size()),
                      header_->DefaultLanguage());
  indexer.log(u"process", platform::format(u"Phase 1 (%d files)", GetTextCount()));

  TarvIndexContentHandler handler;
  handler.SetIndexer(&indexer);
  xercesc::SecurityManager security;
  std::unique_ptr<xercesc::SAX2XMLReader> parser = makeParser(*this, security, handler);

  // Texts are independent documents: from the first corpus text on,
  // workers parse and index them ahead into journals that are replayed here
  // in order. What a text takes from the texts before it (labels, label
  // counters) is checked at the replay; a text that fails the check, needs
  // the run's parser or could not be read is indexed here instead. The -d
  // dump (each line names the run's own numbers) and counted document
  // labels (numbered through the corpus) would make every text wait for
  // the ones before, and a single core has nothing to share: those runs
  // index every text here.
  const unsigned cores = std::thread::hardware_concurrency();
  outcome_.workerTexts = 0;
  const auto& refs = header_->references;
  std::unique_ptr<TextPool> pool;
  // The indexer's thread and the dictionary's two keep a core each.
  const int workers = textWorkers_ >= 0
                          ? textWorkers_
                          : (cores > 1 ? static_cast<int>(std::clamp<unsigned>(
                                             cores - std::min(cores, 3u), 1, 8))
                                       : 0);
  if (workers > 0 && !options_.dump && GetTextCount() > 3 &&
      !(!refs.empty() && refs[0].countSource)) {
    try {
      pool = std::make_unique<TextPool>(*this, workers);
      workersOn_ = true;
    } catch (const std::system_error&) {
      // No thread to be had: every text is indexed here.
      pool.reset();
    }
  }
  struct WorkersOff {
    CCorpus& corpus;
    ~WorkersOff() { corpus.workersOn_ = false; }
  } workersOff{*this};

  for (int i = 0; i < GetTextCount(); ++i) {
    handler.ResetText();
    if (pool && i >= 2) {
      CTextJournal& journal = pool->Take(i);
      if (!journal.sequential && indexer.CanReplay(journal)) {
        ReplayFile(journal, indexer);
        ++outcome_.workerTexts;
        pool->Release(i);
        continue;
      }
      pool->Release(i);
    }
    if (IndexFile(i, indexer, *parser, handler) || i >= 2) continue;
    // Without the header or the bibliography there is no index to write.
    fatal(u"Header or bibliography missing");
    if (i == 0)
      outcome_.headerError = true;
    else
      outcome_.otherFatalError = true;
    return;
  }
  pool.reset();
  parser.reset();
  indexer.EndPhase1();
  if (indexer.ErrorCount() > 0) indexer.log(u"process", u"Errors in texts, see log");
  indexer.log(u"process", u"Writing grammar");
  indexer.WriteGrammar();
  indexer.Phase2();
}

}  // namespace indexer
