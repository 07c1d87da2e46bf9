// indexer/indexer_main.h
//
// The nuvra-indexer program: its command line, the run sequence around the
// pipeline and the exit codes
//   0 success                      6 at least one text skipped
//   1 bad command line             7 XML errors in texts
//   2 XML parser start-up failed   8 out of memory
//   3 parameter file unreadable    9 disk write error
//   4 file list unreadable        10 other fatal error
//   5 corpus header error         11 a file or the index directory cannot be
//                                    created or written
// Everything writes to the console stream it is given (main passes cout).
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "indexer/corpus.h"

namespace indexer {

struct CommandLine {
  IndexerOptions options;
  bool error = false;           // an argument that is no option, or one without its value
  bool listConverters = false;  // -e: everything else is disregarded
  bool help = false;            // -h or --help: the usage text, exit 0
};

// Parses the arguments after the program name. Options are compared whole
// and case-sensitively; -l and -s take a count of decimal digits (larger
// than the int32 range gives its largest value); a negative number or one
// that is none is a command-line error.
CommandLine parseCommandLine(const std::vector<std::string>& args);

// The usage text, eight lines.
void PrintUsage(std::ostream& out);

// One line per converter ICU knows, in ICU's order: its MIME name where ICU
// has one, else ICU's own name.
void ListConverters(std::ostream& out);

// The run sequence: parser start-up, parameters, file list, nvid.xml, the
// pipeline. Returns the exit code.
int RunIndexing(const IndexerOptions& options, std::ostream& console);

// The program: argv[0] is the program name. Returns the exit code.
int IndexerMain(int argc, const char* const* argv, std::ostream& console);

}  // namespace indexer
