// indexer/indexer_main.cpp
#include "indexer/indexer_main.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <optional>

#include <unicode/ucnv.h>
#include <xercesc/util/XMLException.hpp>

#include "indexer/errors.h"
#include "indexer/fatal_error.h"
#include "platform/locale.h"
#include "platform/text.h"
#include "platform/xml.h"

namespace indexer {

namespace {

// A count of -l or -s: decimal digits only (a leading "+" allowed), clamped
// to the int32 range; false for anything else. A negative count or text
// that is no number is a mistake, never a request for the default.
bool toCount(const std::string& text, std::int32_t& out) {
  // A plus sign is skipped only when something follows it: "+7" starts at index 1, while a lone
  // "+" starts at 0 and fails the digit test below. The next line therefore refuses just the empty
  // string.
  std::size_t i = text.size() > 1 && text[0] == '+' ? 1 : 0;
  if (i == text.size()) return false;
  std::int64_t v = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    // Holding v at 2147483648 keeps v * 10 within 64 bits however many digits follow. For
    // "99999999999" it reaches that bound at the tenth digit, stays there, and leaves as
    // 2147483647. The loop still reads on, so a letter after a huge number is refused.
    v = std::min<std::int64_t>(v * 10 + (text[i] - '0'), std::int64_t{INT32_MAX} + 1);
  }
  out = static_cast<std::int32_t>(std::min<std::int64_t>(v, INT32_MAX));
  return true;
}

}  // namespace

CommandLine parseCommandLine(const std::vector<std::string>& args) {
  CommandLine cl;
  // Gathered before any option is examined, so the text is complete even when -e or -h ends the
  // parse early; IndexerMain quotes it in its error report.
  for (const std::string& a : args) cl.options.commandLine += a + " ";
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    bool hasValue = i + 1 < args.size();
    // A value is taken whatever it looks like: "-p -d" names a parameter file "-d" and does not
    // switch the dump on. With "-p" as the last argument hasValue is false, and the chain falls
    // through to the error branch. A repeated option overwrites the earlier value.
    if (a == "-p" && hasValue) {
      cl.options.parameterFile = args[++i];
    } else if (a == "-d") {
      cl.options.dump = true;
    } else if (a == "-f") {
      cl.options.frequencyTables = true;
    } else if (a == "-e") {
      cl.listConverters = true;
      return cl;
    } else if (a == "-h" || a == "--help") {
      cl.help = true;
      return cl;
    } else if (a == "-m") {
      cl.options.memoryStatistics = true;
    } else if (a == "-l" && hasValue) {
      if (!toCount(args[++i], cl.options.locationBufferEntries)) cl.error = true;
    } else if (a == "-s" && hasValue) {
      if (!toCount(args[++i], cl.options.compressionLevel)) cl.error = true;
    } else if (a == "-b" && hasValue) {
      cl.options.bValue = args[++i];
    } else {
      cl.error = true;
    }
  }
  return cl;
}

void PrintUsage(std::ostream& out) {
  out << "Usage: nuvra-indexer [-p params] [-f] [-d] [-l entries] [-s level] [-e] [-m] [-b value]\n"
         "-p params: use params as parameter file (default corpus_parameters.xml here)\n"
         "-f: make frequency table\n"
         "-d: dump index as text (every index entry into log.txt)\n"
         "-l entries: set loc buffer to hold entries entries (default and least 100000)\n"
         "-s level: compression level 0 to 9 of the occurrence files (default 5)\n"
         "-e: list known converters and exit\n"
         "-m: accepted, no effect (once: dump system memory parameters)\n"
         "-b value: accepted, no effect\n"
         "-h, --help: print this text and exit\n"
         "Exit codes: 0 success, 1 bad command line, 2 parser start-up, 3 parameter file, 4 file list,\n"
         "5 header, 6 skipped texts, 7 XML errors in texts, 8 memory, 9 disk write, 10 other fatal\n"
         "error, 11 index directory not writable or a file not creatable.\n";
  out.flush();
}

void ListConverters(std::ostream& out) {
  int32_t count = ucnv_countAvailable();
  for (int32_t i = 0; i < count; ++i) {
    const char* name = ucnv_getAvailableName(i);
    if (name == nullptr) continue;
    // Must start afresh for each converter, because ICU functions do nothing when handed a status
    // that already holds a failure.
    UErrorCode status = U_ZERO_ERROR;
    const char* mime = ucnv_getStandardName(name, "MIME", &status);
    out << (U_SUCCESS(status) && mime != nullptr ? mime : name) << '\n';
  }
  out.flush();
}

int RunIndexing(const IndexerOptions& options, std::ostream& console) {
  // Declared outside the try block so that the parser platform lives until the function returns.
  // It is also constructed before corpus and hence destroyed after it.
  std::optional<platform::XmlPlatform> xml;
  try {
    xml.emplace();
  } catch (const xercesc::XMLException& e) {
    WriteFatalError("Error during Xerces initialization", platform::xview(e.getMessage()), console);
    return 2;
  }

  CCorpus corpus(options, console);
  if (platform::Status s = corpus.ReadParameters(options.parameterFile); !s) {
    WriteFatalError("Error processing parameter file", s.message(), console);
    return 3;
  }
  if (platform::Status s = corpus.ReadFileList(); !s) {
    WriteFatalError("Error processing file list", s.message(), console);
    return 4;
  }
  // Done before the pipeline starts, so an index directory that cannot be written ends the run
  // with 11 before any text is indexed.
  try {
    corpus.WriteIndexId();
  } catch (const CDiskWriteErr&) {
    WriteFatalError("Index directory does not exist or cannot be written.",
                    platform::utf16ToUtf8(corpus.GetPath(CCorpus::kIndexPath)), console);
    return 11;
  }
  corpus.Index();
  return corpus.GetExitCode();
}

int IndexerMain(int argc, const char* const* argv, std::ostream& console) {
  platform::pinDefaultLocale();
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  CommandLine cl = parseCommandLine(args);
  // The order of these tests decides mixed command lines: "-x -h" sets both error and help, yet
  // prints the usage once and returns 0. Only a line with neither -e nor -h can end in 1.
  if (cl.listConverters) {
    ListConverters(console);
    return 0;
  }
  if (cl.help) {
    PrintUsage(console);
    return 0;
  }
  if (cl.error) {
    PrintUsage(console);
    WriteFatalError("Command line error", cl.options.commandLine, console);
    return 1;
  }
  return RunIndexing(cl.options, console);
}

}  // namespace indexer
