// Opening a corpus headless against a scripted server: server choice,
// user directory and its shadow copy, description, statistics, default
// and taxonomy partitions, lemma scheme, activation, the window steps and
// the messages of each failure.
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "nuvra/connections/client_context.h"
#include "nuvra/shell/corpus_desc.h"
#include "nuvra/shell/corpus_session.h"
#include "nuvra/shell/partition_file.h"
#include "nuvra/shell/persistent_data.h"
#include "nuvra/shell/sys_corpus_root.h"
#include "nuvra/shell/tests/support/shell_fixture.h"
#include "nuvra/shell/xml_writer.h"
#include "platform/file.h"

namespace shell {
namespace {

namespace fs = std::filesystem;
using testing::ScriptedServer;
using testing::Scratch;

// Records the window steps.
class RecordingWindows : public CorpusWindows {
 public:
  // The request is stored before the answer is given, so a refused font still leaves an entry in
  // fonts. BaseFontAndColumns depends on this to see what was asked for when fontsWork is false.
  bool MakeBaseFont(const BaseFont& f) override {
    fonts.push_back(f);
    return fontsWork;
  }
  void ShowCorpusFrame(const std::string& title) override { frames.push_back(title); }
  void FillPartitionCombo(const CStringList& names) override { partitionBoxes.push_back(names); }
  void FillClassCombo(const CStringList& names) override { classBoxes.push_back(names); }
  // The description is ignored and just the number of calls is kept, which is enough to show that
  // opening a corpus fills the region box once.
  void FillRegionCombo(const CCorpusDesc&) override { ++regionBoxes; }
  void RefreshCorpusPane(const std::string& label) override { panes.push_back(label); }

  bool fontsWork = true;
  std::vector<BaseFont> fonts;
  std::vector<std::string> frames;
  std::vector<CStringList> partitionBoxes, classBoxes;
  std::vector<std::string> panes;
  int regionBoxes = 0;
};

// Five texts whose sizes agree with the scripted replies in Make: header and bibliography give 30
// + 0 = 30 words, prose is a and c with 500 + 170 = 670, verse is b with 300, together 1000.
// Change a size here and the SCWORDS and SUBCORPUS replies have to change with it.
CStringList DemoLines() {
  return {"lemmata lemma Lemma", "lemmdef lemma", "tax genre Kind of writing", "taxcode prose Prose",
          "taxcode verse Verse", "text header 30 0", "text bibliography 0 0", "text a 500 1", "text b 300 2",
          "text c 170 1"};
}

class CorpusSessionTest : public ::testing::Test {
 protected:
  // Location() reads scratch_, so this initializer works because scratch_ is declared, and
  // therefore constructed, before persist_.
  CorpusSessionTest() : persist_(Location()) {
    servers_.local = [this](const CServerEntry& entry, connections::ClientUi& ui) { return Make(entry, ui); };
    // Local and remote entries both go through Make, so a test sees the same scripted server
    // whichever of the two a protocol leads to.
    servers_.remote = servers_.local;
  }
  // The client and shell objects are shared by the whole process. Clearing them here keeps
  // pointers to one test's session or server from reaching the next test, also when an ASSERT
  // ended the test early.
  ~CorpusSessionTest() override {
    connections::TheClient() = {};
    TheShell() = {};
  }

  SettingsLocation Location() const { return SettingsLocation::InDirectory(scratch_ / "settings"); }

  // Plays the server factory for the session. It reads corpusName_ and lines_ at the moment of the
  // call, so a test has to change them before Open; a later change does not reach a server already
  // made.
  std::unique_ptr<CServer> Make(const CServerEntry& entry, connections::ClientUi& ui) {
    made_.push_back(entry.name);
    auto s = std::make_unique<ScriptedServer>(ui);
    s->corpusName = corpusName_;
    s->lines = lines_;
    // Replies are keyed by the full command text. In SCWORDS the class number counts from 1, so
    // "SCWORDS genre 2" asks for the part at index 1, prose. SCENUM answers with one class index
    // per text, here counted from 0. In the SUBCORPUS reply 5 is the number of texts, 77 ends up
    // in m_stat3 and 1000 is the word count.
    s->replies = {{"SUBCORPUS " + corpusName_ + " x", "OK 5 1.5 2.5 77 1000"},
                  {"SCWORDS all 1", "OK 30"},
                  {"SCWORDS all 2", "OK 970"},
                  {"SCWORDS genre 1", "OK 30"},
                  {"SCWORDS genre 2", "OK 670"},
                  {"SCWORDS genre 3", "OK 300"},
                  {"SCENUM genre 0 5", "OK 0 0 1 2 1"}};
    // A borrowed pointer: the unique_ptr goes to the caller, so server_ may be used only while the
    // session that took the server is alive. When several sessions are opened it points to the
    // server made last.
    server_ = s.get();
    return s;
  }

