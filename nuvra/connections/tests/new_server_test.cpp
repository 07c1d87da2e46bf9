// CNewServer against hand-written object-API objects that count their
// calls and their lives: the register and the error box, the solve rules,
// hit lines, text look-ups, forms under filters, collocation, partitions and
// class counts, add-key filters, and that every object is released.
#include "nuvra/connections/new_server.h"

#include <gtest/gtest.h>

#include "nuvra/connections/client_context.h"
#include "nuvra/connections/corpus_facts.h"
#include "nuvra/connections/server_list.h"
#include "nuvra/connections/tests/support/mock_nuvro.h"
#include "nuvra/connections/tests/support/recording_ui.h"
#include "nuvra/res/string_table.h"
#include "platform/text.h"

namespace {

using namespace connections::testing;

std::string U8(const std::u16string& s) { return platform::utf16ToUtf8(s); }

// The client's description and document: eight texts "t0".."t7", one
// taxonomy partition "genre" (header, A, B), one region.
class FakeFacts : public connections::CorpusFacts {
 public:
  std::vector<int> words = {5, 7, 100, 200, 300, 400, 500, 600};
  std::vector<int> genre = {0, 0, 1, 2, 1, 2, 1, 2};

  std::string GetTextId(int text) const override {
    return text >= 0 && text < 8 ? "t" + std::to_string(text) : std::string();
  }
  std::string GetTextClassName(const std::string& taxonomy, int text) const override {
    return taxonomy == "genre" && text >= 0 && text < 8 ? std::string(genre[text] == 1 ? "A" : "B") : "";
  }
  void GetTextCodes(const std::string& taxonomy, int n, int* out) const override {
    for (int i = 0; i < n; ++i) out[i] = taxonomy == "genre" && i < 8 ? genre[i] : 0;
  }
  std::int64_t CountClassWords(const std::string& taxonomy, int classCode) const override {
    std::int64_t n = 0;
    for (int t = 0; t < 8; ++t) n += taxonomy == "genre" && genre[t] == classCode ? words[t] : 0;
    return n;
  }
  int GetTextWords(int text) const override { return text >= 0 && text < 8 ? words[text] : 0; }
  std::int64_t GetTotalWords() const override {
    std::int64_t n = 0;
    for (int w : words) n += w;
    return n;
  }
  int GetTextValue(int text, int region) const override { return text * 10 * region; }
  std::string KeyName(int number) const override {
    static const char* names[] = {"lemma", "pos", "kind"};
    return number >= 0 && number < 3 ? names[number] : "";
  }
  bool FindRegion(const std::string& name, connections::RegionFacts* region) const override {
    if (name != "north") return false;
    *region = {1, "dialect", {"a", "b"}};
    return true;
  }
  std::vector<connections::LemmaSchemeFacts> LemmaSchemes() const override {
    return {{"lemma", "Lemmas", {"lemma", "pos"}}};
  }
  bool FindPartition(const std::string& name, connections::PartitionFacts* partition) const override {
    if (name == "genre") {
      *partition = {8, genre, 3};
      return true;
    }
    if (name == "all") {
      *partition = {8, {0, 0, 1, 1, 1, 1, 1, 1}, 2};
      return true;
    }
    return false;
  }
  int MaxHits() const override { return 500; }
};

class NewServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    entry_.userDir = "/users/anna/mock";
    mock_ = new MockServer(ledger_);
    server_ = std::make_unique<CNewServer>(ui_);
    server_->Attach(std::unique_ptr<api::CNuvroInterface>(mock_), &entry_);
    connections::TheClient().corpus = &facts_;
  }
  void TearDown() override {
    server_.reset();
    connections::TheClient() = {};
    EXPECT_EQ(ledger_.AllLive(), 0) << "every object of the object API is released";
    EXPECT_EQ(ledger_.Calls("server deleted before its results"), 0);
  }
  MockSolution* Solution(const std::string& q) { return dynamic_cast<MockSolution*>(server_->SolutionOf(q)); }
  std::string Solved(const std::string& q, long* hits = nullptr, int* texts = nullptr) {
    return server_->Solve(q, u"<cql><phrase>the sea</phrase></cql>", hits, texts);
  }
  std::vector<HitData> Hits(std::vector<int> texts) {
    std::vector<HitData> hits;
    for (int t : texts) hits.push_back({t, u"s1", u"", -1});
    return hits;
  }

  Ledger ledger_;
  RecordingUi ui_;
  FakeFacts facts_;
  CServerEntry entry_;
  MockServer* mock_ = nullptr;
  std::unique_ptr<CNewServer> server_;
};

