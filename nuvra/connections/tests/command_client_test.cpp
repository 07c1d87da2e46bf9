// CServer's legacy commands against a scripted Transact: the command text
// of every operation, the reading of its reply, its result when the
// server refuses, the batching of long lists, the INFO reading, the base
// Connect, the file download and the header lines.
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "nuvra/connections/client_context.h"
#include "nuvra/connections/server.h"
#include "nuvra/connections/server_list.h"
#include "nuvra/connections/tests/support/recording_ui.h"
#include "nuvra/res/string_table.h"
#include "platform/file.h"
#include "platform/format.h"
#include "platform/system.h"
#include "platform/text.h"

namespace {

namespace fs = std::filesystem;
using connections::testing::RecordingUi;

// A server whose Transact records each command and answers from a script
// ("NO" when the script is used up).
class ScriptedServer : public CServer {
 public:
  explicit ScriptedServer(connections::ClientUi& ui) : CServer(ui) {}
  // The command is recorded before wait is looked at, so one sent without waiting still shows in
  // commands but uses up no reply. The third argument has no effect here.
  std::u16string Transact(const std::u16string& command, bool wait, bool) override {
    commands.push_back(platform::utf16ToUtf8(command));
    if (!wait) return {};
    // A waited command beyond the script counts as refused. Tests may therefore leave out a
    // trailing refusal, as the last DownloadFile of
    // ARefusedOrBrokenDownloadLeavesNoFileAndKeepsTheOldOne does.
    if (replies.empty()) return u"NO";
    std::string r = replies.front();
    replies.pop_front();
    return platform::utf8ToUtf16(r);
  }
  // Sets the inherited member directly, so that commands carrying the corpus name, such as
  // "SUBCORPUS Demo x", can be tested without connecting first.
  void SetCorpusName(const std::string& name) { m_strCorpusName = name; }

