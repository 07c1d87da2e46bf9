// examples/nuvra_query.cpp
//
// nuvra_query: opens a corpus in process through the object API (or, with
// -r, a corpus that nuvra_daemon serves, through the proxy's
// getRemoteServer) and runs CQL queries, printing for each its hit count, its text count and the
// first hits (corpus position, word ordinal, positions covered), or with
// -c the first hits as concordance lines: each hit's context (getText with
// one context unit and at most 60 characters on each side) as plain text,
// the left context right-aligned before the hit in brackets, the right
// context after it, and the text's title and the hit's unit in front.
//
//   nuvra_query [-t tempdir] [-n hits | -c lines] [-f queryfile] [-w N] [-k N] [-a taxonomy]
//               [-x taxonomy:class] corpus_parameters.xml [query ...]
//   nuvra_query -r host:port [-U user] [-c lines] [-f queryfile] [-w N] [-k N] [-a taxonomy]
//               [-x taxonomy:class] [query ...]
//
// -U logs in as user to a daemon started with -u; the password comes from
// the environment variable NUVRA_PASSWORD or is asked on the terminal,
// never from the command line (where every user of the machine sees it).
//
// -w N prints the N most frequent words of the corpus first. For each
// query, -x keeps only the hits in texts of one class of a taxonomy (names
// as the grammar gives them, "genre:verse"), -a prints its hits and texts
// per class of a taxonomy, -k N its N best collocates (five words on each
// side, ranked by z-score, with their mutual information).
//
// A query file holds one query per line (empty lines and lines that begin
// with "#" are skipped). With -t, solutions are written to tempdir and kept
// there: each count line ends with the solution's handle "sol(%d)", and the
// hits printed are read back from its record file, whose number the handle
// carries. Without -t the solutions live in a new directory under the
// system's temporary directory ($TMPDIR) that is removed at exit, so no
// handle is printed (nothing could use it afterwards) and a large solution
// need never reach a file: the hits printed are read from the record file
// of a solution of just those first hits. A remote corpus keeps its record
// files on the daemon's machine, so there the hits printed are what the
// hit objects tell (position, span, text, unit). Exit
// code 0 when the corpus opened and every query
// ran, 1 when a query failed, 2 when the corpus did not open or the
// command line is wrong.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/format.h"
#include "platform/password_input.h"
#include "platform/system.h"
#include "platform/text.h"
#include "server/include/nuvro.h"
#include "server/include/nuvro_host.h"
#include "server/include/nuvro_owned_error.h"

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

const char kUsage[] =
    "Usage: nuvra_query [options] corpus_parameters.xml [query ...]\n"
    "       nuvra_query -r host:port [options] [query ...]\n"
    "Runs CQL queries (XML texts such as '<cql><phrase>the sea</phrase></cql>') on a corpus in process,\n"
    "or with -r on a corpus that nuvra_daemon serves, and prints each query's hits and texts.\n"
    "  -r host:port       query the corpus a nuvra_daemon serves there\n"
    "  -U user            with -r, log in as user when the daemon asks for a login (nuvra_daemon -u);\n"
    "                     the password is the value of NUVRA_PASSWORD, else it is asked on the terminal\n"
    "  -f queryfile       run the queries of a file too, one a line (empty lines and lines that\n"
    "                     begin with # are skipped), after those on the command line\n"
    "  -n hits            print the first hits' positions, at most hits of them (default 5)\n"
    "  -c lines           print the first hits as concordance lines instead, at most lines of them\n"
    "  -w N               print the corpus's N most frequent words first\n"
    "  -k N               print each query's N best collocates (five words on each side)\n"
    "  -a taxonomy        print each query's hits and texts per class of the taxonomy\n"
    "  -x taxonomy:class  keep only each query's hits in the texts of that class\n"
    "  -t tempdir         keep the solutions in tempdir as record files and print their handles\n"
    "                     (in process only; by default they go at exit)\n"
    "  -h, --help         print this text\n"
    "Exit codes: 0 every query ran, 1 a query failed, 2 the corpus did not open or a bad command line.\n";

int usage() {
  std::cerr << kUsage;
  return 2;
}

std::string u8(const char16_t* s) { return s == nullptr ? std::string() : platform::utf16ToUtf8(s); }

// "1 hit in 1 text", "86 hits in 7 texts".
std::string hitsInTexts(long long hits, long long texts) {
  return std::to_string(hits) + (hits == 1 ? " hit in " : " hits in ") + std::to_string(texts) +
         (texts == 1 ? " text" : " texts");
}