TEST_F(NewServerTest, QueryNamesAreNeverReusedAndRawCommandsAreRefused) {
  EXPECT_EQ(server_->NewQueryName(), "q0");
  EXPECT_EQ(server_->NewQueryName(), "q1");
  server_->RemoveQuery("q0");
  EXPECT_EQ(server_->NewQueryName(), "q2");
  EXPECT_EQ(server_->Command("TIMER", true, false), "NO INTERNAL");
  EXPECT_EQ(server_->CommandA2W("INFO", true, false), u"NO INTERNAL");

  EXPECT_EQ(server_->CorpusName(), "Mock");
  EXPECT_EQ(server_->UserDir(), "/users/anna/mock");
  EXPECT_EQ(server_->GetLemmaScheme(), "null");
  EXPECT_EQ(server_->LemmaSchemeArgument(), u"");
  EXPECT_EQ(server_->GetTextCount(), 8);
  EXPECT_EQ(server_->GetTextCount(), 8);
  EXPECT_EQ(ledger_.Calls("getCorpusTextList"), 1) << "the text count is asked once";
}

TEST_F(NewServerTest, ErrorsShowTheirMessageAndCategory) {
  const std::pair<int, const char*> table[] = {{0, "UNK"},   {1, "INT"},   {2, "CQL"},      {5, "NOKEY"},
                                               {7, "REGEXP"}, {10, "NOTEXT"}, {12, "LIMIT"}, {13, "UNK"},
                                               {-1, "UNK"},   {999, "UNK"}};
  for (const auto& [code, category] : table) EXPECT_STREQ(CNewServer::ErrorCategory(code), category) << code;
  MockError error(7, u"Badly formed regexp");
  server_->ShowApiError(&error);
  MockError odd(4711, u"Strange");
  server_->ShowApiError(&odd, "Caption");
  ASSERT_EQ(ui_.messages.size(), 2u);
  EXPECT_EQ(ui_.messages[0].text, "Badly formed regexp (REGEXP)");
  EXPECT_EQ(ui_.messages[1].text, "Strange (UNK)");
  EXPECT_EQ(ui_.messages[1].caption, "Caption");
}

TEST(NewServerConnectTest, AFailedStartShowsTheLastReportAndAnUpdateEndsTheClient) {
  RecordingUi ui;
  CServerEntry entry;
  entry.local = true;
  {
    CNewServer server(ui, [](CNewServer&, const CServerEntry&, api::CNuvroIBootMonitor& monitor) {
      monitor.report(u"Cannot open parameter file");
      monitor.report(u"Corpus not opened");
      return static_cast<api::CNuvroInterface*>(nullptr);
    });
    EXPECT_FALSE(server.Connect(&entry, false));
  }
  EXPECT_EQ(ui.bootLogs, std::vector<std::string>{"Corpus not opened"});
  {
    CNewServer server(ui, [](CNewServer&, const CServerEntry&, api::CNuvroIBootMonitor& monitor) {
      monitor.report(u"XXX");
      return static_cast<api::CNuvroInterface*>(nullptr);
    });
    EXPECT_FALSE(server.Connect(&entry, false));
  }
  EXPECT_EQ(ui.closeRequests, 1);
  EXPECT_EQ(ui.bootLogs.size(), 1u) << "no failure dialog for an update";

  Ledger ledger;
  {
    CNewServer server(ui, [&](CNewServer&, const CServerEntry&, api::CNuvroIBootMonitor&) {
      return static_cast<api::CNuvroInterface*>(new MockServer(ledger));
    });
    entry.userDir = "/u";
    ASSERT_TRUE(server.Connect(&entry, false));
    EXPECT_EQ(server.CorpusName(), "Mock");
    EXPECT_EQ(server.UserDir(), "/u");
    EXPECT_EQ(server.Entry(), &entry);
  }
  EXPECT_EQ(ledger.AllLive(), 0);
}