  // A corpus description file in its own folder; returns its path.
  std::string WriteCorpusFile(const std::string& body, const std::string& folder = "corpus") {
    const fs::path dir = scratch_ / folder;
    // EXPECT rather than ASSERT, because the gtest ASSERT macros return without a value and cannot
    // stand in a function that returns a string.
    EXPECT_TRUE(platform::makeDirectories(dir));
    // The file name is the same in any folder, and its base name "demo" is what the title falls
    // back to when the description has no name attribute.
    const fs::path file = dir / "demo.nvcorpus";
    EXPECT_TRUE(platform::replaceFileContents(file, "<?xml version=\"1.0\"?>\n" + body));
    return file.string();
  }
  // The name in the file, "Demo corpus", differs on purpose of contrast from the server's "Demo":
  // the title and the server entry take the first, while m_strName and the header path take the
  // second.
  std::string LegacyCorpusFile(const std::string& options = "") {
    return WriteCorpusFile("<nvcorpus name=\"Demo corpus\"><protocol>tarv</protocol><options>" + options +
                           "</options></nvcorpus>");
  }

  std::unique_ptr<CorpusSession> NewSession() {
    return std::make_unique<CorpusSession>(
        CorpusSession::Host{ui_, windows_, persist_, serverList_, servers_, Location(), false});
  }

