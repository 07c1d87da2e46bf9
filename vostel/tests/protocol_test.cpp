// vostel/tests/protocol_test.cpp
//
// The library through its two exports only, as hosts use it. The library
// state is the process's: the first test runs before any InitServer.
#include "vostel/include/vostel.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "vostel/tests/vostel_fixture.h"

namespace vostel {
namespace {

using testing::ScratchDir;
using testing::u16;
using testing::u8;

std::string send(std::string_view line) {
  const std::u16string request = u16(line);
  const char16_t* reply = nullptr;
  XServer(request.c_str(), &reply);
  return reply != nullptr ? u8(reply) : "(null)";
}

int never() { return 0; }

// Starts the library on the sample corpus with its temporary directory in
// scratch; the directory that holds this session's solution files.
std::filesystem::path startOn(const ScratchDir& scratch) {
  std::filesystem::create_directories(scratch / "temp");
  const std::string temp = (scratch / "temp").string() + "/";
  const std::string boot = (scratch / "boot.txt").string();
  EXPECT_EQ(InitServer(testing::sampleCorpus().parameterFile().c_str(), never, 1, temp.c_str(),
                       boot.c_str()),
            1)
      << testing::readBytes(boot);
  // The newest private directory; its newest session directory.
  std::filesystem::path found;
  for (const auto& e : std::filesystem::directory_iterator(scratch / "temp"))
    if (e.path().filename().string().rfind("vostel-", 0) == 0) found = e.path();
  std::filesystem::path session;
  for (const auto& e : std::filesystem::directory_iterator(found)) session = e.path();
  return session;
}

TEST(ProtocolTest, TheLoginGateBeforeStartUpAndAfterLogout) {
  EXPECT_EQ(send("INFO client"), "OK 600 0 950 931 0 ");
  EXPECT_EQ(send("GETSOL q1 0 10"), "NO LOGIN");
  EXPECT_EQ(send("QNAME"), "NO LOGIN");
  EXPECT_EQ(send("LOG a b"), "NO LOGIN");  // passes the gate, writes nothing
  EXPECT_EQ(send("LOGOUT"), "");
  EXPECT_EQ(send("DOWNLOAD header"), "NO LOGIN");
  // A failed start-up leaves the gate closed and says why.
  ScratchDir scratch;
  std::filesystem::create_directories(scratch / "temp");
  const std::string boot = (scratch / "boot.txt").string();
  EXPECT_EQ(InitServer((scratch / "none.xml").c_str(), never, 0, (scratch / "temp").c_str(), boot.c_str()), 0);
  EXPECT_EQ(testing::readBytes(boot), "Parameter file " + (scratch / "none.xml").string() + " does not exist\n");
  EXPECT_EQ(send("QNAME"), "NO LOGIN");

  startOn(scratch);
  EXPECT_EQ(send("INFO client"), "OK 600 0 950 931 2 Demo");
  EXPECT_EQ(send("MOTD"), "OK 600 0 950 931 2 Demo");
  EXPECT_EQ(send("QNAME"), "OK hq000000");
  EXPECT_EQ(send("GETSOL q1 0 10"), "NO SOL");  // no such solution
  EXPECT_EQ(send("LOGOUT"), "");
  EXPECT_EQ(send("GETSOL q1 0 10"), "NO LOGIN");
  EXPECT_EQ(send("QNAME"), "NO LOGIN");
  EXPECT_EQ(send("INFO"), "OK 600 0 950 931 2 Demo");
}

TEST(ProtocolTest, RepliesOfTheConversationCommands) {
  ScratchDir scratch;
  startOn(scratch);
  const struct {
    const char* line;
    const char* reply;
  } cases[] = {
      {"MAXLENGTH 250000", "OK 100000"},
      {"MAXLENGTH 500", "OK 500"},
      {"TRACE 3", "OK"},
      {"WEB", "NO"},
      {"LEMMINFO", "OK 0 ="},
      {"SCNAMES a b c", "NO"},
      {"SCENUMNAMES a", "OK "},
      {"NOSUCH", "NO COMMAND"},
      {"INFOX", "NO COMMAND"},
      {"WORDLIST a b", "NO COMMAND"},
        };
  for (const auto& c : cases) EXPECT_EQ(send(c.line), c.reply) << c.line;
  // The names without an operation of their own.
  for (const char* name : {"PURGE", "WORDLIST", "FILTER", "SORTFILTER", "SORT", "CUT", "CHAR", "GETHEAD",
                           "GETHEAD2", "GETCHEAD", "LEMMTEST"})
    EXPECT_EQ(send(std::string(name) + " q1 2 x"), "NO COMMAND") << name;
  EXPECT_EQ(send("OPEN " + std::string(80, 'a')), "NO OVERFLOW");
  EXPECT_EQ(send("OPEN " + std::string(79, 'a')), "NO FILES");  // read, but no solution name
  // Commands without a reply of their own leave the last one.
  for (const char* silent : {"LOG a b", "SAVE 1 x", "DIR x", "GETDTD 1", "RFREE", "REMOVE q9"}) {
    EXPECT_EQ(send("TRACE 1"), "OK");
    EXPECT_EQ(send(silent), "OK") << silent;
  }
  // The reply buffer is the library's, reused by every request.
  const char16_t* first = nullptr;
  const std::u16string info = u"INFO";
  XServer(info.c_str(), &first);
  const char16_t* second = nullptr;
  const std::u16string web = u"WEB";
  XServer(web.c_str(), &second);
  EXPECT_EQ(first, second);
  EXPECT_EQ(u8(first), "NO");
}

TEST(ProtocolTest, DownloadRebuildsTheCorpusDescription) {
  ScratchDir scratch;
  startOn(scratch);
  EXPECT_EQ(send("LINE"), "NO MORE");  // nothing open
  ASSERT_EQ(send("DOWNLOAD header"), "OK");
  std::string rebuilt;
  for (std::string reply; (reply = send("LINE")) != "NO MORE";) {
    ASSERT_EQ(reply.substr(0, 3), "OK ");
    rebuilt += reply.substr(3);
  }
  EXPECT_EQ(send("LINE"), "NO MORE");
  // The carriage returns are taken out; a text-mode writer puts them back.
  std::string crlf;
  for (char c : rebuilt) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  EXPECT_EQ(crlf, testing::readBytes(testing::sampleCorpus().index() / "dsc.txt"));
}

TEST(ProtocolTest, DownloadReadsPiecesOfTheEtcDirectory) {
  ScratchDir scratch;
  startOn(scratch);
  const auto etc = testing::sampleCorpus().root / "etc";
  // Exactly two pieces of 100,000 bytes, CRs inside.
  std::string bytes;
  for (int i = 0; bytes.size() < 200000; ++i) bytes += (i % 10 == 9) ? '\r' : static_cast<char>('a' + i % 26);
  testing::writeBytes(etc / "notes.txt", bytes);
  ASSERT_EQ(send("DOWNLOAD notes"), "OK");
  const std::string one = send("LINE");
  EXPECT_EQ(one.size(), 3u + 90000u);
  EXPECT_EQ(one.find('\r'), std::string::npos);
  EXPECT_EQ(send("LINE").size(), 3u + 90000u);
  EXPECT_EQ(send("LINE"), "OK ");  // a whole number of pieces ends with an empty one
  EXPECT_EQ(send("LINE"), "NO MORE");
  EXPECT_EQ(send("LINE"), "NO MORE");
  // Another DOWNLOAD starts over.
  ASSERT_EQ(send("DOWNLOAD notes"), "OK");
  ASSERT_EQ(send("DOWNLOAD notes"), "OK");
  EXPECT_EQ(send("LINE").size(), 3u + 90000u);
  std::filesystem::remove(etc / "notes.txt");
}

// A UTF-16 file (the indexer's frequency lists) arrives as its text: NUL
// bytes of the encoding end no reply, the mark and the carriage returns
// go, and a pair split by a piece's end waits for the next piece. Both byte
// orders; the text is UTF-8 on the library's caller's side here.
TEST(ProtocolTest, AUtf16FileArrivesAsItsText) {
  ScratchDir scratch;
  startOn(scratch);
  const auto etc = testing::sampleCorpus().root / "etc";
  // Lines of 13 units; the pair U+1D11E lands on the first piece's end
  // (bytes 99,998 and 100,000 after the mark).
  std::u16string text;
  while (text.size() < 49999) text += u"w\u00e9rd,\u0915,12\r\n";
  text.resize(49999);
  text += u"\U0001D11E tail,\u00fc,3\r\n";
  std::u16string lines = text;
  lines.erase(std::remove(lines.begin(), lines.end(), u'\r'), lines.end());
  const std::string expected = testing::u8(lines);
  const std::string clef = "\xF0\x9D\x84\x9E";
  for (bool little : {true, false}) {
    std::string bytes = little ? "\xFF\xFE" : "\xFE\xFF";
    for (char16_t c : text) {
      const char lo = static_cast<char>(c & 0xFF), hi = static_cast<char>(c >> 8);
      bytes += little ? std::string{lo, hi} : std::string{hi, lo};
    }
    testing::writeBytes(etc / "wide.txt", bytes);
    ASSERT_EQ(send("DOWNLOAD wide"), "OK");
    std::string joined;
    int pieces = 0;
    for (std::string reply; (reply = send("LINE")) != "NO MORE"; ++pieces) {
      ASSERT_EQ(reply.substr(0, 3), "OK ");
      EXPECT_EQ(reply.find("\xEF\xBF\xBD"), std::string::npos) << "no pair was split, piece " << pieces;
      joined += reply.substr(3);
    }
    EXPECT_EQ(pieces, 2) << (little ? "little" : "big") << "-endian";
    EXPECT_NE(joined.find(clef), std::string::npos);
    EXPECT_EQ(joined, expected) << (little ? "little" : "big") << "-endian";
  }
  std::filesystem::remove(etc / "wide.txt");
}

// SCSAVE's file lies in the session's own directory: DOWNLOAD of its name
// fetches it; a saved subcorpus of another name is no file.
TEST(ProtocolTest, ASavedSubcorpusIsFetchedByItsName) {
  ScratchDir scratch;
  const std::filesystem::path session = startOn(scratch);
  ASSERT_EQ(send("SCDEF mine two kinds"), "OK 1000");
  ASSERT_EQ(send("SCADD mine 1 2 1 2"), "OK");
  ASSERT_EQ(send("SCSET mine 2"), "OK");
  EXPECT_EQ(send("SCSAVE"), "OK " + (session / "mine.sc").string());
  ASSERT_EQ(send("DOWNLOAD mine.sc"), "OK");
  EXPECT_EQ(send("LINE"), "OK 0\n1\n2\n1\n2\n");
  EXPECT_EQ(send("LINE"), "NO MORE");
  for (const char* name : {"other.sc", "mine", "../mine.sc"}) EXPECT_EQ(send(std::string("DOWNLOAD ") + name), "NO FILE") << name;
}

TEST(ProtocolTest, HostileNamesAreRefused) {
  ScratchDir scratch;
  const std::filesystem::path session = startOn(scratch);
  testing::writeBytes(scratch / "secret.txt", "secret");
  testing::writeBytes(testing::sampleCorpus().root / "outside.txt", "outside");
  for (const char* name :
       {"../outside", "..", "../../secret", "/etc/passwd", "a/b", "x..y", "\"a b\"", "%2e%2e", "nothere"})
    EXPECT_EQ(send(std::string("DOWNLOAD ") + name), "NO FILE") << name;
  EXPECT_EQ(send("LINE"), "NO MORE");
  testing::writeHits(session / "q1.tvq", testing::numberedHits(4, 2));
  ASSERT_EQ(send("OPEN q1"), "OK 4");
  for (const char* line : {"OPEN ../q1", "OPEN q1/", "SQTABLE q1 ../../x 1", "SQTABLE ../q1 x 1",
                           "THIN q1 averyverylongname 0 1 0", "THIN q1 .. 0 1 0", "LOC ../q1 0",
                           "SOLVE ../../x", "SQTABLE q1 \"a b\" 1"})
    EXPECT_EQ(send(line), "NO FILES") << line;
  EXPECT_FALSE(std::filesystem::exists(session.parent_path() / "x.tvq"));
}

TEST(ProtocolTest, SolutionCommandsReportWhatTheyWrote) {
  ScratchDir scratch;
  const std::filesystem::path session = startOn(scratch);
  testing::writeHits(session / "q1.tvq", testing::numberedHits(10, 4));
  EXPECT_EQ(send("OPEN q1"), "OK 10");
  EXPECT_EQ(send("OPEN empty"), "NO NOFILE");
  EXPECT_EQ(send("SQTABLE q1 q2 5 5 9 12"), "OK 3 2");  // 12 lies past the end
  EXPECT_EQ(send("SQTABLE q1 q3"), "NO 0");
  EXPECT_EQ(testing::readHits(session / "q3.tvq").size(), 0u);
  // A source that does not exist has no hits: nothing is copied and the
  // target is empty.
  EXPECT_EQ(send("SQTABLE none q4 1"), "OK 0 0");
  EXPECT_EQ(send("THIN none q7 0 1 0"), "OK 0 0");
  EXPECT_EQ(send("CTABTHIN none q8 3 3 0 sea"), "OK 0 0");
  EXPECT_EQ(send("CTABTHINX none q9 s 0 sea"), "OK 0 0");
  for (const char* empty : {"q4", "q7", "q8", "q9"}) {
    EXPECT_EQ(send(std::string("SOLVE ") + empty), "OK 0 0") << empty;
    EXPECT_TRUE(std::filesystem::exists(session / (std::string(empty) + ".tvq"))) << empty;
  }
  EXPECT_EQ(send("THIN q1 q5 0 4 0"), "OK 4 1");
  EXPECT_EQ(send("THIN q1 q5 1 25 9"), "OK 10 3");  // more than there are: all of them
  EXPECT_EQ(testing::readHits(session / "q5.tvq"), testing::numberedHits(10, 4));
  EXPECT_EQ(send("THIN q1 q6 2 0 0"), "OK 3 3");
  EXPECT_EQ(send("LOC q1 9"), "OK 2 90 2");
  EXPECT_EQ(send("LOC q1 10"), "NO");
  EXPECT_EQ(send("LOC none 0"), "NO");
  EXPECT_EQ(send("SOLVEX q6"), "OK 3 3");
  // A table over a solution that does not exist: "NO", and the log names
  // the file.
  EXPECT_EQ(send("CTABOPTIONS 0 0 100 0"), "OK");
  for (const char* line : {"CTAB none 3 3 0 .*", "CTABX none s 0 .*", "ACSCORE none 3 3 0 sea"})
    EXPECT_EQ(send(line), "NO") << line;
  const std::string log = testing::readBytes(scratch / "temp" / "syslog.txt");
  const std::string couldNot = "Couldn't open " + (session / "none.tvq").string();
  std::size_t lines = 0;
  for (std::size_t at = log.find(couldNot); at != std::string::npos; at = log.find(couldNot, at + 1)) ++lines;
  EXPECT_EQ(lines, 3u) << log;
  // LOGOUT deletes what the conversation made but keeps what it opened.
  EXPECT_EQ(send("LOGOUT"), "");
  EXPECT_TRUE(std::filesystem::exists(session / "q1.tvq"));
  EXPECT_FALSE(std::filesystem::exists(session / "q2.tvq"));
  EXPECT_FALSE(std::filesystem::exists(session / "q5.tvq"));
}

}  // namespace
}  // namespace vostel