TEST_F(NewServerTest, SolveReusesThisReportsErrorsAndRestrictsByClassThenAddkey) {
  mock_->solveHits = Hits({2, 3, 3, 5, 6});
  const std::string q = server_->NewQueryName();
  long hits = -1;
  int texts = -1;
  EXPECT_EQ(Solved(q, &hits, &texts), "OK");
  EXPECT_EQ(hits, 5);
  EXPECT_EQ(texts, 4);
  hits = texts = -1;
  EXPECT_EQ(server_->Solve(q, u"<cql><this/></cql>", &hits, &texts), "OK");
  EXPECT_EQ(hits, 5);
  EXPECT_EQ(texts, 4);
  EXPECT_EQ(ledger_.Calls("solve"), 1) << "<this/> runs no query";

  const std::pair<int, const char*> errors[] = {{2, "SYNTAX bad query"}, {1, "ABORT bad query"},
                                                {7, "UNKNOWN bad query"}, {0, "UNKNOWN bad query"}};
  for (const auto& [code, reply] : errors) {
    mock_->solveError = code;
    hits = -1;
    EXPECT_EQ(Solved(q, &hits), reply);
    EXPECT_EQ(hits, -1);
    EXPECT_EQ(server_->SolutionOf(q)->getCount(), 5) << "the name keeps its solution";
  }
  mock_->solveError = -1;
  EXPECT_TRUE(ui_.messages.empty()) << "solve errors are replies, not boxes";

  mock_->solveHits.clear();
  EXPECT_EQ(Solved(q), "0");
  EXPECT_EQ(server_->Solve(server_->NewQueryName(), u"<cql><this/></cql>", nullptr, nullptr), "0");

  // Class 2 of "genre" holds texts 2, 4 and 6; the add-key mock keeps every
  // other hit.
  mock_->solveHits = Hits({2, 3, 4, 4, 6, 7});
  server_->SetSubcorpus("genre", 2);
  server_->AddAddkeyFilter("pos", "N");
  server_->ApplyAddkeyFilter();
  ledger_.calls.clear();
  EXPECT_EQ(Solved(q, &hits, &texts), "OK");
  EXPECT_EQ(Solution(q)->Tag(), "solution+texts+addkey");
  EXPECT_EQ(hits, 2);
  EXPECT_EQ(texts, 2);
  std::vector<std::string> order;
  for (const auto& c : ledger_.calls)
    if (c.rfind("thin", 0) == 0) order.push_back(c);
  EXPECT_EQ(order, (std::vector<std::string>{"thinCorpusTextFilter", "thinAddkeyFilter"}));
}

TEST_F(NewServerTest, HitXmlSplitsIntoDisplayTextOffsetAndLength) {
  struct Case {
    std::u16string xml, display;
    int offset, length;
  } cases[] = {
      {u"<hns:nuvra-hit>ab<hns:hit-start/>cd<hns:hit-end/>ef</hns:nuvra-hit>", u"abcdef", 2, 2},
      {u"<hns:nuvra-hit a=\"1\"><p>x <hns:hit-start/><b>y</b><hns:hit-end/></p></hns:nuvra-hit>",
       u"<p>x <b>y</b></p>", 5, 8},
      {u"<hns:nuvra-hit><hns:hit-start/>w<hns:hit-end/></hns:nuvra-hit>", u"w", 0, 1},
      {CNewServer::ErrorHitText(), u"", 0, 0},
      {u"", u"", 0, 0},
      {u"no markup at all", u"", 0, 0},
  };
  for (const Case& c : cases) {
    int offset = -1, length = -1;
    EXPECT_EQ(CNewServer::SplitHitXml(c.xml, &offset, &length), c.display) << U8(c.xml);
    EXPECT_EQ(offset, c.offset) << U8(c.xml);
    EXPECT_EQ(length, c.length) << U8(c.xml);
  }
  EXPECT_NE(CNewServer::ErrorHitText().find(u"/ns/hit/1.0"), std::u16string::npos);
}

TEST_F(NewServerTest, HitLinesAndTheirFallbacks) {
  mock_->solveHits = {{3, u"s7", u"<hns:nuvra-hit>ab<hns:hit-start/>cd<hns:hit-end/>ef</hns:nuvra-hit>", -1},
                      {4, u"s9", u"", 10}};
  const std::string q = server_->NewQueryName();
  ASSERT_EQ(Solved(q), "OK");
  EXPECT_EQ(server_->GetSolution(q, 0, 5), u"3 s7 2 2 POS abcdef");
  EXPECT_EQ(ledger_.Calls("getText 5 500"), 1) << "the context limit is the corpus's maximum hit setting";
  EXPECT_EQ(server_->GetHitLocation(q, 0), 3);

  EXPECT_EQ(server_->GetSolution(q, 1, 5), u"4 s9 0 0 POS ");
  ASSERT_EQ(ui_.messages.size(), 1u);
  EXPECT_EQ(ui_.messages[0].caption, "Error retrieving hit 2: Cannot deduce text");
  EXPECT_EQ(ui_.messages[0].text, "Cannot deduce text (NOTEXT)");

  EXPECT_EQ(server_->GetSolution(q, 2, 5), connections::kNoHitLine);
  EXPECT_EQ(server_->GetSolution("q99", 0, 5), connections::kNoHitLine);
  EXPECT_EQ(server_->GetSolution("", 0, 5), connections::kNoHitLine);
  EXPECT_EQ(server_->GetSolution(server_->NewQueryName(), 0, 5), connections::kNoHitLine);
  EXPECT_EQ(server_->GetHitLocation("q99", 0), 0);
}