// What is asked of each query besides its hits.
struct Asked {
  int collocates = 0;                                      // -k
  const CNuvroIGrammar::Partition* analysis = nullptr;     // -a: a taxonomy
  const CNuvroIGrammar::Partition* restriction = nullptr;  // -x: a taxonomy ...
  int restrictionClass = -1;                               // ... and its class
};

// A taxonomy of the grammar by its name; null when there is none.
const CNuvroIGrammar::Partition* taxonomyNamed(const CNuvroIGrammar& grammar, const std::string& name) {
  const CNuvroIGrammar::Partition* root = grammar.getRootPartition();
  for (int t = 0; root != nullptr && t < root->getCount(); ++t)
    if (u8(root->getDivision(t)->getName()) == name) return root->getDivision(t);
  return nullptr;
}

// The most frequent words of the corpus.
void printFrequencyList(CNuvroInterface& server, int n) {
  std::cout << "frequency list, the " << n << " most frequent words:\n";
  std::unique_ptr<CNuvroIWordList> list(server.getFrequencyList(0, nullptr, n, 1, -1, u""));
  for (int i = 0; list && i < list->getCount(); ++i) {
    std::unique_ptr<CNuvroIWord> w(list->getWord(i));
    std::cout << platform::format8("  %3d  %-16s %d\n", i + 1, u8(w->getNorm(0)), w->getFrequency());
  }
}

// Hits and texts per class of a taxonomy.
void printAnalysis(CNuvroInterface& server, CNuvroISolution& solution, const CNuvroIGrammar::Partition& taxonomy) {
  std::unique_ptr<CNuvroICorpusTextList> texts(server.getCorpusTextList());
  // Counts come from the server, which may be another program's: none is
  // trusted to be in range.
  const int n = std::max(0, texts->getCount());
  std::vector<int> classOf(static_cast<std::size_t>(n), -1);
  for (int t = 0; t < n; ++t) {
    std::unique_ptr<CNuvroICorpusText> text(texts->getCorpusText(t));
    classOf[static_cast<std::size_t>(t)] = text->classify(&taxonomy);
  }
  const int k = std::max(0, taxonomy.getCount());
  std::vector<int> hits(static_cast<std::size_t>(k)), inTexts(static_cast<std::size_t>(k));
  solution.getAnalysis(n, classOf.data(), k, hits.data(), inTexts.data());
  std::cout << "  by " << u8(taxonomy.getName()) << ":";
  long long hitsInClasses = 0, textsInClasses = 0;
  for (int c = 0; c < k; ++c) {
    std::cout << (c > 0 ? "," : "") << " " << u8(taxonomy.getDivision(c)->getName()) << " "
              << hitsInTexts(hits[c], inTexts[c]);
    hitsInClasses += hits[c];
    textsInClasses += inTexts[c];
  }
  // Texts that the taxonomy leaves out (the header, the bibliography, a
  // text without the attribute) hold the rest, so the figures add up.
  const long long restHits = solution.getCount() - hitsInClasses;
  const long long restTexts = solution.getCorpusTextCount() - textsInClasses;
  if (restHits > 0 || restTexts > 0) std::cout << "; in no class: " << hitsInTexts(restHits, restTexts);
  std::cout << "\n";
}

// The best collocates, five words on each side, by z-score.
void printCollocates(CNuvroISolution& solution, int n) {
  const CNuvroICollocationTable::_cwin window{false, 5, 5, nullptr, nullptr};
  std::unique_ptr<CNuvroICollocationTable> z(
      solution.makeCollocationTable(u".*", u"", CNuvroICollocationTable::CM_Z, window, n, -1e300, 1e300, 0));
  std::unique_ptr<CNuvroICollocationTable> mi(
      solution.makeCollocationTable(u".*", u"", CNuvroICollocationTable::CM_MI, window, 1 << 30, -1e300, 1e300, 0));
  if (!z || !mi) {
    std::cout << "  no collocates\n";
    return;
  }
  std::map<std::string, double> miOf;
  for (int i = 0; i < mi->getCount(); ++i) {
    std::unique_ptr<CNuvroICollocate> c(mi->getCollocate(i));
    std::unique_ptr<CNuvroIWord> w(c->getWord());
    miOf[u8(w->getNorm(0))] = c->getScore();
  }
  std::cout << "  collocates within five words:     hits  frequency        z       mi\n";
  for (int i = 0; i < z->getCount(); ++i) {
    std::unique_ptr<CNuvroICollocate> c(z->getCollocate(i));
    std::unique_ptr<CNuvroIWord> w(c->getWord());
    const std::string word = u8(w->getNorm(0));
    std::cout << platform::format8("    %-28s %7d %10d %8.2f %8.2f\n", word, c->getHits(), w->getFrequency(),
                                   c->getScore(), miOf[word]);
  }
}

