// End to end: a corpus session opens the indexed sample corpus through
// the real legacy library in process; the description the object API
// gives for the same index (its grammar's description text) is the same
// description; and a session through the object API gives the same
// description, partitions and class word counts as the legacy one.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "nuvra/connections/client_context.h"
#include "nuvra/connections/description_text.h"
#include "nuvra/connections/legacy_library.h"
#include "nuvra/connections/local_server.h"
#include "nuvra/shell/corpus_desc.h"
#include "nuvra/shell/corpus_session.h"
#include "nuvra/shell/persistent_data.h"
#include "nuvra/shell/server_choice.h"
#include "nuvra/shell/tests/support/shell_fixture.h"
#include "platform/file.h"
#include "platform/format.h"
#include "server/include/nuvro.h"
#include "server/tests/support/sample_corpus.h"
#include "server/tests/test_support.h"

namespace shell {
namespace {

namespace fs = std::filesystem;
using server::testing::SampleCorpus;
using testing::ScriptedServer;
using testing::Scratch;

// Everything a description holds, one fact a line, for comparing two.
std::vector<std::string> Dump(const CCorpusDesc& d) {
  // Strings rather than objects are compared, so a failed test prints the facts that differ, and a
  // change of order counts as a difference too.
  std::vector<std::string> out;
  auto add = [&](const std::string& s) { out.push_back(s); };
  for (std::size_t i = 0; i < d.m_pElements.size(); ++i)
    add(platform::format8("elt %s {%s} %d", d.m_pElements[i], d.m_pElementNs[i], d.m_pElementKinds[i]));
  for (const auto& [name, text] : d.m_eltDescriptions) add("eltdesc " + name + " {" + text + "}");
  for (const auto& [name, text] : d.m_hiddenElements) add("hidden " + name + " {" + text + "}");
  for (const auto& a : d.m_pAttributes) {
    add(platform::format8("att %s {%s} on %s {%s} type %d target %s {%s}", a->name, a->ns, a->element, a->elementNs,
                          a->type, a->target, a->description));
    if (a->menu) {
      // Menu and item lines are indented and follow their attribute, so the same menu on another
      // attribute makes a different dump.
      add(platform::format8("  menu %d {%s}", a->menu->number, a->menu->title));
      for (const itemdesc& i : a->menu->items) add("  item " + i.value + " {" + i.text + "}");
    }
  }
  for (const auto& t : d.m_taxonomies) {
    add("tax " + t->name + " {" + t->description + "}");
    for (const codedesc& c : t->classes) add("  class " + c.code + " {" + c.description + "}");
  }
  for (const textdesc& t : d.m_pTexts) {
    std::string line = platform::format8("text %s %d", t.id, t.words);
    // The letters c and r keep class codes and region values apart: codes 1 2 with region 3 give
    // "c1 c2 r3", which no other split of the numbers can give.
    for (int c : t.classCodes) line += platform::format8(" c%d", c);
    for (int r : t.regionValues) line += platform::format8(" r%d", r);
    add(line);
  }
  for (const auto& c : d.m_catts) {
    add(platform::format8("catt %s %s %d", c->name, c->attribute, c->number));
    for (const _pos& p : c->codes) add(platform::format8("  pos %s %d {%s}", p.code, p.number, p.description));
  }
  for (const auto& [name, s] : d.m_lemmaSchemes) {
    std::string line = "ls " + name + " {" + s->description + "}";
    for (const std::string& k : s->keys) line += " " + k;
    add(line);
  }
  for (const auto& [name, r] : d.m_regions) add(platform::format8("region %s %s %d", name, r->addKey, r->index));
  for (const chardesc& c : d.m_charEntities) add(platform::format8("char %s %d", c.name, c.code));
  // The count m_nLabels, not the size of m_labels, says how many labels are in use.
  for (int i = 0; i < d.m_nLabels; ++i) add("label " + d.m_labels[i].element + " " + d.m_labels[i].attribute);
  for (const std::string& s : d.GetScopes()) add("scope " + s);
  for (const std::string& w : d.m_wordTags) add("wtag " + w);
  for (const std::string& c : d.m_charsets) add("charset {" + c + "}");
  for (const std::string& e : d.m_pBibElements) add("eltb " + e);
  // This is one entry holding all the columns, each ended by a line feed.
  add(d.FormatColumns());
  add(platform::format8("options %d %d radix %d lemmdef %s", d.m_bNoPosIndex, d.m_bCrisSpace, d.m_nRadix,
                        d.GetDefaultLemmaScheme()));
  return out;
}

// Gives each test its own scratch folder, settings and message recorder, while the indexed sample
// corpus is shared. Sessions made within one test get the same settings location and server list,
// so a later session can find what an earlier one stored.
class SampleSessionTest : public ::testing::Test {
 protected:
  SampleSessionTest() : persist_(Location()) {}
  // An open session puts its description into the process-wide TheClient(). Both globals are
  // emptied so that the next test does not start with pointers into objects that are gone.
  ~SampleSessionTest() override {
    connections::TheClient() = {};
    TheShell() = {};
  }
  // Settings live under the scratch folder, so a test neither reads nor changes those of the
  // person running it.
  SettingsLocation Location() const { return SettingsLocation::InDirectory(scratch_ / "settings"); }