  // In the order sent, as UTF-8, so that tests can compare them with plain literals.
  std::vector<std::string> commands;
  // UTF-8 replies, taken from the front, one for each waited command. Assigning a new list in
  // mid-test drops whatever was left of the old one.
  std::deque<std::string> replies;
};

// %g drops trailing zeros, so a reply's 0.500000 is rendered as 0.5 and 0.000000 as 0; the
// expected texts in the rows are written in that short form.
std::string Num(double v) { return platform::format8("%g", v); }

// Every out-value starts as -7 (texts as "~") so that an untouched one shows.
struct Outs {
  // No scripted reply in the table carries -7, so a -7 in the rendering can only mean that the
  // operation left the value alone. The refused column depends on this.
  int i1 = -7, i2 = -7;
  long l1 = -7, l2 = -7;
  double d1 = -7, d2 = -7;
  char narrow[64] = "~";
  char16_t wide[64] = u"~";
};

// One operation, run twice: once with reply as the server's answer and once with "NO FAIL". The
// command must be the same in both runs, since it is sent before the answer is known.
struct Row {
  const char* why;
  std::string command;  // what must be sent
  std::string reply;    // what the server answers
  // Runs the operation and renders its result and out-values into one text, so a single comparison
  // covers them together. Operations with neither return an empty text; for them the row checks
  // the command alone.
  std::function<std::string(CServer&, Outs&)> call;
  std::string result;   // the rendering of result and out-values after reply
  std::string refused;  // the same after "NO FAIL"
};

std::string W(const std::u16string& s) { return platform::utf16ToUtf8(s); }
// Reads up to the NUL, so a buffer passed here must be terminated; Outs::wide starts as "~" with
// its NUL and meets this even when nothing is written.
std::string W(const char16_t* s) { return platform::utf16ToUtf8(s); }

class CommandClientTest : public ::testing::Test {
 protected:
  // Tests put pointers to their own local objects into the shared client context (currentServer,
  // corpusDesc). Those objects end with the test body, so the context is emptied here before
  // another test can follow the pointers.
  void TearDown() override { connections::TheClient() = {}; }
  // Shared by the servers of one test, so messages and statuses of several servers add up in it;
  // each test gets a new one with its fixture.
  RecordingUi ui_;
};

TEST_F(CommandClientTest, EveryOperationSendsItsCommandAndReadsItsReply) {
  const Row rows[] = {
      {"SUBCORPUS takes the corpus name and five numbers", "SUBCORPUS Demo x", "OK 6 0.000000 0.500000 123 4567",
       [](CServer& s, Outs& o) {
         // The out-values are filled in reply order: 6, 0, 0.5, 123, 4567. The trailing x of the
         // command comes from the operation itself, not from an argument.
         s.GetCorpusStats(&o.i1, &o.d1, &o.d2, &o.l1, &o.l2);
         return platform::format8("%d %s %s %ld %ld", o.i1, Num(o.d1), Num(o.d2), o.l1, o.l2);
       },
       "6 0 0.5 123 4567", "-7 -7 -7 -7 -7"},
      {"GETSC gives the first word", "GETSC 3", "OK t001 1", [](CServer& s, Outs&) { return s.GetTextId(3); }, "t001",
       ""},
      {"GETPATH gives the rest of the reply", "GETPATH Demo 5", "OK /c/texts/a b.xml",
       [](CServer& s, Outs&) { return s.GetTextPath(5); }, "/c/texts/a b.xml", ""},
      {"AKSTAT needs both numbers", "AKSTAT pos NOUN", "OK 1 42",
       [](CServer& s, Outs& o) {
         // On refusal ok is 0 and both numbers stay -7, so callers must look at the result before
         // they use them.
         const bool ok = s.GetAddkeyStatus("pos", "NOUN", &o.i1, &o.i2);
         return platform::format8("%d %d %d", ok, o.i1, o.i2);
       },
       "1 1 42", "0 -7 -7"},
      {"AKCLEAR", "AKCLEAR pos", "OK", [](CServer& s, Outs&) { s.ClearAddkeyFilter("pos"); return std::string(); }, "",
       ""},
      {"AKFILTER", "AKFILTER pos VERB", "OK",
       [](CServer& s, Outs&) { s.AddAddkeyFilter("pos", "VERB"); return std::string(); }, "", ""},
      {"LOOKUPA sends no namespaces; -1 when refused", "LOOKUPA w pos", "OK 12",
       [](CServer& s, Outs&) { return std::to_string(s.LookupAddkey("w", "urn:e", "pos", "urn:a")); }, "12", "-1"},
      {"ADICT reads a braced value with blanks", "ADICT 2", "OK {proper noun} 17",
       [](CServer& s, Outs& o) {
         // The braces make "proper noun" one value. Split at blanks alone, the reply would give
         // "{proper" as the value and "noun}" where the number 17 is expected.
         s.GetAddkeyEntry(2, o.narrow, sizeof o.narrow, &o.i1);
         return std::string(o.narrow) + " " + std::to_string(o.i1);
       },
       "proper noun 17", "~ -7"},
      {"QNAME", "QNAME", "OK hq000001", [](CServer& s, Outs&) { return s.NewQueryName(); }, "hq000001", ""},
      {"REMOVE", "REMOVE q1", "OK", [](CServer& s, Outs&) { s.RemoveQuery("q1"); return std::string(); }, "", ""},
      {"GETSOL gives the hit line, or the default line", "GETSOL q1 4 7", "OK 3 s 10 4 en <s>a b</s>",
       [](CServer& s, Outs&) { return W(s.GetSolution("q1", 4, 7)); }, "3 s 10 4 en <s>a b</s>",
       "-1 NUL 0 0 0 POS Text not available"},
      {"SQTABLE lists the hits; the text count, or 0", "SQTABLE q1 q2 3 5 9", "OK 3 2",
       [](CServer& s, Outs&) {
         const int hits[] = {3, 5, 9};
         // Of the reply "OK 3 2" the second number is the result, so 2 is expected here and not
         // the 3.
         return std::to_string(s.SelectHits("q1", "q2", hits));
       },
       "2", "0"},
      {"the hit's text is GETSOL's text number (LOC's first is the thread), or 0", "GETSOL q1 8 0",
       "OK 4 s 0 3 en <s>a b</s>", [](CServer& s, Outs&) { return std::to_string(s.GetHitLocation("q1", 8)); }, "4",
       "0"},
      {"ACSCORE zeroes its out-values first", "ACSCORE q1 3 3 1 sea", "OK 5 2.500000",
       [](CServer& s, Outs& o) {
         // Unlike most operations with out-values, this one writes them even when refused: the
         // refused rendering is "0 0 0", not "0 -7 -7".
         const bool ok = s.GetCollocateScore("q1", 3, 3, 1, u"sea", &o.i1, &o.d1);
         return platform::format8("%d %d %s", ok, o.i1, Num(o.d1));
       },
       "1 5 2.5", "0 0 0"},
      {"CTAB", "CTAB q1 2 4 0 .*", "OK 30",
       [](CServer& s, Outs&) { return std::to_string(s.MakeCollocationTable("q1", 2, 4, 0, u".*")); }, "30", "0"},
      {"CTABX", "CTABX q1 s 1 a.*", "OK 9",
       [](CServer& s, Outs&) { return std::to_string(s.MakeElementCollocationTable("q1", "s", 1, u"a.*")); }, "9",
       "0"},
      {"CTABENTRY reads word, hits and score", "CTABENTRY 4", "OK {the sea} 7 3.250000",
       [](CServer& s, Outs& o) {
         // The size is given in char16_t units, not bytes, and matches Outs::wide. The last
         // argument does not appear in the command, which is just "CTABENTRY 4".
         s.GetCollocationEntry(4, o.wide, 64, &o.i1, &o.d1, 1);
         return W(o.wide) + " " + std::to_string(o.i1) + " " + Num(o.d1);
       },
       "the sea 7 3.25", "~ -7 -7"},
      {"CTABFREE", "CTABFREE", "OK", [](CServer& s, Outs&) { s.FreeCollocationTable(); return std::string(); }, "", ""},
      {"CTABOPTIONS by score sends the minimum score", "CTABOPTIONS 2 1 3.500000 2", "OK",
       [](CServer& s, Outs&) { s.SetCollocationOptions(2, 1, 3.5, 50, 2); return std::string(); }, "", ""},
      {"CTABOPTIONS by count sends the maximum", "CTABOPTIONS 2 0 50 2", "OK",
       [](CServer& s, Outs&) { s.SetCollocationOptions(2, 0, 3.5, 50, 2); return std::string(); }, "", ""},
      {"CTABTHIN joins the words after two blanks", "CTABTHIN q1 q2 2 3 0  sea ship", "OK 11 0",
       [](CServer& s, Outs&) {
         // The words go last, parted by single blanks, after the double blank that follows the
         // numbers. The first number of "OK 11 0" is the result.
         const std::u16string words[] = {u"sea", u"ship"};
         return std::to_string(s.ThinByCollocate("q1", "q2", 2, 3, 0, words));
       },
       "11", "0"},
      {"CTABTHINX", "CTABTHINX q1 q2 s 1  sea", "OK 4 0",
       [](CServer& s, Outs&) {
         const std::u16string words[] = {u"sea"};
         return std::to_string(s.ThinByElementCollocate("q1", "q2", "s", 1, words));
       },
       "4", "0"},
      {"RLOOKUP", "RLOOKUP se.*", "OK 3", [](CServer& s, Outs&) { return std::to_string(s.LookupPattern(u"se.*")); },
       "3", "0"},
      {"LOOKUP with too many matches is negative", "LOOKUP se", "NO TOOMANY 100000",
       [](CServer& s, Outs&) { return std::to_string(s.LookupWord(u"se")); }, "-100000", "0"},
      {"FTAB", "FTAB 100 1 0 .*", "OK 50",
       [](CServer& s, Outs&) { return std::to_string(s.MakeFrequencyList(100, 1, 0, u".*")); }, "50", "0"},
      {"RGET: the entry keeps its inner blanks; a refusal comes back whole", "RGET 2", "OK 12 3 sea  wave",
       [](CServer& s, Outs& o) {
         // When refused, the returned text is the reply itself, "NO FAIL", while the numbers stay
         // untouched. A caller that shows the text without checking would show the refusal as an
         // entry.
         const std::u16string e = s.GetLookupEntry(2, &o.i1, &o.i2, 1);
         return platform::format8("%d %d [%s]", o.i1, o.i2, e);
       },
       "12 3 [sea  wave]", "-7 -7 [NO FAIL]"},
      {"DMATCH", "DMATCH 1", "OK 5 1 \u00e1rv\u00edz",
       [](CServer& s, Outs& o) {
         const std::u16string e = s.GetMatchEntry(1, &o.i1, &o.i2, 0);
         return platform::format8("%d %d [%s]", o.i1, o.i2, e);
       },
       "5 1 [\u00e1rv\u00edz]", "-7 -7 [NO FAIL]"},
      {"FENTRY", "FENTRY 0", "OK 99 2 the",
       [](CServer& s, Outs& o) {
         const std::u16string e = s.GetFrequencyEntry(0, &o.i1, &o.i2, 0);
         return platform::format8("%d %d [%s]", o.i1, o.i2, e);
       },
       "99 2 [the]", "-7 -7 [NO FAIL]"},
      {"FFREE", "FFREE", "OK", [](CServer& s, Outs&) { s.FreeFrequencyList(); return std::string(); }, "", ""},
      {"RFREE", "RFREE", "OK", [](CServer& s, Outs&) { s.FreeLookup(); return std::string(); }, "", ""},
      {"FORM sends the form index, not the entry", "FORM 2 sea", "OK {seas} 4",
       [](CServer& s, Outs& o) {
         // Of the arguments 9 and 2 only the 2 reaches the server; the word is sent last, as "FORM
         // 2 sea".
         s.GetForm(u"sea", 9, 2, o.wide, 64, &o.i1);
         return W(o.wide) + " " + std::to_string(o.i1);
       },
       "seas 4", "~ -7"},
      {"SUBFORM", "SUBFORM 2 1 sea", "OK {NOUN}",
       [](CServer& s, Outs& o) {
         // The 9 is again left out, and 2 and 1 are sent in that order before the word.
         s.GetSubForm(u"sea", 9, 2, 1, o.wide, 64);
         return W(o.wide);
       },
       "NOUN", "~"},
      {"GETPOS: missing entries at the end are empty", "GETPOS sea 1", "OK 3 a b",
       [](CServer& s, Outs&) {
         // The reply "OK 3 a b" promises three entries and brings two; the brackets make the empty
         // third one visible. The list is dereferenced in the refused run too, so a refusal must
         // give an empty list and not null.
         std::string out;
         const std::unique_ptr<CStringList> list = s.GetPosList(u"sea", 1);
         for (const std::string& e : *list) out += "[" + e + "]";
         return out;
       },
       "[a][b][]", ""},
      {"THIN", "THIN q1 q2 1 10 77", "OK 10 4",
       [](CServer& s, Outs& o) {
         s.Thin("q1", "q2", 1, 10, 77, &o.l1, &o.i1);
         return platform::format8("%ld %d", o.l1, o.i1);
       },
       "10 4", "-7 -7"},
      {"SOLVEX: OK and the counts, or the reason", "SOLVEX q1 <cql><phrase>the sea</phrase></cql>", "OK 12 3",
       [](CServer& s, Outs& o) {
         // The returned word is "OK" on success, else what follows "NO " in the reply. The two
         // counts are written only on success; after "NO FAIL" both are still -7.
         const std::string word = s.Solve("q1", u"<cql><phrase>the sea</phrase></cql>", &o.l1, &o.i1);
         return platform::format8("%s %ld %d", word, o.l1, o.i1);
       },
       "OK 12 3", "FAIL -7 -7"},
      {"SCWORDS", "SCWORDS genre 2", "OK 300",
       [](CServer& s, Outs&) { return std::to_string(s.GetClassWordCount("genre", 2)); }, "300", "0"},
      {"SCDEF", "SCDEF p genre fiction", "OK 1000",
       [](CServer& s, Outs&) { s.DefineSubcorpus("p", "genre fiction"); return std::string(); }, "", ""},
      {"SCNAMES", "SCNAMES p a b", "NO",
       [](CServer& s, Outs&) { s.NameSubcorpusClasses("p", {"a", "b"}); return std::string(); }, "", ""},
      {"SCSET", "SCSET p 3", "OK", [](CServer& s, Outs&) { s.SetSubcorpus("p", 3); return std::string(); }, "", ""},
      {"SCCOUNT takes the class number as the object API's adapter does", "SCCOUNT q1 p 1", "OK 5 2",
       [](CServer& s, Outs& o) {
         s.CountClassHits("q1", "p", 1, &o.i1, &o.i2);
         return platform::format8("%d %d", o.i1, o.i2);
       },
       "5 2", "-7 -7"},
      {"COUNTCONTENT", "COUNTCONTENT q1 p 2 s", "OK 8 3",
       [](CServer& s, Outs& o) {
         // The element name is the last argument, behind the out-values, and is also sent last:
         // "COUNTCONTENT q1 p 2 s".
         s.CountClassContent("q1", "p", 2, &o.i1, &o.i2, "s");
         return platform::format8("%d %d", o.i1, o.i2);
       },
       "8 3", "-7 -7"},
      {"LEMMSEL", "LEMMSEL lem", "OK", [](CServer& s, Outs&) { s.SetLemmaScheme("lem"); return std::string(); }, "", ""},
      {"GET1SOL gives the value; a refusal is no value", "GET1SOL t1 title - 0", "OK The sea",
       [](CServer& s, Outs&) { return W(s.GetTextValue("t1", "title", "-", "0")); }, "The sea", ""},
      {"BIB", "BIB t1", "OK Conrad, The Sea", [](CServer& s, Outs&) { return W(s.GetBibliography("t1")); },
       "Conrad, The Sea", ""},
  };
  for (const Row& row : rows) {
    for (bool refused : {false, true}) {
      // A new server and new Outs for each run keep a reply or value left by one row from reaching
      // the next.
      ScriptedServer server(ui_);
      // Needed by the rows whose command carries the corpus name, SUBCORPUS and GETPATH.
      server.SetCorpusName("Demo");
      // Just one reply is queued. An operation that sent a second command would be answered "NO"
      // and then fail the size check below.
      server.replies.push_back(refused ? "NO FAIL" : row.reply);
      Outs outs;
      const std::string got = row.call(server, outs);
      // An ASSERT, since commands[0] is read next and would not exist if nothing was sent. It ends
      // the whole test, so later rows do not run after such a failure; the EXPECTs below let them
      // go on.
      ASSERT_EQ(server.commands.size(), 1u) << row.why;
      EXPECT_EQ(server.commands[0], row.command) << row.why;
      EXPECT_EQ(got, refused ? row.refused : row.result) << row.why << (refused ? " (refused)" : "");
    }
  }
}

// Covers replies that are neither a plain success nor the plain "NO FAIL" of the table above:
// short, oversized, malformed, or refusals that carry a reason. Only the result is compared here,
// not the command.
TEST_F(CommandClientTest, RepliesThatDoNotMatchGiveTheDefaults) {
  struct Case {
    const char* why;
    std::string reply;
    std::function<std::string(CServer&)> call;
    std::string result;
  };
  // In the first case 99999999999 lies above the largest 32-bit int, 2147483647, so the number
  // counts as missing and the result is 0 instead of a wrapped value.
  const Case cases[] = {
      {"a number too large for an int is not read", "OK 99999999999",
       [](CServer& s) { return std::to_string(s.MakeCollocationTable("q", 1, 1, 0, u"x")); }, "0"},
      {"GET1SOL of exactly OK is empty", "OK", [](CServer& s) { return W(s.GetTextValue("t", "e", "a", "0")); }, ""},
      {"GET1SOL OK and one letter", "OK x", [](CServer& s) { return W(s.GetTextValue("t", "e", "a", "0")); }, "x"},
      {"a dead link's reply is no value", "NO EXIT",
       [](CServer& s) { return W(s.GetTextValue("t", "e", "a", "0")); }, ""},
      {"NO 0 is no entries", "NO 0", [](CServer& s) { return std::to_string(s.LookupWord(u"x")); }, "0"},
      {"GETPATH of a bare OK is empty", "OK", [](CServer& s) { return s.GetTextPath(1); }, ""},
      {"SOLVEX NO SYNTAX gives the message", "NO SYNTAX Unknown tag foo",
       [](CServer& s) {
         // Both counts must still be -7 afterwards: a syntax error returns the reason and its
         // message and leaves the out-values alone.
         long h = -7;
         int t = -7;
         return s.Solve("q", u"<cql><foo/></cql>", &h, &t) + platform::format8(" %ld %d", h, t);
       },
       "SYNTAX Unknown tag foo -7 -7"},
      {"SOLVEX NO 0: no hits", "NO 0",
       [](CServer& s) {
         long h = -7;
         int t = -7;
         return s.Solve("q", u"x", &h, &t);
       },
       "0"},
      {"GETSOL NO SOL gives the default hit line", "NO SOL", [](CServer& s) { return W(s.GetSolution("q", 1, 1)); },
       "-1 NUL 0 0 0 POS Text not available"},
      {"an empty braced value is read", "OK {} 3",
       [](CServer& s) {
         // Starting from "~" tells an empty text that was written from no write at all: "{}" must
         // leave the buffer empty, which renders as " 3".
         char16_t buffer[8] = u"~";
         int f = -7;
         s.GetForm(u"w", 0, 0, buffer, 8, &f);
         return W(buffer) + " " + std::to_string(f);
       },
       " 3"},
      {"an unclosed brace reads nothing", "OK {abc 3",
       [](CServer& s) {
         // Without the closing brace the value has no end, so the 3 is not taken as the number
         // either; buffer and f both keep their starting values.
         char16_t buffer[8] = u"~";
         int f = -7;
         s.GetForm(u"w", 0, 0, buffer, 8, &f);
         return W(buffer) + " " + std::to_string(f);
       },
       "~ -7"},
      {"GETPOS with a count of 0 is an empty list", "OK 0 a b",
       [](CServer& s) { return std::to_string(s.GetPosList(u"w", 0)->size()); }, "0"},
      {"GETPOS with a huge count is cut, never fills memory", "OK 2000000000 a",
       [](CServer& s) { return std::to_string(s.GetPosList(u"w", 0)->size()); }, "1000"},
  };
  for (const Case& c : cases) {
    ScriptedServer server(ui_);
    server.replies.push_back(c.reply);
    EXPECT_EQ(c.call(server), c.result) << c.why;
  }
}

TEST_F(CommandClientTest, BracedTextsAreCutToTheCallersBuffer) {
  ScriptedServer server(ui_);
  // Three-unit buffer: two units and the NUL; a pair must not be split.
  server.replies = {"OK {abcdef} 5", "OK {a\U0001F600b} 5", "OK {\u00e9\u00e9\u00e9} 2"};
  // Filled to the end without a NUL, so the comparisons below hold only if the operation writes
  // the terminator itself within the three units.
  char16_t wide[3] = {u'~', u'~', u'~'};
  int f = 0;
  server.GetForm(u"w", 0, 0, wide, 3, &f);
  EXPECT_EQ(std::u16string(wide), u"ab");
  // Cutting the text does not disturb the reading of what follows the brace: the 5 is still found.
  EXPECT_EQ(f, 5);
  server.GetSubForm(u"w", 0, 0, 0, wide, 3);
  // The emoji takes two UTF-16 units. After "a" there is room for one unit besides the NUL, so the
  // whole pair is dropped and one unit stays unused.
  EXPECT_EQ(std::u16string(wide), u"a") << "the high surrogate alone would be kept";
  char narrow[4] = "~~~";
  server.GetAddkeyEntry(0, narrow, 4, &f);
  EXPECT_EQ(std::string(narrow), "\u00e9") << "a UTF-8 sequence is not split";
  EXPECT_EQ(f, 2);
}

// A long list is split over several SCADD commands, and only the last one ends with the closing 0.
// The 2000 numbers go as 996 + 996 + 8, and the 0 makes the last count 9.
TEST_F(CommandClientTest, LongTextListsGoInBatches) {
  ScriptedServer server(ui_);
  std::vector<int> texts(2000);
  for (int i = 0; i < 2000; ++i) texts[i] = i + 1;
  // The 0 lands between 5 and 6. Since 0 is the closing mark of the last command, one inside the
  // list must not be sent, nor may it use up a place in the batch.
  texts.insert(texts.begin() + 5, 0);  // a 0 is skipped, not sent
  server.AddSubcorpusTexts("p", texts);
  ASSERT_EQ(server.commands.size(), 3u);
  // "SCADD p 1" has two blanks and one number, so the count of numbers is the blanks less one.
  auto count = [](const std::string& c) { return std::count(c.begin(), c.end(), ' ') - 1; };
  EXPECT_EQ(count(server.commands[0]), 996);
  EXPECT_EQ(count(server.commands[1]), 996);
  EXPECT_EQ(count(server.commands[2]), 9) << "8 numbers and the closing 0";
  // rfind with position 0 looks only at the start of the text, so this is a prefix test. It also
  // shows that 5 is followed directly by 6.
  EXPECT_EQ(server.commands[0].rfind("SCADD p 1 2 3 4 5 6 ", 0), 0u);
  EXPECT_EQ(server.commands[1].rfind("SCADD p 997 998 ", 0), 0u);
  EXPECT_EQ(server.commands[2], "SCADD p 1993 1994 1995 1996 1997 1998 1999 2000 0");

  ScriptedServer empty(ui_);
  empty.AddSubcorpusTexts("p", {});
  // An empty list still sends one command, holding nothing but the closing 0.
  EXPECT_EQ(empty.commands, std::vector<std::string>{"SCADD p 0"});
}

TEST_F(CommandClientTest, SubcorpusTextsAreReadFiftyAtATime) {
  ScriptedServer server(ui_);
  std::string first = "OK";
  // The values run 0 1 2 0 1 2 and so on, so a value stored one place off would differ from the
  // one expected.
  for (int i = 0; i < 50; ++i) first += " " + std::to_string(i % 3);
  server.replies = {first, "OK 7 8", "NO"};  // the second reply is short, the third no reply at all
  // The size of the span sets how many texts are asked for: 120 gives requests of 50, 50 and 20.
  // The -1 fill tells places that were set to 0 from places never written.
  std::vector<int> out(120, -1);
  server.EnumSubcorpus("p", out);
  // Each request names its start and its count. The short second reply does not end the reading;
  // the third request is still sent at 100.
  EXPECT_EQ(server.commands, (std::vector<std::string>{"SCENUM p 0 50", "SCENUM p 50 50", "SCENUM p 100 20"}));
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[49], 49 % 3);
  EXPECT_EQ(out[50], 7);
  EXPECT_EQ(out[51], 8);
  // Places 52 to 99 are missing from the short reply and 100 to 119 belong to the refused request;
  // both must come out as 0, not -1.
  for (int i = 52; i < 120; ++i) EXPECT_EQ(out[i], 0) << i;
}