TEST_F(NewServerTest, ThinningAndSelectionFillTheTarget) {
  mock_->solveHits = Hits({2, 2, 3, 5, 5, 6});
  const std::string q = server_->NewQueryName();
  ASSERT_EQ(Solved(q), "OK");
  long hits = -1;
  int texts = -1;
  const std::string t = server_->NewQueryName();
  server_->Thin(q, t, 0, 3, 0, &hits, &texts);
  EXPECT_EQ(hits, 3);
  EXPECT_EQ(texts, 2);
  server_->Thin(q, t, 1, 4, 77, &hits, &texts);
  EXPECT_EQ(ledger_.Calls("thinRand 4 77"), 1);
  EXPECT_EQ(hits, 4);
  server_->Thin(q, t, 2, 0, 0, &hits, &texts);
  EXPECT_EQ(hits, 4);
  EXPECT_EQ(texts, 4);
  server_->Thin(q, t, 1, 5000, 1, &hits, &texts);
  EXPECT_EQ(ui_.MessageTexts(), std::vector<std::string>{"Too many random solutions (LIMIT)"});
  EXPECT_EQ(hits, 4) << "the target keeps its solution";
  server_->Thin(q, server_->NewQueryName(), 9, 1, 1, &hits, &texts);
  EXPECT_EQ(hits, 0);
  EXPECT_EQ(texts, 0);

  const int picked[] = {0, 3, 99};
  EXPECT_EQ(server_->SelectHits(q, t, picked), 2);
  EXPECT_EQ(server_->SolutionOf(t)->getCount(), 2);
  EXPECT_EQ(server_->SelectHits("q99", server_->NewQueryName(), picked), 0);
}

TEST_F(NewServerTest, TextsBibliographyAndHeaderValues) {
  mock_->textValues[1][u"//nuvra:bibliography[4]"] = u"<bibl>five</bibl>";
  mock_->textValues[3][u"//title"] = u"The Sea";
  mock_->textValues[3][u"//text/@class"] = u"c19";
  EXPECT_EQ(server_->GetTextId(3), "t3");
  EXPECT_EQ(server_->GetTextPath(3), "texts/t3.xml");
  EXPECT_EQ(server_->GetTextPath(42), "");

  EXPECT_EQ(server_->GetBibliography("t5"), u"<bibl>five</bibl>");
  EXPECT_EQ(ledger_.Calls("evalXpath 1 //nuvra:bibliography[4]"), 1) << "always on text 1, index minus 1";
  for (const char* id : {"t0", "t1", "nope"}) EXPECT_EQ(server_->GetBibliography(id), u"") << id;

  EXPECT_EQ(server_->GetTextValue("t3", "title", "-", "0"), u"The Sea");
  EXPECT_EQ(server_->GetTextValue("t3", "title", "", "0"), u"The Sea");
  EXPECT_EQ(server_->GetTextValue("t3", "text", "class", "0"), u"c19");
  mock_->textValues[3][u"//text/@period"] = u"c20";
  EXPECT_EQ(server_->GetTextValue("t3", "text", "class", "period"), u"c20") << "a taxonomy's value, by its name";
  EXPECT_EQ(server_->GetTextValue("t3", "text", "class", "-"), u"c19");
  EXPECT_EQ(server_->GetTextValue("t3", "author", "-", "0"), u"") << "no match: empty";
  ledger_.calls.clear();
  EXPECT_EQ(server_->GetTextValue("t3", "catRef", "target", "genre"), u"B");
  EXPECT_EQ(ledger_.Calls("evalXpath"), 0) << "classes come from the description";
  EXPECT_EQ(server_->GetTextValue("nope", "title", "-", "0"), u"");

  mock_->dsc = "ver 100\r\nb\n\nc";
  EXPECT_EQ(server_->GetHeaderLines("ignored"), (CStringList{"ver 100", "b", "", "c"}));
  int statTexts = -1;
  long records = -3, words = -1;
  server_->GetCorpusStats(&statTexts, nullptr, nullptr, &records, &words);
  EXPECT_EQ(statTexts, 8);
  EXPECT_EQ(words, 1000);
  EXPECT_EQ(records, -3);
}