// The plain text of a hit fragment in three parts: before the hit mark,
// the hit, after it. Markup is dropped, character references resolved,
// white space runs become one blank and left-out characters "...".
struct Line {
  std::u16string left, hit, right;
};

Line plainText(std::u16string_view xml) {
  Line line;
  std::u16string* part = &line.left;
  auto put = [&](char16_t c) {
    const bool blank = c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
    if (blank && (part->empty() || part->back() == u' ')) return;
    part->push_back(blank ? u' ' : c);
  };
  for (std::size_t i = 0; i < xml.size();) {
    const char16_t c = xml[i];
    if (c == u'&') {
      const std::size_t semi = xml.find(u';', i);
      const std::u16string_view name = xml.substr(i + 1, semi - i - 1);
      if (name == u"amp") put(u'&');
      else if (name == u"lt") put(u'<');
      else if (name == u"gt") put(u'>');
      else if (name == u"quot") put(u'"');
      else if (name == u"apos") put(u'\'');
      i = semi + 1;
      continue;
    }
    if (c != u'<') {
      put(c);
      ++i;
      continue;
    }
    if (xml.substr(i, 9) == u"<![CDATA[") {
      const std::size_t close = xml.find(u"]]>", i);
      for (char16_t d : xml.substr(i + 9, close - i - 9)) put(d);
      i = close + 3;
      continue;
    }
    // A tag, comment or processing instruction: up to its ">" outside quotes.
    std::size_t j = i + 1;
    char16_t quote = 0;
    for (; j < xml.size(); ++j) {
      if (quote != 0) {
        if (xml[j] == quote) quote = 0;
      } else if (xml[j] == u'"' || xml[j] == u'\'') {
        quote = xml[j];
      } else if (xml[j] == u'>') {
        break;
      }
    }
    const std::u16string_view tag = xml.substr(i, j + 1 - i);
    if (tag == u"<hns:hit-start/>") {
      part = &line.hit;
    } else if (tag == u"<hns:hit-end/>") {
      part = &line.right;
    } else if (tag.starts_with(u"<hns:omitted-characters")) {
      if (!part->empty() && part->back() != u' ') part->push_back(u' ');
      *part += u"...";
    } else if (!part->empty() && part->back() != u' ') {
      // Markup between words keeps them apart only where the source had a
      // blank; a tag alone does not separate, as in the index, where only
      // an element that words may not cross ends a word at its tag.
    }
    i = j + 1;
  }
  for (std::u16string* p : {&line.left, &line.hit, &line.right}) {
    while (!p->empty() && p->front() == u' ') p->erase(0, 1);
    while (!p->empty() && p->back() == u' ') p->pop_back();
  }
  return line;
}

// Code points of a UTF-16 text.
std::size_t width(std::u16string_view s) {
  std::size_t n = 0;
  for (char16_t c : s) n += c < 0xDC00 || c > 0xDFFF;
  return n;
}

// The last (or first) n code points of s, never half a surrogate pair.
std::u16string lastCodePoints(const std::u16string& s, std::size_t n) {
  std::size_t at = s.size();
  for (std::size_t k = 0; k < n && at > 0; ++k) {
    --at;
    if (at > 0 && s[at] >= 0xDC00 && s[at] <= 0xDFFF) --at;
  }
  return s.substr(at);
}
std::u16string firstCodePoints(const std::u16string& s, std::size_t n) {
  std::size_t at = 0;
  for (std::size_t k = 0; k < n && at < s.size(); ++k) at += (s[at] >= 0xD800 && s[at] <= 0xDBFF) ? 2 : 1;
  return s.substr(0, std::min(at, s.size()));
}