  // The sample corpus's description file, as the set-up tool writes one.
  std::string CorpusFile(const std::string& protocol) {
    const SampleCorpus& corpus = SampleCorpus::get();
    // The protocol is part of the file name, so the tarv and nuvra descriptions lie side by side
    // in the corpus root and name the same corpus, Demo.
    const fs::path file = corpus.root() / ("demo-" + protocol + ".nvcorpus");
    // EXPECT is used because ASSERT returns without a value, which a function returning a string
    // does not allow.
    EXPECT_TRUE(platform::replaceFileContents(
        file, "<?xml version=\"1.0\"?>\n<nvcorpus name=\"Demo\"><protocol>" + protocol + "</protocol></nvcorpus>"));
    return file.string();
  }

  ServerChoice Servers() {
    // Starts from the ordinary legacy choice and replaces only the maker of local servers.
    ServerChoice servers = LegacyServers(connections::VostelLibrary());
    // The library's own files go to the scratch directory.
    servers.local = [this](const CServerEntry&, connections::ClientUi& ui) -> std::unique_ptr<CServer> {
      // The temporary directory is set before the server is handed out, so a session never gets
      // one without it. The lambda holds this, so the fixture must outlive every use of the
      // choice; the tests keep their sessions in local variables, which go before the fixture
      // does.
      auto s = std::make_unique<CLocalServer>(ui, connections::VostelLibrary());
      s->SetTempDirectory(scratch_.path());
      return s;
    };
    return servers;
  }

  std::unique_ptr<CorpusSession> NewSession() {
    // Each session gets a fresh server choice, and the rest of its host comes from the fixture's
    // members.
    return std::make_unique<CorpusSession>(
        CorpusSession::Host{ui_, windows_, persist_, serverList_, Servers(), Location(), false});
  }