TEST_F(NewServerTest, FormsCountByTheFilters) {
  mock_->words_ = {{u"sea", 10, 4,
                    {{u"sea", 6, 0, {{u"pos", u"N"}}, true},
                     {u"Sea", 3, 2, {{u"pos", u"N"}}, false},
                     {u"seas", 1, 2, {{u"pos", u"V"}}, true}}}};
  ASSERT_EQ(server_->LookupWord(u"sea"), 1);
  EXPECT_EQ(mock_->patterns.back(), u"sea.*");
  int f = -1, n = -1;
  EXPECT_EQ(server_->GetLookupEntry(0, &f, &n, 0), u"sea");
  EXPECT_EQ(f, 10);
  EXPECT_EQ(n, 3);
  char16_t form[16] = u"-";
  int formFrequency = -1;
  server_->GetForm(u"sea", 0, 1, form, 16, &formFrequency);
  EXPECT_EQ(std::u16string(form), u"Sea");
  EXPECT_EQ(formFrequency, 3);

  struct Case {
    int cls;
    bool addkey;
    int forms;
    std::u16string first;
    int firstFrequency;
    int entryFrequency;
  } cases[] = {
      {0, false, 3, u"sea", 6, 10},  // no filter: every form
      {2, false, 2, u"Sea", 2, 4},   // text filter: filtered frequency above 0
      {2, true, 1, u"seas", 2, 4},   // both: included and filtered frequency above 0
      {0, true, 2, u"sea", 6, 4},    // add-key filter alone: included, plain frequency
  };
  for (const Case& c : cases) {
    server_->SetSubcorpus("genre", c.cls);
    server_->ClearAddkeyFilter("");
    if (c.addkey) server_->AddAddkeyFilter("pos", "N");
    server_->ApplyAddkeyFilter();
    EXPECT_EQ(server_->GetFormCount(0), c.forms) << c.cls << c.addkey;
    char16_t buffer[16] = u"-";
    int frequency = -1;
    server_->GetForm(u"sea", 0, 0, buffer, 16, &frequency);
    EXPECT_EQ(std::u16string(buffer), c.first) << c.cls << c.addkey;
    EXPECT_EQ(frequency, c.firstFrequency) << c.cls << c.addkey;
    EXPECT_EQ(server_->GetMatchEntry(0, &f, &n, 0), u"sea");
    EXPECT_EQ(f, c.entryFrequency) << c.cls << c.addkey;
    EXPECT_EQ(n, c.forms);
  }
  // Form 1 of the last count (add-key filter alone) is the word's form 2.
  char16_t sub[8] = u"-";
  server_->GetSubForm(u"sea", 0, 1, 1, sub, 8);
  EXPECT_EQ(std::u16string(sub), u"V");

  const std::unique_ptr<CStringList> pos = server_->GetPosList(u"sea", 1);
  ASSERT_NE(pos, nullptr);
  EXPECT_EQ(*pos, (CStringList{"N", "V"}));
  EXPECT_EQ(mock_->patterns.back(), u"sea");
  EXPECT_EQ(mock_->lastScheme, u"");
}

TEST_F(NewServerTest, PrefixesAreTakenLiterallyAndListErrorsShowTheBox) {
  const std::pair<std::u16string, std::u16string> table[] = {
      {u"sea", u"sea.*"},
      {u"Dr.", u"Dr\\x{2E}.*"},
      {u"(", u"\\x{28}.*"},
      {u"a b#c", u"a\\x{20}b\\x{23}c.*"},
      {u"\\E*", u"\\x{5C}E\\x{2A}.*"},
      {u"é\u3000", u"é\\x{3000}.*"},
  };
  for (const auto& [prefix, pattern] : table) {
    server_->LookupWord(prefix);
    EXPECT_EQ(mock_->patterns.back(), pattern) << U8(prefix);
  }
  EXPECT_TRUE(ui_.messages.empty());

  mock_->listError = 7;
  EXPECT_EQ(server_->LookupPattern(u"("), 0);
  EXPECT_EQ(ui_.MessageTexts(), std::vector<std::string>{"Badly formed regexp (REGEXP)"});
  mock_->listError = -1;
  int f = -5, n = -5;
  EXPECT_EQ(server_->GetLookupEntry(0, &f, &n, 0), u"");
  EXPECT_EQ(f, -5);
  EXPECT_EQ(n, 0);

  mock_->words_ = {{u"sea", 10, 4, {}}};
  EXPECT_EQ(server_->MakeFrequencyList(10, 1, 0, u".*"), 1);
  EXPECT_EQ(ledger_.Calls("getFrequencyList 10 1 0"), 1);
  server_->SetSubcorpus("genre", 2);
  EXPECT_EQ(server_->MakeFrequencyList(10, 1, 0, u".*"), 1);
  EXPECT_EQ(ledger_.Calls("getFilteredFrequencyList texts"), 1);
}