void printConcordance(CNuvroISolution& solution, int lines) {
  constexpr std::size_t kSide = 40;
  const int n = std::min(lines, solution.getCount());
  for (int i = 0; i < n; ++i) {
    std::unique_ptr<CNuvroIHit> hit(solution.getHit(i));
    if (!hit) break;
    std::u16string where;
    if (std::unique_ptr<CNuvroICorpusText> text(hit->getCorpusText()); text) where = text->getTitle();
    const std::u16string unit = hit->getUnit();
    if (!unit.empty() && unit != u"none") where += u" " + unit;
    try {
      const Line line = plainText(hit->getText(1, 60));
      std::u16string left = lastCodePoints(line.left, kSide);
      left.insert(0, kSide - std::min(kSide, width(left)), u' ');
      std::cout << "  " << platform::utf16ToUtf8(where) << ": " << platform::utf16ToUtf8(left) << " ["
                << platform::utf16ToUtf8(line.hit) << "] " << platform::utf16ToUtf8(firstCodePoints(line.right, kSide))
                << "\n";
    } catch (CNuvroIError* thrown) {
      const OwnedError e(thrown);
      std::cout << "  " << platform::utf16ToUtf8(where) << ": error " << static_cast<int>(e->getCode()) << ": "
                << platform::utf16ToUtf8(e->getMessage()) << "\n";
    }
  }
}

std::int32_t le32(const unsigned char* p) {
  return static_cast<std::int32_t>(std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 |
                                   std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24);
}

// Where solutions go and whether they outlive the program.
struct Solutions {
  std::filesystem::path directory;  // empty for a remote corpus
  bool kept = false;                // -t: the user's directory, handles printed
};

// ", sol(N)" after a count when the solution's file is kept, else nothing.
std::string handleSuffix(CNuvroISolution& solution, const Solutions& where) {
  return where.kept ? ", " + platform::utf16ToUtf8(solution.serialize()) : std::string();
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

// The first hits of a solution: from its own file when that is kept,
// else from the file of a solution of only those hits, so that a large
// solution is never written out for a few records.
void printFirstHits(CNuvroISolution& solution, const Solutions& where, int hits) {
  if (where.kept) {
    printHits(where.directory, solution.serialize(), hits);
    return;
  }
  if (hits <= 0) return;
  std::unique_ptr<CNuvroISolution> first(solution.thinInit(hits));
  if (first) printHits(where.directory, first->serialize(), hits);
}

// The first hits of a remote solution, whose record file lies on the
// daemon's machine: what the hits themselves tell.
void printRemoteHits(CNuvroISolution& solution, int hits) {
  const int n = std::min(hits, solution.getCount());
  for (int i = 0; i < n; ++i) {
    std::unique_ptr<CNuvroIHit> hit(solution.getHit(i));
    if (!hit) break;
    std::unique_ptr<CNuvroICorpusText> text(hit->getCorpusText());
    const std::u16string unit = hit->getUnit();
    std::cout << "  hit " << i << ": position " << hit->getCursorStart() << ", span "
              << hit->getCursorEnd() - hit->getCursorStart();
    if (text) std::cout << ", text " << text->getIndex() << " (" << u8(text->getTitle()) << ")";
    if (!unit.empty() && unit != u"none") std::cout << ", unit " << platform::utf16ToUtf8(unit);
    std::cout << "\n";
  }
}

bool runQuery(CNuvroInterface& server, const std::string& query, const Solutions& where, int hits, int lines,
              const Asked& asked) {
  std::cout << "query: " << query << "\n";
  try {
    std::unique_ptr<CNuvroISolution> solution(server.solve(platform::utf8ToUtf16(query).c_str()));
    if (!solution) {
      std::cout << "  no hits\n";
      return true;
    }
    std::cout << "  " << hitsInTexts(solution->getCount(), solution->getCorpusTextCount())
              << handleSuffix(*solution, where) << "\n";
    if (asked.restriction != nullptr) {
      std::unique_ptr<CNuvroICorpusTextList> texts(server.getCorpusTextList());
      std::unique_ptr<CNuvroICorpusTextFilter> filter(
          texts->getCorpusTextFilter(asked.restriction, asked.restrictionClass));
      solution.reset(solution->thinCorpusTextFilter(filter.get()));
      const std::string in = u8(asked.restriction->getName()) + ":" +
                             u8(asked.restriction->getDivision(asked.restrictionClass)->getName());
      if (!solution) {
        std::cout << "  in " << in << ": no hits\n";
        return true;
      }
      std::cout << "  in " << in << ": " << hitsInTexts(solution->getCount(), solution->getCorpusTextCount())
                << handleSuffix(*solution, where) << "\n";
    }
    if (asked.analysis != nullptr) printAnalysis(server, *solution, *asked.analysis);
    if (asked.collocates > 0) printCollocates(*solution, asked.collocates);
    if (lines > 0) printConcordance(*solution, lines);
    else if (!where.directory.empty()) printFirstHits(*solution, where, hits);
    else printRemoteHits(*solution, hits);
    return true;
  } catch (CNuvroIError* thrown) {
    const OwnedError e(thrown);
    std::cout << "  error " << static_cast<int>(e->getCode()) << ": "
              << platform::utf16ToUtf8(e->getMessage());
    const std::u16string_view m(e->getMessage());
    if (m.empty() || m.back() != u'\n') std::cout << "\n";
    return false;
  } catch (const std::exception& e) {
    // A remote answer that asked for more than the machine has.
    std::cout << "  error: " << e.what() << "\n";
    return false;
  }
}

}  // namespace