TEST_F(CommandClientTest, SelectHitsWithNoHitsSendsTheNamesOnly) {
  ScriptedServer server(ui_);
  server.replies = {"NO 0"};
  EXPECT_EQ(server.SelectHits("a", "b", {}), 0);
  // No blank follows the second name when there are no numbers.
  EXPECT_EQ(server.commands, std::vector<std::string>{"SQTABLE a b"});
}

TEST_F(CommandClientTest, InfoRepliesGiveVersionsAndTheCorpusName) {
  struct Case {
    const char* why;
    std::string reply;
    // In "OK 600 0 950 931 2 Demo corpus" the second number, 0, is second, the third is server,
    // the fourth minClient and the fifth fifth; the 600 is not checked. The name is the rest after
    // one blank.
    int server, minClient, second, fifth;
    std::string name;
  };
  // A name is present as soon as a blank follows the fifth number: "931 0 " gives an empty name,
  // while "931 4" gives "<unnamed>".
  const Case cases[] = {
      {"five numbers and a two-word name", "OK 600 0 950 931 2 Demo corpus", 950, 931, 0, 2, "Demo corpus"},
      {"four numbers: no name, fifth 0", "OK 600 3 951 940", 951, 940, 3, 0, "<unnamed>"},
      {"three numbers", "OK 600 0 949", 949, -1, 0, 0, "<unnamed>"},
      {"five numbers and nothing after them", "OK 600 0 950 931 4", 950, 931, 0, 4, "<unnamed>"},
      {"the legacy server's reply with an empty name", "OK 600 0 950 931 0 ", 950, 931, 0, 0, ""},
      {"no INFO reply at all", "NO COMMAND", 0, -1, -1, 0, "<unnamed>"},
  };
  for (const Case& c : cases) {
    ScriptedServer server(ui_);
    // Fields the reply does not carry keep what they had.
    server.ParseInfoReply("OK 1 -1 5 -1 9 old");
    // The reply before this one set server 5, minClient -1, second -1, fifth 9 and the name "old".
    // Only minClient and second survive when missing from the new reply; the server version and
    // the fifth number fall back to 0, and the name to "<unnamed>".
    server.ParseInfoReply(c.reply);
    EXPECT_EQ(server.ServerVersion(), c.server) << c.why;
    EXPECT_EQ(server.MinClientVersion(), c.minClient) << c.why;
    EXPECT_EQ(server.InfoSecond(), c.second) << c.why;
    EXPECT_EQ(server.InfoFifth(), c.fifth) << c.why;
    EXPECT_EQ(server.CorpusName(), c.name) << c.why;
  }
}

