// examples/vostel_run.cpp
//
// vostel_run: opens a corpus in process through the legacy library vostel
// and runs legacy protocol lines, printing each line and its reply.
//
//   vostel_run [-t tempdir] [-l] [-f commandfile] corpus_parameters.xml [line ...]
//
// A command file holds one line per command (empty lines and lines that
// begin with "#" are skipped); lines given after the parameter file run
// after it. -l writes the server log syslog.txt in tempdir; tempdir
// defaults to a new directory under the system's temporary directory,
// removed at the end. When the corpus does not open, the library's
// start-up log is printed. Exit code 0 when the corpus opened and every
// line ran, 2 when it did not open or the command line is wrong.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "platform/system.h"
#include "platform/text.h"
#include "vostel/include/vostel.h"

namespace {

const char kUsage[] =
    "Usage: vostel_run [-t tempdir] [-l] [-f commandfile] corpus_parameters.xml [line ...]\n"
    "  -t tempdir     the server's temporary directory (default: a new one under $TMPDIR, else /tmp,\n"
    "                 removed at the end)\n"
    "  -l             write the server log syslog.txt in the temporary directory\n"
    "  -f commandfile run the lines of a file first, one command a line (empty lines and lines\n"
    "                 that begin with # are skipped)\n"
    "  -h, --help     print this text\n"
    "Each line after the parameter file is one legacy protocol command (\"INFO me\", \"SOLVE q1 <cql>...\");\n"
    "each is printed after \"> \", then its reply.\n";

int usage() {
  std::cerr << kUsage;
  return 2;
}

int neverStop() { return 0; }

}  // namespace

int main(int argc, char** argv) {
  std::string tempDir;
  std::string commandFile;
  bool log = false;
  int i = 1;
  for (; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "-t" && i + 1 < argc) tempDir = argv[++i];
    else if (a == "-f" && i + 1 < argc) commandFile = argv[++i];
    else if (a == "-l") log = true;
    else if (a == "-h" || a == "--help") {
      std::cout << kUsage;
      return 0;
    }
    else if (!a.empty() && a[0] == '-') return usage();
    else break;
  }
  if (i >= argc) return usage();
  const std::string parameterFile = argv[i++];
  std::vector<std::string> lines;
  if (!commandFile.empty()) {
    std::ifstream in(commandFile, std::ios::binary);
    if (!in) {
      std::cerr << "vostel_run: cannot read " << commandFile << "\n";
      return 2;
    }
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!line.empty() && line[0] != '#') lines.push_back(line);
    }
  }
  for (; i < argc; ++i) lines.emplace_back(argv[i]);

  // The start-up log lies in a directory of our own, not in tempdir: the
  // library reports a tempdir it cannot use in that log.
  std::filesystem::path scratch;
  if (!platform::makeTempDirectory(platform::systemTempDirectory(), "vostel-run-", scratch)) {
    std::cerr << "vostel_run: cannot make a temporary directory\n";
    return 2;
  }
  if (tempDir.empty()) tempDir = scratch.string();
  const std::string bootLog = (scratch / "serverbootlog.txt").string();
  int code = 0;
  if (InitServer(parameterFile.c_str(), neverStop, log ? 1 : 0, tempDir.c_str(), bootLog.c_str()) != 1) {
    std::ifstream boot(bootLog, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(boot)), std::istreambuf_iterator<char>());
    std::cerr << "vostel_run: the corpus did not open: "
              << (text.empty() ? std::string("Unknown error starting server\n") : text);
    if (!text.empty() && text.back() != '\n') std::cerr << '\n';
    code = 2;
  } else {
    for (const std::string& line : lines) {
      const std::u16string request = platform::utf8ToUtf16(line);
      const char16_t* reply = nullptr;
      XServer(request.c_str(), &reply);
      std::cout << "> " << line << "\n" << platform::utf16ToUtf8(reply) << "\n";
    }
  }
  std::error_code ec;
  std::filesystem::remove_all(scratch, ec);
  return code;
}