TEST_F(NewServerTest, AttributeAndAddkeyValuesAndLemmaSchemes) {
  mock_->attributeValues = {{u"N", 7, 3}, {u"V", 2, 0}};
  EXPECT_EQ(server_->LookupAddkey("w", "", "pos", "other ns is not compared"), 2);
  EXPECT_EQ(ledger_.Calls("getAttributeValueList pos"), 1);
  EXPECT_EQ(server_->LookupAddkey("0", "", "lang", "urn:x"), 2);
  EXPECT_EQ(ledger_.Calls("getAttributeValueList lang"), 1) << "the global attribute of that namespace";
  EXPECT_EQ(server_->LookupAddkey("0", "", "pos", ""), 0) << "only global attributes";
  EXPECT_EQ(server_->LookupAddkey("w", "urn:x", "pos", ""), 0);
  char value[8] = "-";
  int frequency = -1;
  server_->GetAddkeyEntry(0, value, 8, &frequency);
  EXPECT_STREQ(value, "N");
  EXPECT_EQ(frequency, 7);
  server_->SetSubcorpus("genre", 2);
  server_->GetAddkeyEntry(0, value, 8, &frequency);
  EXPECT_EQ(frequency, 3);

  mock_->addkeyValues = {{u"N", 40}, {u"V", 12}};
  EXPECT_EQ(server_->OpenAddkeyValues("nokey"), 0);
  EXPECT_EQ(server_->OpenAddkeyValues("pos"), 2);
  std::string v;
  int count = -1;
  EXPECT_EQ(server_->GetAddkeyValue(1, &v, &count), 12);
  EXPECT_EQ(v, "V");
  EXPECT_EQ(count, 12);

  EXPECT_EQ(server_->GetLemmaSchemeNames(), (CStringList{"null", "lemma"}));
  EXPECT_EQ(server_->GetLemmaSchemeDescriptions(),
            (CStringList{nuvra_res::LoadResString(nuvra_res::kIdsNoLemmatisation), "Lemmas"}));
  EXPECT_EQ(server_->GetLemmaSchemeColumns(), CStringList{nuvra_res::LoadResString(nuvra_res::kIdsWord)});
  server_->SelectLemmaScheme("lemma");
  EXPECT_EQ(server_->GetLemmaScheme(), "lemma");
  EXPECT_EQ(server_->LemmaSchemeArgument(), u"lemma");
  EXPECT_EQ(server_->GetLemmaSchemeColumns(), (CStringList{"lemma", "pos"}));
}

TEST_F(NewServerTest, CollocationOptionsKeysTablesAndThinning) {
  struct Case {
    int method, byScore;
    double score;
    int count, threshold;
    CNewServer::CollocationOptions want;
  } cases[] = {
      {1, 1, 3.0, 50, 2, {1, 10000, 1e100, 3.0, 2}},
      {0, 0, 3.0, 50, 0, {0, 50, 1e100, -1e100, 0}},
  };
  for (const Case& c : cases) {
    server_->SetCollocationOptions(c.method, c.byScore, c.score, c.count, c.threshold);
    const CNewServer::CollocationOptions& o = server_->Collocation();
    EXPECT_EQ(o.method, c.want.method);
    EXPECT_EQ(o.maxCollocates, c.want.maxCollocates);
    EXPECT_EQ(o.maxScore, c.want.maxScore);
    EXPECT_EQ(o.minScore, c.want.minScore);
    EXPECT_EQ(o.hitThreshold, c.want.hitThreshold);
  }
  EXPECT_EQ(server_->KeyArgument(0), u"");
  EXPECT_EQ(server_->KeyArgument(3), u"kind");

  mock_->solveHits = Hits({2, 3});
  const std::string q = server_->NewQueryName();
  ASSERT_EQ(Solved(q), "OK");
  Solution(q)->tableRows = {{u"the", 2, 4.5}, {u"sea", 1, 1.25}};
  EXPECT_EQ(server_->MakeCollocationTable(q, 3, 4, 0, u".*"), 2);
  const CollocationCall& c = MockSolution::lastCollocation;
  EXPECT_EQ(c.scheme, u"");
  EXPECT_FALSE(c.byElement);
  EXPECT_EQ(c.left, 3);
  EXPECT_EQ(c.right, 4);
  EXPECT_EQ(c.maxCollocates, 50);
  EXPECT_EQ(server_->MakeElementCollocationTable(q, "s", 3, u"s.*"), 2);
  EXPECT_EQ(MockSolution::lastCollocation.scheme, u"kind");
  EXPECT_TRUE(MockSolution::lastCollocation.byElement);
  EXPECT_EQ(MockSolution::lastCollocation.element, u"s");

  char16_t word[4] = u"-";
  int hits = -1;
  double score = -1;
  server_->GetCollocationEntry(1, word, 4, &hits, &score, 0);
  EXPECT_EQ(std::u16string(word), u"sea");
  EXPECT_EQ(hits, 1);
  EXPECT_EQ(score, 1.25);

  EXPECT_TRUE(server_->GetCollocateScore(q, 2, 2, 1, u"Dr.", &hits, &score));
  EXPECT_EQ(MockSolution::lastCollocation.pattern, u"Dr\\x{2E}");
  EXPECT_EQ(MockSolution::lastCollocation.method, 1) << "the request's method";
  EXPECT_EQ(hits, 2);
  Solution(q)->tableRows.clear();
  hits = -7;
  EXPECT_FALSE(server_->GetCollocateScore(q, 2, 2, 0, u"absent", &hits, &score));
  EXPECT_EQ(hits, -7);
  EXPECT_EQ(ledger_.Live("table"), 1) << "the score's table is not kept";
  server_->GetCollocationEntry(0, word, 4, &hits, &score, 0);
  EXPECT_EQ(std::u16string(word), u"the") << "the current table stays";

  const std::u16string with[] = {u"the", u"sea"};
  EXPECT_EQ(server_->ThinByCollocate(q, server_->NewQueryName(), 3, 3, 2, with), 1);
  EXPECT_EQ(MockSolution::lastCollocation.scheme, u"pos");
  EXPECT_EQ(MockSolution::lastCollocation.words, (std::vector<std::u16string>{u"the", u"sea"}));
  EXPECT_EQ(server_->ThinByElementCollocate(q, server_->NewQueryName(), "p", 0, with), 1);
  EXPECT_EQ(MockSolution::lastCollocation.scheme, u"null") << "the stored scheme name as it stands";
  EXPECT_EQ(MockSolution::lastCollocation.element, u"p");
  server_->FreeCollocationTable();
  EXPECT_EQ(ledger_.Live("table"), 0);
}