TEST_F(CommandClientTest, BaseConnectResetsSchemesStampsTheEntryAndAsksForTheWebAddress) {
  ScriptedServer server(ui_);
  server.SetCorpusName("Demo");
  CServerEntry entry;
  // Both commands are refused, yet Connect succeeds: neither the lemma scheme nor the web address
  // is needed for a connection.
  server.replies = {"NO", "NO"};  // LEMMSEL null, WEB
  EXPECT_TRUE(server.Connect(&entry, false));
  EXPECT_EQ(server.commands, (std::vector<std::string>{"LEMMSEL null", "WEB"}));
  EXPECT_EQ(server.WebAddress(), "");
  EXPECT_EQ(server.GetLemmaSchemeNames(), CStringList{"null"});
  EXPECT_EQ(server.GetLemmaSchemeDescriptions(),
            CStringList{"Nincs lemmatiz\u00e1ci\u00f3, minden sz\u00f3 saj\u00e1t c\u00edmszava"});
  EXPECT_EQ(server.GetLemmaScheme(), "null");
  EXPECT_EQ(entry.corpusName, "Demo");
  // Any present-day clock lies above this number of seconds, so the check shows that the entry was
  // stamped and not left at its 0.
  EXPECT_GT(entry.lastAccess, 1700000000);
  // The server keeps the caller's pointer and makes no copy, so the entry has to stay alive for as
  // long as the server uses it.
  EXPECT_EQ(server.Entry(), &entry);
  EXPECT_EQ(ui_.paneRefreshes, 1);

  // The same server is connected again, with the web address now answered; what follows "OK " is
  // stored in place of the empty text.
  server.replies = {"OK", "OK http://corpora.example/demo"};
  EXPECT_TRUE(server.Connect(&entry, false));
  EXPECT_EQ(server.WebAddress(), "http://corpora.example/demo");

  // What only the object-API adapter fills.
  EXPECT_EQ(server.GetFormCount(3), -1);
  // These base results send no command and need no reply, the queue being used up by now.
  EXPECT_EQ(server.OpenAddkeyValues("pos"), 0);
  EXPECT_EQ(server.GetClassWordTotal("q", "p", 1), 0);
  EXPECT_EQ(server.GetLemmaSchemeColumns(), CStringList{"Sz\u00f3"});
}

