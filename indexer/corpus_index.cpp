// indexer/corpus_index.cpp
//
// CCorpus::Index: the indexing pipeline of one run, and the one place
// where its failures are caught, logged and turned into outcome flags.
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>

#include <xercesc/sax/SAXException.hpp>

#include "indexer/corpus.h"
#include "indexer/errors.h"
#include "indexer/fatal_error.h"
#include "indexer/indexing_log.h"
#include "platform/format.h"
#include "platform/text.h"
#include "platform/xml.h"

namespace indexer {

namespace {

constexpr int kVersion[4] = {1, 22, 12, 24};
constexpr const char* kFatalConsoleLine = "Fatal error, see log for details";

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

void CCorpus::IndexTexts(IndexingLog&) {
  // Reading the corpus header, phase 1 over the texts, the grammar and
  // phase 2 plug in here. Until they do, a run must not look successful.
  throw CInternalErr("the indexing pipeline is not available in this build");
}

}  // namespace indexer