TEST_F(NewServerTest, ClassesFilterTextsAndCountHitsWordsAndContent) {
  server_->SetSubcorpus("genre", 2);
  EXPECT_EQ(ledger_.Calls("getCorpusTextFilter 0 0 1 0 1 0 1 0"), 1);
  EXPECT_TRUE(server_->HasTextFilter());
  server_->SetSubcorpus("genre", 0);
  EXPECT_FALSE(server_->HasTextFilter());
  server_->SetSubcorpus("genre", 4);
  EXPECT_FALSE(server_->HasTextFilter());
  EXPECT_EQ(ui_.MessageTexts(), std::vector<std::string>{"No texts selected (FILTER)"});

  EXPECT_EQ(server_->GetClassWordCount("genre", 0), 2112);
  EXPECT_EQ(server_->GetClassWordCount("genre", 1), 12);
  EXPECT_EQ(server_->GetClassWordCount("all", 1), 12);
  EXPECT_EQ(server_->GetClassWordCount("all", 2), 2100);
  EXPECT_EQ(server_->GetClassWordCount("genre", 2), 900);
  EXPECT_EQ(server_->GetClassWordCount("genre", 3), 1200);
  std::vector<int> codes(8, -1);
  server_->EnumSubcorpus("genre", codes);
  EXPECT_EQ(codes, facts_.genre);

  mock_->solveHits = Hits({0, 2, 2, 3, 4, 7});
  const std::string q = server_->NewQueryName();
  ASSERT_EQ(Solved(q), "OK");
  server_->PrepareClassCounts(q, "genre");
  const int expected[][2] = {{1, 1}, {3, 2}, {2, 2}};
  for (int c = 1; c <= 3; ++c) {
    int hits = -1, texts = -1;
    server_->CountClassHits(q, "genre", c, &hits, &texts);
    EXPECT_EQ(hits, expected[c - 1][0]) << c;
    EXPECT_EQ(texts, expected[c - 1][1]) << c;
  }
  int content = -1, texts = -1;
  server_->CountClassContent(q, "genre", 1, &content, &texts, "p");
  EXPECT_EQ(content, 0);
  EXPECT_EQ(texts, 0);
  server_->CountClassContent(q, "genre", 2, &content, &texts, "p");
  EXPECT_EQ(content, 30);
  EXPECT_EQ(texts, 2);
  EXPECT_EQ(ledger_.Calls("getAnalysisScope p"), 1);
  content = -1;
  server_->CountClassContent(q, "nowhere", 2, &content, &texts, "p");
  EXPECT_EQ(content, -1);

  EXPECT_EQ(server_->GetClassWordTotal(q, "genre", 2), 900);
  server_->SelectAddkeyFilter("north", 0);
  const std::string inRegion = server_->NewQueryName();
  ASSERT_EQ(Solved(inRegion), "OK");
  EXPECT_EQ(server_->GetClassWordTotal(inRegion, "genre", 2), 120) << "region counts of texts 2, 4, 6";
  EXPECT_EQ(server_->GetClassWordTotal(q, "genre", 2), 900) << "a solution keeps its region column";
  EXPECT_EQ(server_->GetClassWordTotal(q, "nowhere", 2), 0);
}