  // Has to stay the first member: persist_ and serverList_ are built from its path, and members
  // are destroyed in reverse order, so the directory outlives them.
  Scratch scratch_;
  connections::testing::RecordingUi ui_;
  RecordingWindows windows_;
  CPersistentData persist_;
  CServerList serverList_{scratch_.path()};
  ServerChoice servers_;
  std::vector<std::string> made_;
  ScriptedServer* server_ = nullptr;
  std::string corpusName_ = "Demo";
  CStringList lines_ = DemoLines();
};

TEST_F(CorpusSessionTest, OpensALegacyCorpus) {
  auto session = NewSession();
  ASSERT_TRUE(session->Open(LegacyCorpusFile())) << ::testing::PrintToString(ui_.MessageTexts());
  EXPECT_TRUE(ui_.messages.empty());
  EXPECT_EQ(made_, (std::vector<std::string>{"Demo corpus"}));
  EXPECT_EQ(session->Title(), "Demo corpus(tarv)");
  EXPECT_EQ(session->m_strName, "Demo");
  EXPECT_EQ(session->UserDir(), (scratch_ / "corpus" / "Usr").string());
  EXPECT_TRUE(fs::is_directory(session->UserDir())) << "the user directory is made";
  // The path handed to the server for its header lines is the user directory with the server's
  // corpus name appended, not a name taken from the description file.
  EXPECT_EQ(server_->headerPaths, (std::vector<std::string>{(scratch_ / "corpus" / "Usr" / "Demo").string()}));

  // Published in the application.
  EXPECT_EQ(TheShell().corpusDoc, session.get());
  EXPECT_EQ(TheShell().corpusDesc, session->Desc());
  EXPECT_EQ(connections::TheClient().currentServer, session->Server());
  ASSERT_NE(connections::TheClient().corpusDesc, nullptr);

  EXPECT_EQ(session->m_nTexts, 5);
  EXPECT_EQ(session->m_stat3, 77);
  EXPECT_EQ(session->m_nWords, 1000);
  const _scd& all = session->m_defaultPartition;
  // The default partition has two classes. The header and the bibliography, whose text lines end
  // in code 0, go to class 0, and a, b and c go to class 1 whatever their genre code is.
  EXPECT_EQ(all.classes, (std::vector<int>{0, 0, 1, 1, 1}));
  ASSERT_EQ(all.parts.size(), 2u);
  EXPECT_EQ(all.parts[0].name, "Header");
  EXPECT_EQ(all.parts[0].texts, 2);
  EXPECT_EQ(all.parts[0].words, 30);
  EXPECT_EQ(all.parts[1].texts, 3);
  EXPECT_EQ(all.parts[1].words, 970);
  EXPECT_EQ(all.parts[1].colour, 0xFFFFFF);

  ASSERT_EQ(session->m_partitions.size(), 1u);
  const _scd& genre = *session->m_partitions[0];
  EXPECT_EQ(genre.description, "Kind of writing");
  // These are the numbers of the scripted SCENUM reply, one per text. Value 1 is prose, so texts a
  // and c give parts[1] its count of 2.
  EXPECT_EQ(genre.classes, (std::vector<int>{0, 0, 1, 2, 1}));
  EXPECT_EQ(session->GetClassNames(genre), (CStringList{"header", "prose", "verse"}));
  EXPECT_EQ(genre.parts[1].texts, 2);
  EXPECT_EQ(genre.parts[1].words, 670);
  EXPECT_EQ(genre.parts[1].colour, kClassPalette[1]);
  EXPECT_EQ(genre.parts[2].colour, kClassPalette[2]);

  // The first taxonomy is activated; the lemma scheme of the description
  // is selected.
  EXPECT_EQ(session->m_pActivePartition, &genre);
  // A reference, not a copy, so c.back() further down sees commands sent later. It belongs to the
  // server and must not be used once the session has been reset.
  const auto& c = server_->commands;
  EXPECT_NE(std::find(c.begin(), c.end(), "LEMMSEL lemma"), c.end());
  EXPECT_NE(std::find(c.begin(), c.end(), "SCSET genre 0"), c.end());
  EXPECT_EQ(server_->GetLemmaSchemeNames(), (CStringList{"null", "lemma"}));
  // The boxes show descriptions, not partition names, except for the default partition, which
  // appears as "all" in first place. back() looks at the last filling, since a box may be filled
  // more than once.
  EXPECT_EQ(windows_.partitionBoxes.back(), (CStringList{"all", "Kind of writing"}));
  EXPECT_EQ(windows_.classBoxes.back(), (CStringList{"header", "prose", "verse"}));
  EXPECT_EQ(windows_.regionBoxes, 1);
  EXPECT_EQ(windows_.frames, (std::vector<std::string>{"Demo"}));
  ASSERT_EQ(windows_.fonts.size(), 1u);
  EXPECT_EQ(windows_.fonts[0].height, -16);
  EXPECT_EQ(windows_.fonts[0].face, "Arial");

  // Class numbers here count from 1, and 0 stands for the partition with no class chosen. So 2 is
  // prose, which has index 1 in parts, and the same number goes to the server in SCSET.
  session->ActivateClass(2);
  EXPECT_EQ(session->StatusLabel(), "Demo:prose") << "class 2 is the second in the list";
  EXPECT_EQ(c.back(), "SCSET genre 2");
  session->ActivatePartitionByIndex(0);
  EXPECT_EQ(session->m_pActivePartition, &session->m_defaultPartition);
  // Unlike ActivateClass, this lookup counts from 0: index 1 of "all" is "Text". An unknown
  // partition name gives an empty string.
  EXPECT_EQ(session->GetClassName("all", 1), "Text");
  EXPECT_EQ(session->GetClassName("none", 0), "");
  EXPECT_EQ(session->FindPartition("all"), &session->m_defaultPartition);
  EXPECT_EQ(session->GetPartitionIds(), (CStringList{"all", "genre"}));
  // Regression: the substitute line of a missing hit (text -1) read past
  // the name cache.
  for (int n : {-1, 5, 1 << 30}) EXPECT_EQ(session->GetTextName(n), "") << n;

  // Closing takes the session out of the application.
  session.reset();
  // The destructor has to clear these pointers, since the session, its server and its description
  // are gone after the reset.
  EXPECT_EQ(TheShell().corpusDoc, nullptr);
  EXPECT_EQ(connections::TheClient().currentServer, nullptr);
  EXPECT_EQ(connections::TheClient().corpusDesc, nullptr);
}

TEST_F(CorpusSessionTest, DefaultPartitionChoice) {
  struct Row {
    const char* why;
    std::string options;
    CStringList lines;
    const char* active;
  } rows[] = {
      {"the description file's default partition", "<defpart>all</defpart>", DemoLines(), "all"},
      {"else the first taxonomy", "", DemoLines(), "genre"},
      {"a corpus without taxonomies: all", "", {"text header 3", "text bib 0"}, "all"},
  };
  for (const Row& r : rows) {
    // Set before Open, because the server copies the lines when it is made.
    lines_ = r.lines;
    auto session = NewSession();
    ASSERT_TRUE(session->Open(LegacyCorpusFile(r.options))) << r.why;
    EXPECT_EQ(session->m_pActivePartition->name, r.active) << r.why;
    // rfind with position 0 tests for a prefix. The last command of an opening must be the SCSET
    // of the activation, also when the partition chosen is "all".
    EXPECT_EQ(server_->commands.back().rfind("SCSET", 0), 0u) << r.why;
  }
}

TEST_F(CorpusSessionTest, ServerChoiceByProtocol) {
  auto session = NewSession();
  // No objectApi factory is set at this point, so the choice ends in a message and Open returns
  // false.
  EXPECT_FALSE(session->Open(WriteCorpusFile("<nvcorpus/>")));
  EXPECT_EQ(ui_.MessageTexts(),
            (std::vector<std::string>{"The object-API connection is not available in this build"}))
      << "an absent protocol is the object API";
  servers_.objectApi = servers_.local;
  session = NewSession();
  ASSERT_TRUE(session->Open(WriteCorpusFile("<nvcorpus><protocol>nuvra</protocol></nvcorpus>")));
  EXPECT_EQ(session->Title(), "demo(nuvra)") << "the file's base name without a name attribute";

  // The server from the previous opening goes away with its session below, and the new factory
  // does not set server_, so the old pointer is dropped first.
  server_ = nullptr;
  servers_.local = [](const CServerEntry& e, connections::ClientUi& ui) -> std::unique_ptr<CServer> {
    auto s = std::make_unique<ScriptedServer>(ui);
    // Connection depends on the entry's name, which comes from the name attribute of the corpus
    // file; "down" is the one name refused.
    s->connects = e.name != "down";
    return s;
  };
  session = NewSession();
  EXPECT_FALSE(session->Open(WriteCorpusFile("<nvcorpus name=\"down\"><protocol>tarv</protocol></nvcorpus>")))
      << "a server that does not connect";
  EXPECT_NE(session->Server(), nullptr) << "the server object stays with the session";
}

TEST_F(CorpusSessionTest, FilesThatAreNoCorpusDescription) {
  auto session = NewSession();
  // Both failures are tried on one session, so a failed Open must leave it fit for another. The
  // messages collect in ui_ in the order of the two calls.
  EXPECT_FALSE(session->Open((scratch_ / "missing.nvcorpus").string()));
  const fs::path junk = scratch_ / "junk.nvcorpus";
  ASSERT_TRUE(platform::replaceFileContents(junk, "not xml <"));
  EXPECT_FALSE(session->Open(junk.string()));
  const std::vector<std::string> texts = ui_.MessageTexts();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0], "Cannot open " + (scratch_ / "missing.nvcorpus").string());
  EXPECT_EQ(texts[1], junk.string() + " nem érvényes nvcorpus fájl");
  // The description has to be read successfully before a server is chosen; neither file gets as
  // far as the factory.
  EXPECT_TRUE(made_.empty());
}