// The frequency list, then every query with what was asked of it; the
// exit code. A taxonomy or class the grammar does not have is a usage
// error.
int runAll(CNuvroInterface& server, const std::vector<std::string>& queries, const Solutions& where, int hits,
           int lines, int topWords, int collocates, const std::string& analysis, const std::string& restriction) {
  Asked asked;
  asked.collocates = collocates;
  try {
    // The grammar only when a taxonomy is named: reading it costs an open
    // a good part of its time.
    const CNuvroIGrammar* grammar = analysis.empty() && restriction.empty() ? nullptr : server.getGrammar();
    if (!analysis.empty()) {
      asked.analysis = taxonomyNamed(*grammar, analysis);
      if (asked.analysis == nullptr) {
        std::cerr << "nuvra_query: the corpus has no taxonomy " << analysis << "\n";
        return 2;
      }
    }
    if (!restriction.empty()) {
      const std::size_t colon = restriction.find(':');
      asked.restriction = colon == std::string::npos ? nullptr : taxonomyNamed(*grammar, restriction.substr(0, colon));
      for (int c = 0; asked.restriction != nullptr && c < asked.restriction->getCount(); ++c)
        if (u8(asked.restriction->getDivision(c)->getName()) == restriction.substr(colon + 1)) asked.restrictionClass = c;
      if (asked.restrictionClass < 0) {
        std::cerr << "nuvra_query: the corpus has no class " << restriction << " (taxonomy:class)\n";
        return 2;
      }
    }
    if (topWords > 0) printFrequencyList(server, topWords);
  } catch (CNuvroIError* thrown) {
    const OwnedError e(thrown);
    std::cerr << "nuvra_query: error " << static_cast<int>(e->getCode()) << ": " << u8(e->getMessage()) << "\n";
    return 1;
  } catch (const std::exception& e) {
    std::cerr << "nuvra_query: error: " << e.what() << "\n";
    return 1;
  }
  bool ok = true;
  for (const std::string& q : queries) ok = runQuery(server, q, where, hits, lines, asked) && ok;
  return ok ? 0 : 1;
}

