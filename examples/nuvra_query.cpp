// examples/nuvra_query.cpp
//
// nuvra_query: opens a corpus in process through the object API and runs
// CQL queries, printing for each its hit count, its text count and the
// first hits (corpus position, word ordinal, positions covered).
//
//   nuvra_query [-t tempdir] [-n hits] [-f queryfile] corpus_parameters.xml [query ...]
//
// A query file holds one query per line (empty lines and lines that begin
// with "#" are skipped). Solutions are written to tempdir (default: a new
// directory under the system's temporary directory); the hits printed are
// read back from the solution's record file, whose number its handle
// "sol(%d)" carries. Exit code 0 when the corpus opened and every query
// ran, 1 when a query failed, 2 when the corpus did not open or the
// command line is wrong.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "platform/format.h"
#include "platform/system.h"
#include "platform/text.h"
#include "server/include/nuvro.h"

namespace {

using namespace NUVRO_NAMESPACE;

class PrintingMonitor : public CNuvroIBootMonitor {
 public:
  void report(const char16_t* message) override {
    std::cerr << "nuvra_query: " << platform::utf16ToUtf8(message);
    const std::u16string_view m(message);
    if (m.empty() || m.back() != u'\n') std::cerr << '\n';
  }
};

int usage() {
  std::cerr << "usage: nuvra_query [-t tempdir] [-n hits] [-f queryfile] corpus_parameters.xml "
               "[query ...]\n";
  return 2;
}

std::int32_t le32(const unsigned char* p) {
  return static_cast<std::int32_t>(std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 |
                                   std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24);
}

// The first hits of a solution, read from its record file.
void printHits(const std::filesystem::path& temp, const char16_t* handle, int limit) {
  int number = -1;
  if (std::sscanf(platform::utf16ToUtf8(handle).c_str(), "sol(%d)", &number) != 1) return;
  const std::filesystem::path file = temp / platform::format8("x%07d.tmp", number);
  std::ifstream in(file, std::ios::binary);
  unsigned char record[28];
  for (int i = 0; i < limit && in.read(reinterpret_cast<char*>(record), sizeof record); ++i) {
    std::cout << "  hit " << i << ": position " << le32(record + 20) << ", ordinal "
              << le32(record + 16) << ", span " << le32(record + 4) << ", entity "
              << le32(record) << ", bytes " << le32(record + 8) << "+" << le32(record + 12)
              << "\n";
  }
}

bool runQuery(CNuvroInterface& server, const std::string& query,
              const std::filesystem::path& temp, int hits) {
  std::cout << "query: " << query << "\n";
  try {
    CNuvroISolution* solution = server.solve(platform::utf8ToUtf16(query).c_str());
    if (solution == nullptr) {
      std::cout << "  no hits\n";
      return true;
    }
    std::cout << "  " << solution->getCount() << " hits in " << solution->getCorpusTextCount()
              << " texts, " << platform::utf16ToUtf8(solution->serialize()) << "\n";
    printHits(temp, solution->serialize(), hits);
    delete solution;
    return true;
  } catch (CNuvroIError* e) {
    std::cout << "  error " << static_cast<int>(e->getCode()) << ": "
              << platform::utf16ToUtf8(e->getMessage());
    const std::u16string_view m(e->getMessage());
    if (m.empty() || m.back() != u'\n') std::cout << "\n";
    delete e;
    return false;
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string tempDir, queryFile, parameters;
  int hits = 5;
  std::vector<std::string> queries;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if ((a == "-t" || a == "-n" || a == "-f") && i + 1 < argc) {
      const std::string v = argv[++i];
      if (a == "-t") tempDir = v;
      else if (a == "-f") queryFile = v;
      else hits = std::atoi(v.c_str());
    } else if (!a.empty() && a[0] == '-') {
      return usage();
    } else if (parameters.empty()) {
      parameters = a;
    } else {
      queries.push_back(a);
    }
  }
  if (parameters.empty()) return usage();
  if (!queryFile.empty()) {
    std::ifstream in(queryFile);
    if (!in) {
      std::cerr << "nuvra_query: cannot read " << queryFile << "\n";
      return 2;
    }
    for (std::string line; std::getline(in, line);)
      if (!line.empty() && line[0] != '#') queries.push_back(line);
  }
  std::filesystem::path temp = tempDir;
  if (temp.empty()) {
    platform::Status s =
        platform::makeTempDirectory(platform::systemTempDirectory(), "nuvra-query-", temp);
    if (!s) {
      std::cerr << "nuvra_query: " << s.message() << "\n";
      return 2;
    }
  }

  PrintingMonitor monitor;
  const std::string program = platform::programDirectory().string();
  const std::string tempText = temp.string();
  const CNuvroIParameters p{parameters.c_str(), &monitor, nullptr, tempText.c_str(),
                            program.c_str()};
  CNuvroInterface* server = CNuvroImplementation::getServer(&p);
  if (server == nullptr) {
    std::cerr << "nuvra_query: the corpus did not open\n";
    return 2;
  }
  const char16_t* name = server->getCorpusName();
  std::cout << "corpus " << (name != nullptr ? platform::utf16ToUtf8(name) : "(unnamed)") << ": "
            << server->getWordCount() << " words, language "
            << platform::utf16ToUtf8(server->getDefaultLanguage()) << "; solutions in "
            << tempText << "\n";
  bool ok = true;
  for (const std::string& q : queries) ok = runQuery(*server, q, temp, hits) && ok;
  delete server;
  return ok ? 0 : 1;
}