TEST_F(CorpusSessionTest, ShadowCopyOfAUserDirectoryThatIsNotWritable) {
  const std::string root = (scratch_ / "root").string();
  SetGlobalSetting("syscorpusroot", root, Location());
  const std::string file = LegacyCorpusFile();
  const fs::path own = scratch_ / "corpus" / "Usr";
  ASSERT_TRUE(platform::makeDirectories(own / "sub"));
  ASSERT_TRUE(platform::replaceFileContents(own / "Demo.dsc", "ver 100\n"));
  ASSERT_TRUE(platform::replaceFileContents(own / "sub" / "q.xml", "<q/>"));
  // The second round finds the shadow directory of the first already in place. Opening must then
  // succeed again without a message and still use the shadow.
  for (int opening = 0; opening < 2; ++opening) {
    auto session = NewSession();
    // The probe stands in for the real writability test and refuses just the corpus's own
    // directory, so the result does not depend on the rights of the account running the test. It
    // must be set before Open.
    session->SetWritableProbe([&](const fs::path& dir) { return dir != own; });
    ASSERT_TRUE(session->Open(file)) << ::testing::PrintToString(ui_.MessageTexts());
    const fs::path shadow = fs::path(root) / "Demo" / "Usr";
    EXPECT_EQ(session->UserDir(), shadow.string());
    EXPECT_TRUE(platform::fileExists(shadow / "Demo.dsc")) << "copied at opening " << opening;
    EXPECT_TRUE(platform::fileExists(shadow / "sub" / "q.xml"));
    EXPECT_EQ(server_->headerPaths.back(), (shadow / "Demo").string());
  }
  EXPECT_TRUE(ui_.messages.empty());
}