TEST_F(CommandClientTest, CurrentCommandsGoThroughTheApplicationsServer) {
  // LookupWord and GetCorpusStats are called on self but must travel over current, so only current
  // gets a script at first.
  ScriptedServer self(ui_), current(ui_);
  current.replies = {"OK 4", "OK 1 0.0 0.0 2 3"};
  connections::TheClient().currentServer = &current;
  EXPECT_EQ(self.LookupWord(u"se"), 4);
  int texts = 0;
  // Null is allowed for out-values the caller does not want; only the text count, the first number
  // of the reply, is read here.
  self.GetCorpusStats(&texts, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(texts, 1);
  EXPECT_TRUE(self.commands.empty());
  EXPECT_EQ(current.commands.size(), 2u);
  self.replies = {"OK"};
  // FreeLookup uses the object it is called on, so this is the first command self records.
  self.FreeLookup();  // not a "current" command
  EXPECT_EQ(self.commands.size(), 1u);
}

class DownloadTest : public CommandClientTest {
 protected:
  // The ASSERT keeps the test body from running without its own directory, where the file checks
  // would mean nothing.
  void SetUp() override { ASSERT_TRUE(platform::makeTempDirectory(platform::systemTempDirectory(), "nuvra-dl-", dir_)); }
  void TearDown() override {
    fs::remove_all(dir_);
    // This override hides the base TearDown, so it must call it; otherwise the shared client
    // context would not be emptied after these tests.
    CommandClientTest::TearDown();
  }
  std::string Read(const fs::path& p) {
    std::string s;
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns a string. After a failed read the test goes on with whatever s holds.
    EXPECT_TRUE(platform::readWholeFile(p, s));
    return s;
  }
  fs::path dir_;
};

TEST_F(DownloadTest, AWholeFileArrivesAndReplacesTheOldOne) {
  const fs::path file = dir_ / "demo.dsc";
  ASSERT_TRUE(platform::replaceFileContents(file, "old"));
  ScriptedServer server(ui_);
  // The first OK accepts the DOWNLOAD, then each LINE brings a piece of the file until "NO MORE"
  // marks the regular end. Pieces are joined just as they come: the line break before "lang en" is
  // part of the third reply.
  server.replies = {"OK", "OK ver 26\nelement p", "OK \nlang en", "NO MORE"};
  EXPECT_TRUE(server.DownloadFile("header", file.string()));
  EXPECT_EQ(server.commands, (std::vector<std::string>{"DOWNLOAD header", "LINE", "LINE", "LINE"}));
  EXPECT_EQ(Read(file), "ver 26\nelement p\nlang en");
  EXPECT_EQ(ui_.statuses, (std::vector<std::string>{"Downloading " + file.string(), "#57345"}));
  EXPECT_TRUE(ui_.messages.empty());
}

TEST_F(DownloadTest, ARefusedOrBrokenDownloadLeavesNoFileAndKeepsTheOldOne) {
  const fs::path fresh = dir_ / "fresh.dsc";
  ScriptedServer refusing(ui_);
  refusing.replies = {"NO FILE"};
  EXPECT_FALSE(refusing.DownloadFile("header", fresh.string()));
  EXPECT_FALSE(fs::exists(fresh));
  // Checked before the second server runs, as both report to the same ui_.
  ASSERT_EQ(ui_.messages.size(), 1u);
  EXPECT_EQ(ui_.messages[0].text, "The file header is not available on the server");
  EXPECT_EQ(ui_.messages[0].help, 57373u);

  const fs::path kept = dir_ / "kept.dsc";
  ASSERT_TRUE(platform::replaceFileContents(kept, "old"));
  ScriptedServer broken(ui_);
  // The transfer starts and brings one piece, but "NO EXIT" is not the regular end that "NO MORE"
  // is, so the piece already received must not reach the target file.
  broken.replies = {"OK", "OK part one", "NO EXIT"};
  EXPECT_FALSE(broken.DownloadFile("header", kept.string()));
  EXPECT_EQ(Read(kept), "old");
  EXPECT_FALSE(broken.DownloadFile("header", fresh.string()));  // "NO" for DOWNLOAD now
  EXPECT_FALSE(fs::exists(fresh));
  std::size_t files = 0;
  // Adds 1 for each regular file. Only kept.dsc may be there, so a leftover of any of the three
  // failed downloads would raise the count.
  for (const auto& e : fs::directory_iterator(dir_)) files += e.is_regular_file();
  EXPECT_EQ(files, 1u) << "no temporary file is left";
}

TEST_F(DownloadTest, HeaderLinesComeFromTheLocalCopyOrAreFetchedFirst) {
  // A path without an extension; GetHeaderLines finds the local copy from it, which is why the
  // second server below can share it with the first.
  const std::string base = (dir_ / "demo").string();
  std::string longLine(400, 'x');
  ScriptedServer fetching(ui_);
  // Shows how lines are cleaned: CR LF ends are removed, "element p" loses its trailing blanks,
  // and a line of two blanks shrinks to one blank and does not vanish.
  fetching.replies = {"OK", "OK ver 26\r\nelement p  \r\n" + longLine + "\r\n  \r\nlang en", "NO MORE"};
  EXPECT_EQ(fetching.GetHeaderLines(base),
            (CStringList{"ver 26", "element p", longLine, " ", "lang en"}))
      << "a fresh copy keeps its first line; long lines stay whole";

  ScriptedServer cached(ui_);
  // Read from the existing copy, the list starts at the second line: "ver 26" is missing, though
  // the same file gave it when it was fresh.
  EXPECT_EQ(cached.GetHeaderLines(base), (CStringList{"element p", longLine, " ", "lang en"}));
  EXPECT_TRUE(cached.commands.empty()) << "the local copy is used";

  ScriptedServer none(ui_);
  none.replies = {"NO FILE"};
  // Another base name, so there is no local copy; the refused download then gives an empty list.
  EXPECT_TRUE(none.GetHeaderLines((dir_ / "other").string()).empty());
}

// Stands in for the corpus description. Its text shows each argument in its place, so a swapped
// element, attribute or taxonomy would be seen in the result.
class Names : public connections::CodedValueNames {
 public:
  std::string GetMenuText(const std::string& element, const std::string& attribute, const std::string& taxonomy,
                          const std::string& value) const override {
    // An empty text is how the description says that it has none for a value; the caller then
    // falls back to the code itself.
    if (value == "unnamed") return {};
    return element + "/" + attribute + "/" + taxonomy + ": " + value + "!";
  }
};

TEST_F(CommandClientTest, TextHeaderValuesAreMadeDisplayable) {
  ScriptedServer server(ui_);
  // One reply for each of the five calls below, in order. The first shows the cleaning: leading
  // blanks and tags go, and &amp; becomes &.
  server.replies = {"OK   <title>The <hi>sea</hi> &amp; ships</title>", "OK fic", "OK fic", "OK fic", "OK unnamed"};
  EXPECT_EQ(W(server.GetTextHeaderValue("t1", "title", "-", "0")), "The sea & ships");
  // With "0" as the last argument the code comes back as it is; a taxonomy name such as "genre" is
  // what leads to the description being asked.
  EXPECT_EQ(W(server.GetTextHeaderValue("t1", "catRef", "target", "0")), "fic");
  EXPECT_EQ(W(server.GetTextHeaderValue("t1", "catRef", "target", "genre")), "fic") << "no corpus description yet";
  Names names;
  // From here on the shared context points to the local names object; TearDown clears it.
  connections::TheClient().corpusDesc = &names;
  EXPECT_EQ(W(server.GetTextHeaderValue("t1", "catRef", "target", "genre")), "catRef/target/genre: fic!");
  EXPECT_EQ(W(server.GetTextHeaderValue("t1", "catRef", "target", "genre")), "unnamed")
      << "a code the description has no text for shows as itself";
}

}  // namespace
