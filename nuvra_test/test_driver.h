// nuvra_test/test_driver.h
//
// The regression test driver behind the program nuvra_test: its command
// line, the comparison of a script's recorded hits with a server's current
// ones, and create mode, which records the current hits into the script.
//
// A script is XML: every "test" element of the document (in document
// order) has an "id", an optional "max" (the most hits compared; absent,
// unparsable or 0 means 5), a "query" whose text is a CQL query and a
// "resultset" with one "result" per expected hit: the hit's getText(0, -1),
// normalised (runs of blanks, tabs and line ends are one blank; none at
// either end). Only a test's first query and first result set count.
// Recording (create mode) replaces each test's result sets with its
// current hits and keeps the rest of the script as it was: comments,
// other elements and the layout.
//
// Single-threaded: a run uses its server from one thread.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "server/include/nuvro.h"

namespace nuvra_test {

// Exit codes of the program.
enum ExitCode : int {
  kPassed = 0,            // every test passed, or create mode finished
  kFailed = 1,            // at least one test failed
  kBadCommandLine = 1001,
  kNoServer = 1002,       // the factory returned no server
  kUncaught = 1003,       // an API error ended the run
  kScriptUnreadable = 1004,
  kNothingCompared = 1005,  // no test of the script has a result set
  kCannotWrite = 1006,    // create mode could not write the script
};

struct Options {
  std::string parameterFile;  // -p: open the corpus in process
  std::string host;           // -u: a network server
  int port = 7000;            // -l
  std::string user;           // -U: the login at that server
  std::string script;         // -s
  bool create = false;        // -c
};

// Reads the arguments after the program name. Options are compared whole
// and case-sensitively; a later option overrides an earlier one. False for
// an unknown argument, an option without its value, a port that is no
// decimal number from 1 to 65535, not exactly one of -p and -u, or -U
// without -u.
bool parseCommandLine(const std::vector<std::string>& arguments, Options& options);
// Whether the arguments ask for the usage text alone (-h or --help).
bool asksForHelp(const std::vector<std::string>& arguments);

// The usage text, printed for a bad command line.
extern const char* const kUsage;

// Runs of tab, line feed, carriage return and space become one space;
// leading and trailing ones go.
std::u16string normalise(std::u16string_view text);

// Where two texts first differ: the position (from 0) and the UTF-16 unit
// of each there, -1 for a position past the end of a text. Position -1
// when they are equal.
struct Difference {
  int position = -1;
  int expected = -1;
  int actual = -1;
};
Difference firstDifference(std::u16string_view expected, std::u16string_view actual);

// One run of a script against a server: compares (or, in create mode,
// records) and returns the exit code. The driver's messages go to out; the
// reasons behind them (an API error's text, why the script could not be
// written) to err. Xerces must be initialised around it.
int runScript(NUVRO_NAMESPACE::CNuvroInterface& server, const std::string& scriptPath, bool create,
              std::ostream& out, std::ostream& err);

// The whole program: command line, opening the server, the run.
int runProgram(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

}  // namespace nuvra_test