TEST_F(CorpusSessionTest, ShadowDirectoryEdgeCases) {
  const std::string root = (scratch_ / "root").string();
  SetGlobalSetting("syscorpusroot", root, Location());
  // A user directory that can be neither entered nor made (a file is in
  // the way): the shadow folders are made and nothing is copied.
  const std::string file = LegacyCorpusFile();
  ASSERT_TRUE(platform::replaceFileContents(scratch_ / "corpus" / "Usr", "in the way"));
  // The server's name becomes part of a path. Its slashes turn into underscores, so
  // "../../outside" is the single folder ".._.._outside" below the root and cannot climb out of
  // it.
  corpusName_ = "../../outside";
  {
    auto session = NewSession();
    ASSERT_TRUE(session->Open(file));
    const fs::path shadow = fs::path(root) / ".._.._outside" / "Usr";
    EXPECT_EQ(session->UserDir(), shadow.string()) << "the server's corpus name is one safe folder name";
    EXPECT_TRUE(fs::is_directory(shadow));
    EXPECT_TRUE(fs::is_empty(shadow));
  }
  EXPECT_FALSE(fs::exists(scratch_ / "outside"));

  // A system corpus root that cannot be made.
  ASSERT_TRUE(platform::replaceFileContents(scratch_ / "blocked", "x"));
  // "blocked" is an ordinary file, so no directory can be made beneath it. Open fails and reports
  // twice, first for the root and then for the shadow directory.
  SetGlobalSetting("syscorpusroot", (scratch_ / "blocked" / "root").string(), Location());
  auto session = NewSession();
  EXPECT_FALSE(session->Open(file));
  EXPECT_EQ(ui_.MessageTexts(), (std::vector<std::string>{"Cannot create system corpus root",
                                                          "Cannot create shadow directory - check system corpus root"}));
}

TEST_F(CorpusSessionTest, BaseFontAndColumns) {
  // The size is stored as a positive number and requested as a negative height, 22 becoming -22.
  // Without a setting the height is -16.
  persist_.SetInt("tagdisplay", "fontsize", 22, false);
  // Forty characters go in and 31 come out in the font request below: a longer face name is cut,
  // not refused.
  persist_.SetString("tagdisplay", "fontface", std::string(40, 'F'), false);
  windows_.fontsWork = false;
  lines_.push_back("col Title 100 title - - -");
  {
    auto session = NewSession();
    ASSERT_TRUE(session->Open(LegacyCorpusFile()));
    ASSERT_EQ(windows_.fonts.size(), 1u);
    EXPECT_EQ(windows_.fonts[0].height, -22);
    EXPECT_EQ(windows_.fonts[0].face, std::string(31, 'F'));
    EXPECT_EQ(ui_.MessageTexts(), (std::vector<std::string>{"Warning: could not create base font"}));
    // A refused font is a warning, not a failure of Open. The session falls back to Arial at -16,
    // although the recorded request was for the stored face and -22.
    EXPECT_EQ(session->m_baseFont.face, "Arial");
    EXPECT_EQ(session->m_baseFont.height, -16);
    // Renamed while the session is open. The block then closes the session, and the setting is
    // read afterwards, so the stored text must carry the new heading "Name" in place of "Title".
    session->Desc()->RenameColumn(0, "Name");
  }
  std::string stored;
  // The session is closed, so the test itself supplies the corpus name under which the per-corpus
  // setting is looked up.
  persist_.SetCorpusNameSource([] { return std::string("Demo"); });
  persist_.GetString("dtd", "cols", &stored, "", true);
  EXPECT_EQ(stored, "Name,<content>,100,title,-,-,0\n") << "the columns are stored for this corpus";
}