// A count of -n, -c, -w or -k: decimal digits only; false for anything
// else (a mistyped number must not quietly mean 0).
bool toCount(const std::string& text, int& out) {
  if (text.empty() || text.size() > 9 ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  out = std::stoi(text);
  return true;
}

int main(int argc, char** argv) {
  std::string tempDir, queryFile, parameters, remote, analysis, restriction, user;
  int hits = 5;
  int lines = 0;
  int topWords = 0;
  int collocates = 0;
  std::vector<std::string> queries;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "-h" || a == "--help") {
      std::cout << kUsage;
      return 0;
    }
    if ((a == "-t" || a == "-n" || a == "-f" || a == "-c" || a == "-r" || a == "-w" || a == "-k" || a == "-a" ||
         a == "-x" || a == "-U") &&
        i + 1 < argc) {
      const std::string v = argv[++i];
      if (a == "-t") tempDir = v;
      else if (a == "-U") user = v;
      else if (a == "-r") remote = v;
      else if (a == "-f") queryFile = v;
      else if (a == "-a") analysis = v;
      else if (a == "-x") restriction = v;
      else if (!toCount(v, a == "-c" ? lines : a == "-w" ? topWords : a == "-k" ? collocates : hits)) return usage();
    } else if (!a.empty() && a[0] == '-') {
      return usage();
    } else if (parameters.empty() && remote.empty()) {
      parameters = a;
    } else {
      queries.push_back(a);
    }
  }
  if (parameters.empty() == remote.empty() || (!user.empty() && remote.empty())) return usage();
  if (!queryFile.empty()) {
    // A directory opens as a stream that reads nothing, a FIFO waits.
    std::error_code ec;
    std::ifstream in;
    if (std::filesystem::is_regular_file(queryFile, ec)) in.open(queryFile);
    if (!in.is_open() || !in) {
      std::cerr << "nuvra_query: cannot read " << queryFile << " (not a readable file)\n";
      return 2;
    }
    for (std::string line; std::getline(in, line);)
      if (!line.empty() && line[0] != '#') queries.push_back(line);
  }
  PrintingMonitor monitor;
  if (!remote.empty()) {
    const std::size_t colon = remote.rfind(':');
    const int port = colon == std::string::npos ? 0 : std::atoi(remote.c_str() + colon + 1);
    if (colon == std::string::npos || port <= 0) return usage();
    const std::string host = remote.substr(0, colon);
    std::string password;
    if (!user.empty() && !platform::readPassword("NUVRA_PASSWORD", "Password for " + user + ": ", password)) {
      std::cerr << "nuvra_query: no password for " << user << " (set NUVRA_PASSWORD or type it)\n";
      return 2;
    }
    std::unique_ptr<CNuvroInterface> server(CNuvroProxyImplementation::getRemoteServer(
        host.c_str(), port, &monitor, user.empty() ? nullptr : user.c_str(), password.c_str()));
    if (server == nullptr) {
      std::cerr << "nuvra_query: no corpus at " << remote << "\n";
      return 2;
    }
    // Every reply of the server is outside input: one that is no answer is
    // an error to report like any other.
    try {
      const char16_t* name = server->getCorpusName();
      const std::string shown = name != nullptr ? platform::utf16ToUtf8(name) : "(unnamed)";
      const int words = server->getWordCount();
      std::cout << "corpus " << shown << " at " << remote << ": " << words << " words\n";
    } catch (CNuvroIError* thrown) {
      const OwnedError e(thrown);
      std::cerr << "nuvra_query: error " << static_cast<int>(e->getCode()) << ": " << u8(e->getMessage()) << "\n";
      return 1;
    } catch (const std::exception& e) {
      std::cerr << "nuvra_query: error: " << e.what() << "\n";
      return 1;
    }
    return runAll(*server, queries, Solutions{}, hits, lines, topWords, collocates, analysis, restriction);
  }

  Solutions where{tempDir, !tempDir.empty()};
  if (!where.kept) {
    platform::Status s =
        platform::makeTempDirectory(platform::systemTempDirectory(), "nuvra-query-", where.directory);
    if (!s) {
      std::cerr << "nuvra_query: " << s.message() << "\n";
      return 2;
    }
  }
  // A directory of our own goes at exit, with every file in it; the
  // server is closed first.
  struct OwnDirectory {
    const Solutions& where;
    ~OwnDirectory() {
      std::error_code ec;
      if (!where.kept) std::filesystem::remove_all(where.directory, ec);
    }
  } own{where};

  // A single query reads each block it needs once, so the corpus need not
  // keep them for another, and the open may begin its work; several keep
  // the whole cache.
  if (queries.size() <= 1)
    announceOneQueryProcess(queries.empty() ? nullptr : platform::utf8ToUtf16(queries[0]).c_str());
  const std::string program = platform::programDirectory().string();
  const std::string tempText = where.directory.string();
  const CNuvroIParameters p{parameters.c_str(), &monitor, nullptr, tempText.c_str(),
                            program.c_str()};
  std::unique_ptr<CNuvroInterface> server(CNuvroImplementation::getServer(&p));
  if (server == nullptr) {
    std::cerr << "nuvra_query: the corpus did not open\n";
    return 2;
  }
  // With -t every solution's file is asked for: a large one is better
  // written as it is made than held and written after the solve.
  if (where.kept) keepResultFiles(server.get());
  const char16_t* name = server->getCorpusName();
  std::cout << "corpus " << (name != nullptr ? platform::utf16ToUtf8(name) : "(unnamed)") << ": "
            << server->getWordCount() << " words, language "
            << platform::utf16ToUtf8(server->getDefaultLanguage());
  if (where.kept) std::cout << "; solutions in " << tempText;
  std::cout << "\n";
  const int code = runAll(*server, queries, where, hits, lines, topWords, collocates, analysis, restriction);
  if (where.kept) return code;
  // Nothing else this process wrote outlives it: its solutions' files are
  // in its own directory, which goes now. Closing the server would only
  // unmap the index and free Xerces', ICU's and our own tables one by one,
  // which the system does at once, so the process leaves when its output
  // is out.
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  std::error_code ec;
  std::filesystem::remove_all(where.directory, ec);
  std::_Exit(code);
}