TEST_F(NewServerTest, AddkeyFiltersCollectOneKey) {
  int status = -1, second = -9;
  EXPECT_TRUE(server_->GetAddkeyStatus("pos", "N", &status, &second));
  EXPECT_EQ(status, 1);
  EXPECT_EQ(second, -9);

  server_->ClearAddkeyFilter("");
  server_->AddAddkeyFilter("pos", "N");
  server_->AddAddkeyFilter("lemma", "sea");
  server_->AddAddkeyFilter("pos", "V");
  server_->ApplyAddkeyFilter();
  EXPECT_EQ(ledger_.Calls("getAddkeyFilter pos N V"), 1);
  EXPECT_TRUE(server_->HasAddkeyFilter());
  server_->ClearAddkeyFilter("");
  EXPECT_TRUE(server_->HasAddkeyFilter()) << "until the next apply";
  server_->ApplyAddkeyFilter();
  EXPECT_FALSE(server_->HasAddkeyFilter());

  server_->SelectAddkeyFilter("north", 0);
  EXPECT_EQ(ledger_.Calls("getAddkeyFilter dialect a b"), 1);
  EXPECT_EQ(server_->RegionColumn(), 1);
  server_->SelectAddkeyFilter("nowhere", 0);
  EXPECT_TRUE(server_->HasAddkeyFilter());
  server_->SelectAddkeyFilter("", 0);
  EXPECT_FALSE(server_->HasAddkeyFilter());
  EXPECT_EQ(server_->RegionColumn(), 1);
  server_->ClearAddkeyFilter("");
  EXPECT_EQ(server_->RegionColumn(), -1);
}

TEST_F(NewServerTest, ReplacedAndForgottenObjectsAreReleased) {
  mock_->solveHits = Hits({2, 3, 4});
  mock_->words_ = {{u"sea", 1, 1, {{u"sea", 1, 1, {}, true}}}};
  mock_->attributeValues = {{u"N", 1, 1}};
  mock_->addkeyValues = {{u"N", 1}};
  const std::string q = server_->NewQueryName();
  for (int i = 0; i < 3; ++i) ASSERT_EQ(Solved(q), "OK");
  EXPECT_EQ(ledger_.Live("solution"), 1);
  const std::string t = server_->NewQueryName();
  for (int i = 0; i < 3; ++i) server_->Thin(q, t, 0, 2, 0, nullptr, nullptr);
  EXPECT_EQ(ledger_.Live("solution"), 2);
  server_->RemoveQuery(t);
  EXPECT_EQ(ledger_.Live("solution"), 1);

  for (int i = 0; i < 3; ++i) server_->LookupPattern(u"s.*");
  server_->GetFormCount(0);
  EXPECT_EQ(ledger_.Live("wordList"), 1);
  EXPECT_EQ(ledger_.Live("word"), 1);
  server_->FreeLookup();
  EXPECT_EQ(ledger_.Live("wordList"), 0);
  EXPECT_EQ(ledger_.Live("word"), 0);

  Solution(q)->tableRows = {{u"the", 1, 1.0}};
  for (int i = 0; i < 3; ++i) server_->MakeCollocationTable(q, 1, 1, 0, u".*");
  EXPECT_EQ(ledger_.Live("table"), 1);
  for (int i = 0; i < 3; ++i) server_->LookupAddkey("w", "", "pos", "");
  EXPECT_EQ(ledger_.Live("attributeValues"), 1);
  for (int i = 0; i < 3; ++i) server_->OpenAddkeyValues("pos");
  EXPECT_EQ(ledger_.Live("addkeyValues"), 1);
  for (int c : {2, 3, 2}) server_->SetSubcorpus("genre", c);
  EXPECT_EQ(ledger_.Live("textFilter"), 1);
  for (int i = 0; i < 3; ++i) {
    server_->AddAddkeyFilter("pos", "N");
    server_->ApplyAddkeyFilter();
  }
  EXPECT_EQ(ledger_.Live("addkeyFilter"), 1);
  // Hits, texts, values and collocates asked for are not kept.
  server_->GetSolution(q, 0, 1);
  server_->GetTextPath(2);
  server_->GetAddkeyEntry(0, nullptr, 0, nullptr);
  EXPECT_EQ(ledger_.Live("hit") + ledger_.Live("text") + ledger_.Live("entity") + ledger_.Live("attributeValue") +
                ledger_.Live("textList"),
            0);
  // The rest goes at disconnection (TearDown), before the server.
}

}  // namespace