TEST_F(CorpusSessionTest, ListingHeader) {
  lines_.push_back("listsource The Demo corpus");
  auto session = NewSession();
  ASSERT_TRUE(session->Open(LegacyCorpusFile()));
  const fs::path out = scratch_ / "listing.xml";
  XMLWriter w(1);
  ASSERT_TRUE(w.Open(out));
  session->WriteHdrStart(w);
  session->WriteHdrEnd(w);
  // The file is read back only after Close has succeeded, so that buffered output is on disk.
  ASSERT_TRUE(w.Close());
  std::string bytes;
  ASSERT_TRUE(platform::readWholeFile(out, bytes));
  // regex_match has to cover the whole file, so extra bytes before or after the header fail the
  // test. The date varies with the clock and is checked by shape alone; the CR LF line ends are
  // checked exactly.
  EXPECT_TRUE(std::regex_match(bytes, std::regex("<hdr date=\"[0-3][0-9]-(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|"
                                                 "Nov|Dec)-[0-9]{4} [0-2][0-9]:[0-5][0-9]:[0-6][0-9]\">\r\n"
                                                 "<source>The Demo corpus</source>\r\n</hdr>\r\n")))
      << bytes;
}

// Partitions of the user's: added, written (twice, with the same counts),
// read back under a free name, refused for another text count, activated
// by name, index and class name, each step told to the server.
TEST_F(CorpusSessionTest, PartitionsWrittenReadAndActivated) {
  auto session = NewSession();
  ASSERT_TRUE(session->Open(LegacyCorpusFile()));
  std::vector<CdHint> hints;
  // Attached after Open, so hints sent while opening do not enter the counts checked below.
  session->sendHint = [&](const CdHint& h) { hints.push_back(h); };
  const auto& c = server_->commands;

  auto made = std::make_unique<_scd>();
  made->name = "mine";
  made->description = "My classes";
  made->filePath = (scratch_ / "mine.sc").string();
  made->parts = {{"Header", 0, 0, 0}, {"A", 0, 0, kClassPalette[1]}, {"B", 0, 0, kClassPalette[2]}};
  // The session takes ownership and returns a plain pointer. It may be used until a partition of
  // the same name replaces this one, as the end of the test does.
  _scd* mine = session->AddPartition(std::move(made));
  const std::vector<std::string> cells = {"", "", "A", "Z", "B"};  // text 3 names no class
  // Writing twice shows that the counts are worked out afresh: A must stay at 500 words in the
  // second round and not grow to 1000.
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(session->WritePartition(*mine, cells));
    // "Z" matches no class and becomes 3, one past the last index of the three parts. Its text
    // keeps that mark, and its 300 words are counted in no part: 30 + 500 + 170 = 700 of 1000.
    EXPECT_EQ(mine->classes, (std::vector<int>{0, 0, 1, 3, 2}));
    EXPECT_EQ(mine->parts[0].texts, 2);
    EXPECT_EQ(mine->parts[0].words, 30) << "round " << round;
    EXPECT_EQ(mine->parts[1].words, 500) << "round " << round;
    EXPECT_EQ(mine->parts[2].words, 170) << "round " << round;
  }
  EXPECT_EQ(mine->xmlPath, (scratch_ / "mine.nvsc").string());
  EXPECT_TRUE(fs::exists(mine->xmlPath));
  EXPECT_NE(std::find(c.begin(), c.end(), "SCDEF mine My classes"), c.end());
  EXPECT_NE(std::find(c.begin(), c.end(), "SCNAMES mine Header A B"), c.end());
  // The bibliography (in "Header") goes as no class: a 0 would end the
  // legacy list and shift the texts after it.
  EXPECT_NE(std::find(c.begin(), c.end(), "SCADD mine 3 1 3 2 0"), c.end());
  EXPECT_EQ(windows_.partitionBoxes.back(), (CStringList{"all", "Kind of writing", "My classes"}));

  // The default partition has no file: message 36, nothing changes.
  ui_.messages.clear();
  // A copy, so the comparison after the refused write shows whether the classes were touched.
  const std::vector<int> before = session->m_defaultPartition.classes;
  EXPECT_FALSE(session->WritePartition(session->m_defaultPartition, cells));
  ASSERT_EQ(ui_.MessageTexts().size(), 1u);
  EXPECT_EQ(ui_.MessageTexts()[0], "A felosztást tartalmazó fájl nem hozható létre");
  EXPECT_EQ(session->m_defaultPartition.classes, before);

  // Read back: the name is in use, so "mine1", then "mine2".
  for (const std::string expected : {"mine1", "mine2"}) {
    hints.clear();
    _scd* read = session->LoadPartition(mine->filePath);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->name, expected);
    // The mark 3 of the text without a class must survive the file too, not just the valid class
    // numbers.
    EXPECT_EQ(read->classes, mine->classes);
    EXPECT_EQ(read->parts[1].texts, 1);
    EXPECT_EQ(read->registered, 0);
    EXPECT_TRUE(read->xmlPath.empty());
    // Loading also activates the partition, and the views hear of it through exactly one hint that
    // carries the new pointer.
    EXPECT_EQ(session->m_pActivePartition, read);
    ASSERT_EQ(hints.size(), 1u);
    EXPECT_EQ(hints[0].kind, 4);
    EXPECT_EQ(hints[0].partition, read);
    EXPECT_NE(std::find(c.begin(), c.end(), "SCDEF " + expected + " My classes"), c.end());
  }
  EXPECT_EQ(session->LoadPartition((scratch_ / "none.sc").string()), nullptr);
  EXPECT_EQ(session->UniquePartitionName("all"), "all1") << "the default partition's name is in use";

  // Another corpus's file: message 37, nothing added.
  _scd other = *mine;
  // Six class entries against the corpus's five texts make the file unfit for this corpus.
  other.classes.push_back(1);
  ASSERT_TRUE(platform::replaceFileContents(scratch_ / "other.sc", PartitionFileBytes(other)));
  ui_.messages.clear();
  const std::size_t count = session->m_partitions.size();
  EXPECT_EQ(session->LoadPartition((scratch_ / "other.sc").string()), nullptr);
  EXPECT_EQ(ui_.MessageTexts(), (std::vector<std::string>{"X13X"}));
  EXPECT_EQ(session->m_partitions.size(), count);

  // Activation by name, by index and by class name.
  session->ActivatePartition("mine");
  EXPECT_EQ(c.back(), "SCSET mine 0");
  EXPECT_EQ(session->m_pActivePartition, mine);
  // Returns 1 when a class was found. B has index 2 in parts, so the active class and the number
  // in SCSET are 3.
  EXPECT_EQ(session->ActivateClassByName("B"), 1);
  EXPECT_EQ(c.back(), "SCSET mine 3");
  EXPECT_EQ(session->StatusLabel(), "Demo:B");
  EXPECT_EQ(session->ActivateClassByName("b"), 0) << "names compare exactly";
  // A name that is not found leaves the earlier choice, class 3, in place.
  EXPECT_EQ(session->m_nActiveClass, 3);
  session->ActivatePartitionByIndex(1);
  EXPECT_EQ(c.back(), "SCSET genre 0");
  EXPECT_EQ(session->m_nActiveClass, 0);
  EXPECT_EQ(session->StatusLabel(), "Demo") << "no class is left active";
  session->ActivatePartition("nothing");
  // The server is sent the unknown name as given, while the client falls back to its default
  // partition.
  EXPECT_EQ(c.back(), "SCSET nothing 0");
  EXPECT_EQ(session->m_pActivePartition, &session->m_defaultPartition);

  // Replacing the active partition by one of its name activates the
  // default partition first.
  session->ActivatePartition("mine");
  auto again = std::make_unique<_scd>();
  again->name = "mine";
  hints.clear();
  _scd* replaced = session->AddPartition(std::move(again));
  EXPECT_EQ(session->m_pActivePartition, &session->m_defaultPartition);
  EXPECT_EQ(session->FindPartition("mine"), replaced);
  ASSERT_EQ(hints.size(), 1u);
  // The hint names the default partition, so views let go of the old one when it is replaced; the
  // new partition of the same name is not activated.
  EXPECT_EQ(hints[0].partition, &session->m_defaultPartition);
}

}  // namespace
}  // namespace shell