  // Must stay ahead of persist_ and serverList_: members are built in the order they are declared,
  // and both need the scratch path, persist_ through Location(). They are destroyed in reverse, so
  // the folder also outlasts them.
  Scratch scratch_;
  connections::testing::RecordingUi ui_;
  CorpusWindows windows_;
  CPersistentData persist_;
  CServerList serverList_{scratch_.path()};
};

TEST_F(SampleSessionTest, OpensThroughTheLegacyLibrary) {
  // Without an index none of the checks below would mean anything, so the test stops here.
  ASSERT_TRUE(SampleCorpus::get().indexed());
  auto session = NewSession();
  // The recorded messages are printed on failure, since the false result alone does not say why
  // the opening failed.
  ASSERT_TRUE(session->Open(CorpusFile("tarv"))) << ::testing::PrintToString(ui_.MessageTexts());
  EXPECT_TRUE(ui_.messages.empty()) << ::testing::PrintToString(ui_.MessageTexts());
  // The title is the name from the description file followed by its protocol in brackets.
  EXPECT_EQ(session->Title(), "Demo(tarv)");
  EXPECT_EQ(session->m_strName, "Demo");
  const fs::path userDir = SampleCorpus::get().root() / "Usr";
  EXPECT_EQ(session->UserDir(), userDir.string());
  EXPECT_TRUE(platform::fileExists(userDir / "Demo.dsc")) << "the header lines are kept for the next opening";

  const CCorpusDesc& d = *session->Desc();
  // The size is asserted, not just expected, because the next lines index into the list.
  ASSERT_EQ(d.m_taxonomies.size(), 2u);
  EXPECT_EQ(d.m_taxonomies[0]->name, "genre");
  EXPECT_EQ(d.m_taxonomies[1]->description, "Century of writing");
  ASSERT_EQ(d.GetTextCount(), 8);
  EXPECT_EQ(d.GetTextId(0), "header");
  EXPECT_EQ(d.GetTextId(6), "verse/tideline");
  // Text 6 is verse/tideline, so its class name agrees with its identifier.
  EXPECT_EQ(d.GetTextClassName("genre", 6), "verse");
  EXPECT_EQ(d.GetTextClassName("period", 2), "c21");
  EXPECT_GT(d.GetTotalWords(), 0);
  EXPECT_TRUE(d.m_bNoPosIndex);
  EXPECT_TRUE(d.IsWordTag("w"));
  EXPECT_EQ(d.GetLabelAttribute(), "") << "the first label is #FILE #AUTO";
  EXPECT_EQ(d.GetMenuText("text", "class", "genre", "verse"), "Verse");
  EXPECT_EQ(d.m_charEntities.front().name, "sender");
  EXPECT_EQ(d.m_charEntities.front().code, 0x54);
  // The classification attribute pos gives the word tag's pos its menu.
  EXPECT_EQ(d.GetMenuText("w", "pos", "0", "NOUN"), "Noun");
  EXPECT_EQ(session->Server()->GetLemmaSchemeNames(), (CStringList{"null", "lemma"}));
  // Asserted because the next check goes through the pointer.
  ASSERT_NE(connections::TheClient().corpusDesc, nullptr);
  EXPECT_EQ(connections::TheClient().corpusDesc->GetMenuText("text", "class", "period", "c19"), "Nineteenth century")
      << "the connections read coded header values through the description";
  // The header stores the code verse, and the answer is the menu text "Verse" that the description
  // gives for it.
  EXPECT_EQ(session->Server()->GetTextHeaderValue("verse/tideline", "text", "class", "genre"), u"Verse");

  // The default partition "all" comes first, then one for each taxonomy. It is held apart from
  // m_partitions, so index 0 there is genre and index 1 is period.
  EXPECT_EQ(session->GetPartitionIds(), (CStringList{"all", "genre", "period"}));
  EXPECT_EQ(session->GetPartitionNames(), (CStringList{"all", "Kind of writing", "Century of writing"}));
  // The header class stands ahead of the taxonomy's own codes, and the class #unc closes the list.
  EXPECT_EQ(session->GetClassNames(*session->m_partitions[1]),
            (CStringList{"header", "c19", "c20", "c21", "#unc"}));
  // The partition active after opening is that of the first taxonomy, not "all".
  EXPECT_EQ(session->m_pActivePartition->name, "genre");

  // A second opening reads the local copy of the header lines (whose
  // first line, the version, it skips) and gives the same description.
  const std::vector<std::string> fetched = Dump(d);
  // d refers into this session, so the dump had to be taken before the session goes. Closing it
  // also means that the second opening does not share TheClient() with a live one.
  session.reset();
  auto again = NewSession();
  ASSERT_TRUE(again->Open(CorpusFile("tarv")));
  EXPECT_EQ(Dump(*again->Desc()), fetched);
}

// The object API's description text of the same index, read by the same
// parser, gives the same description as the legacy library's "header".
TEST_F(SampleSessionTest, ObjectApiDescriptionTextGivesTheSameDescription) {
  ASSERT_TRUE(SampleCorpus::get().indexed());
  auto session = NewSession();
  ASSERT_TRUE(session->Open(CorpusFile("tarv")));
  const std::vector<std::string> legacy = Dump(*session->Desc());

  server::testing::ScratchDir temp;
  // The parameter record is given the monitor's address, so the monitor is declared ahead of the
  // interface and outlives it.
  server::testing::RecordingMonitor monitor;
  const SampleCorpus::Parameters parameters = SampleCorpus::get().parameters(temp);
  const NUVRO_NAMESPACE::CNuvroIParameters record = parameters.record(&monitor);
  // getServer returns a plain pointer; the unique_ptr takes it over and deletes the interface at
  // the end of the test.
  std::unique_ptr<NUVRO_NAMESPACE::CNuvroInterface> api(NUVRO_NAMESPACE::CNuvroImplementation::getServer(&record));
  // A null interface is how a failed start shows here, and the monitor's text gives the cause.
  ASSERT_NE(api, nullptr) << monitor.all8();
  ScriptedServer lines(ui_);
  // The grammar's text is cut into lines and served as the scripted server's header lines, so
  // CCorpusDesc parses it just as it does a real server's answer.
  lines.lines = connections::SplitDescriptionText(api->getGrammar()->getDSC());
  CCorpusDesc fromApi("Demo", lines, persist_, scratch_.path(), ui_);
  EXPECT_EQ(Dump(fromApi), legacy);
}

TEST_F(SampleSessionTest, ObjectApiSessionGivesTheSameCorpus) {
  ASSERT_TRUE(SampleCorpus::get().indexed());
  // If no maker is present the test stops here with a clear reason, instead of failing later in
  // Open.
  ASSERT_TRUE(ObjectApiServerMaker()) << "the object-API road is part of the shell";
  auto legacy = NewSession();
  ASSERT_TRUE(legacy->Open(CorpusFile("tarv")));
  const std::vector<std::string> legacyDesc = Dump(*legacy->Desc());
  // Writes each partition as a line with its name, description and class numbers, followed by one
  // indented line for each part. The default partition needs its own call because m_partitions
  // does not hold it.
  auto describeParts = [](const CorpusSession& s) {
    std::vector<std::string> out;
    auto one = [&](const _scd& p) {
      std::string line = p.name + " {" + p.description + "}";
      for (int c : p.classes) line += platform::format8(" %d", c);
      out.push_back(line);
      for (const _part& c : p.parts)
        out.push_back(platform::format8("  %s texts %d words %d colour %06x", c.name, c.texts, c.words, c.colour));
    };
    one(s.m_defaultPartition);
    for (const auto& p : s.m_partitions) one(*p);
    return out;
  };
  const std::vector<std::string> legacyParts = describeParts(*legacy);
  // The dumps are plain strings and stay valid after the session is closed. It goes before the
  // other opens because both would set the same TheClient().
  legacy.reset();

  auto api = NewSession();
  // Only the protocol in the description file differs from the legacy opening; the host is put
  // together in the same way.
  ASSERT_TRUE(api->Open(CorpusFile("nuvra"))) << ::testing::PrintToString(ui_.MessageTexts());
  EXPECT_EQ(api->Title(), "Demo(nuvra)");
  EXPECT_EQ(Dump(*api->Desc()), legacyDesc);
  // The default partition's word counts are the library's own on the
  // legacy road and come from the description on the object API: both
  // count the header and the bibliography in the header class, as every
  // taxonomy does.
  EXPECT_EQ(describeParts(*api), legacyParts);
  // Part 0 is the header class both in "all" and in genre, so the two must agree on its words.
  EXPECT_EQ(api->m_defaultPartition.parts[0].words, api->m_partitions[0]->parts[0].words);
  // The default partition has the header class and one part for the remaining texts, and together
  // they make up the corpus's total word count.
  EXPECT_EQ(api->m_defaultPartition.parts[0].words + api->m_defaultPartition.parts[1].words, api->m_nWords);
}

}  // namespace
}  // namespace shell
