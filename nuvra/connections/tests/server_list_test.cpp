// servers.txt read and written, and corpus description files read into a
// server entry and display settings.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corpus_model/host_services.h"
#include "corpus_model/tarv_parameters.h"
#include "nuvra/connections/server_list.h"
#include "nuvra/connections/tests/support/recording_ui.h"
#include "platform/file.h"
#include "platform/system.h"
#include "platform/text.h"

namespace {

namespace fs = std::filesystem;
using connections::testing::RecordingUi;

// Gives each test a temporary directory of its own and helpers to write and read files in it. The
// first tests put a servers.txt there, or let CServerList::Save make one, and check how its lines
// are parsed, formatted, refused and replaced. The later tests use a derived fixture that hands
// XML descriptions to ReadCorpusFile and checks the returned entry together with the display
// settings filled on the way. Nothing is carried from one test to the next, so a test must put in
// place any file it expects to find.
class ServerListTest : public ::testing::Test {
 protected:
  // A fatal failure here makes gtest skip the test body, so a test never runs with dir_ unset.
  void SetUp() override {
    ASSERT_TRUE(platform::makeTempDirectory(platform::systemTempDirectory(), "nuvra-servers-", dir_));
  }
  // gtest calls this even after a failed SetUp or test body, so the directory goes in those cases
  // too.
  void TearDown() override { fs::remove_all(dir_); }
  // ASSERT_TRUE returns from this helper alone: the calling test is marked as failed but runs on.
  void Write(const fs::path& p, const std::string& text) { ASSERT_TRUE(platform::replaceFileContents(p, text)); }
  // Uses EXPECT_TRUE because the ASSERT macros return without a value and so compile only in void
  // functions. After a failed read the test goes on with whatever s holds.
  std::string Read(const fs::path& p) {
    std::string s;
    EXPECT_TRUE(platform::readWholeFile(p, s));
    return s;
  }
  // Fills all the fields with values that can be told apart, so that a swapped or lost field shows
  // in a comparison. The script holds a comma, which only a quoted field can carry. The name goes
  // into the address and the user directory, so entries of different names differ there as well.
  CServerEntry Full(const std::string& name) {
    CServerEntry e;
    e.name = name;
    e.local = true;
    e.address = "/corpora/" + name + "/corpus_parameters.xml";
    e.port = 7000;
    e.user = "anna";
    e.text7 = "seven";
    e.lastAccess = 1000000000;
    e.corpusName = "Demo";
    e.volumeCheck = 1;
    e.volumeLabel = "VOL 1";
    e.drive = 4;
    e.script = "/home/anna/start, then.tvs";
    e.userDir = "/home/anna/" + name;
    return e;
  }
  fs::path dir_;
};

// Covers full, short, repeated and overlong lines in one file. A line has up to fourteen fields:
// name, local flag, default flag, address, port, user, text7, last access, corpus name, volume
// check, volume label, drive, script and user directory. The last line ends after the ninth and is
// still accepted.
TEST_F(ServerListTest, LinesAreReadFieldByFieldAsTheWriterWroteThem) {
  Write(dir_ / "servers.txt",
        "alpha,1,1,\"\",0,guest,\"\",0,\"\",0,\"\",0,\"\",\"\"\r\n"
        "short,0,0,host,7000,u,x,5\r\n"
        "beta,0,0,corpora.example,7001,\"\",\"\",1000000000,Beta corpus,0,\"\",0,\"/s, t.tvs\",\"/u\"\r\n"
        "alpha,0,0,second,1,\"\",\"\",-1294967296,\"\",0,\"\",0,\"\",\"/kept\"\n"
        "a-name-longer-than-twenty,0,0,h,1,u,x,0,c\r\n");
  CServerList list(dir_);
  list.Load();
  ASSERT_EQ(list.Entries().size(), 3u) << "the 8-field line is dropped, the second alpha replaces the first";
  // The second alpha stands where its own line stood, after beta, and not in the place of the
  // alpha it replaced. The references below rely on this order.
  auto it = list.Entries().begin();
  const CServerEntry& beta = **it++;
  const CServerEntry& alpha = **it++;
  const CServerEntry& longName = **it;
  EXPECT_EQ(beta.address, "corpora.example");
  EXPECT_EQ(beta.port, 7001);
  EXPECT_EQ(beta.user, "");
  EXPECT_EQ(beta.corpusName, "Beta corpus");
  EXPECT_EQ(beta.lastAccess, 1000000000);
  EXPECT_EQ(beta.script, "/s, t.tvs");
  EXPECT_EQ(beta.userDir, "/u");
  EXPECT_EQ(alpha.address, "second");
  EXPECT_FALSE(alpha.local);
  // -1294967296 + 4294967296 (2 to the 32nd) = 3000000000, so a negative time is read as an
  // unsigned 32-bit value.
  EXPECT_EQ(alpha.lastAccess, 3000000000LL) << "a time cut to 32 bits by earlier versions";
  EXPECT_EQ(alpha.userDir, "/kept") << "an empty quoted script does not lose the user directory";
  // Names are cut to twenty characters; this one loses its last five.
  EXPECT_EQ(longName.name, "a-name-longer-than-t");
  // The default flag is the third field: 1 on the first alpha line, 0 on the second. Replacing the
  // entry therefore does not take back the default name, and the selected name follows it.
  EXPECT_EQ(list.DefaultName(), "alpha") << "from the first alpha line";
  EXPECT_EQ(list.SelectedName(), "alpha");

  CServerEntry first;
  // The first alpha line is parsed by itself because Load leaves no trace of its fields in the
  // list. A quoted empty field must come out as an empty string, without its quotes.
  EXPECT_TRUE(list.ParseEntry("alpha,1,1,\"\",0,guest,\"\",0,\"\",0,\"\",0,\"\",\"\"", first));
  EXPECT_EQ(first.name, "alpha");
  EXPECT_TRUE(first.local);
  EXPECT_EQ(first.address, "");
  EXPECT_EQ(first.user, "guest");
  EXPECT_EQ(first.script, "");
  EXPECT_EQ(first.userDir, "");
  CServerEntry cut;
  // The line has eleven fields: the tenth and eleventh give the volume check and label, and the
  // missing twelfth leaves the drive at 0.
  EXPECT_TRUE(list.ParseEntry("gamma,0,0,h,1,u,x,7,c,1,lab", cut)) << "nine fields are enough";
  EXPECT_EQ(cut.volumeCheck, 1);
  EXPECT_EQ(cut.volumeLabel, "lab");
  EXPECT_EQ(cut.drive, 0);
  CServerEntry none;
  EXPECT_FALSE(list.ParseEntry("", none));
  // There are nine fields here too, so it is the local flag, which is no number, that gets the
  // line refused.
  EXPECT_FALSE(list.ParseEntry("x,notanumber,0,h,1,u,x,7,c", none));
}

// Checks the exact bytes of the saved file first and the reloaded values second, so that a mistake
// made alike in writing and reading cannot cancel itself out.
TEST_F(ServerListTest, EntriesRoundTripThroughTheFile) {
  // SetUp made dir_ but not this subdirectory, so Save has to create it.
  CServerList list(dir_ / "config");
  list.Entries().push_back(std::make_unique<CServerEntry>(Full("one")));
  CServerEntry empty;
  empty.name = "two";
  empty.lastAccess = 5000000000LL;  // after 2038: needs all 64 bits
  list.Entries().push_back(std::make_unique<CServerEntry>(empty));
  // The default is kept by the list and not by the entry; in the file it becomes the third field,
  // 1 for two and 0 for one.
  list.SetDefaultName("two");
  ASSERT_TRUE(list.Save()) << "the configuration directory is made";

  const std::string text = Read(dir_ / "config" / "servers.txt");
  // Empty text is written as a pair of quotes, so the fields after it keep their places. Script
  // and user directory are quoted even when filled. Lines end in CR LF.
  EXPECT_EQ(text,
            "one,1,0,/corpora/one/corpus_parameters.xml,7000,anna,seven,1000000000,Demo,1,VOL 1,4,"
            "\"/home/anna/start, then.tvs\",\"/home/anna/one\"\r\n"
            "two,0,1,\"\",0,\"\",\"\",5000000000,\"\",0,\"\",0,\"\",\"\"\r\n");

  // A new list has nothing in memory, so what it returns must come from the file.
  CServerList again(dir_ / "config");
  again.Load();
  ASSERT_EQ(again.Entries().size(), 2u);
  const CServerEntry& one = *again.Entries().front();
  const CServerEntry expected = Full("one");
  EXPECT_EQ(one.name, expected.name);
  EXPECT_EQ(one.local, expected.local);
  EXPECT_EQ(one.address, expected.address);
  EXPECT_EQ(one.port, expected.port);
  EXPECT_EQ(one.user, expected.user);
  EXPECT_EQ(one.text7, expected.text7);
  EXPECT_EQ(one.lastAccess, expected.lastAccess);
  EXPECT_EQ(one.corpusName, expected.corpusName);
  EXPECT_EQ(one.volumeCheck, expected.volumeCheck);
  EXPECT_EQ(one.volumeLabel, expected.volumeLabel);
  EXPECT_EQ(one.drive, expected.drive);
  EXPECT_EQ(one.script, expected.script);
  EXPECT_EQ(one.userDir, expected.userDir);
  EXPECT_EQ(again.Entries().back()->lastAccess, 5000000000LL);
  EXPECT_EQ(again.Entries().back()->address, "");
  EXPECT_EQ(again.DefaultName(), "two");

  // The reference named one refers to the entry removed here and must not be read after this call.
  again.RemoveEntry("one");
  EXPECT_EQ(again.Entries().size(), 1u);
  EXPECT_EQ(again.Find("one"), nullptr);
}

// Spoils one field at a time and expects a refusal at each level: FormatEntry leaves its output
// alone, CheckEntry names the field, and Save keeps the earlier file unchanged.
TEST_F(ServerListTest, FieldsThatWouldShiftTheLineAreRefusedAndTheOldFileStays) {
  CServerList list(dir_);
  list.Entries().push_back(std::make_unique<CServerEntry>(Full("good")));
  ASSERT_TRUE(list.Save());
  const std::string before = Read(dir_ / "servers.txt");

  struct Case {
    const char* why;
    std::function<void(CServerEntry&)> spoil;
    // Text that the message from CheckEntry must contain, so that the user can be told which field
    // to correct.
    std::string field;
  };
  const Case cases[] = {
      {"a comma in the name", [](CServerEntry& e) { e.name = "a,b"; }, "name"},
      {"a quote in the address", [](CServerEntry& e) { e.address = "\"host\""; }, "address"},
      {"a comma in the corpus name", [](CServerEntry& e) { e.corpusName = "Demo, 2"; }, "corpus name"},
      {"a quote in the user directory", [](CServerEntry& e) { e.userDir = "/a\"b"; }, "user directory"},
      {"a line end in the script", [](CServerEntry& e) { e.script = "/a\nb"; }, "script"},
  };
  for (const Case& c : cases) {
    CServerEntry bad = Full("bad");
    c.spoil(bad);
    // A marker value: if FormatEntry wrote part of a line before refusing, the marker would be
    // gone.
    std::string line = "untouched";
    EXPECT_FALSE(list.FormatEntry(bad, line)) << c.why;
    EXPECT_EQ(line, "untouched") << c.why;
    platform::Status check = CServerList::CheckEntry(bad);
    EXPECT_FALSE(check) << c.why;
    EXPECT_NE(check.message().find(c.field), std::string::npos) << check.message();

    // The good entry comes first, so a Save that wrote line by line into the real file would
    // already have changed it when it reached the bad one.
    CServerList withBad(dir_);
    withBad.Entries().push_back(std::make_unique<CServerEntry>(Full("good")));
    withBad.Entries().push_back(std::make_unique<CServerEntry>(bad));
    EXPECT_FALSE(withBad.Save()) << c.why;
    EXPECT_EQ(Read(dir_ / "servers.txt"), before) << c.why;
  }
  EXPECT_TRUE(CServerList::CheckEntry(Full("good"))) << "a comma in a quoted field is fine";
}

// Load has no result to test: a missing directory shows only as a list without entries.
TEST_F(ServerListTest, AMissingFileIsAnEmptyList) {
  CServerList list(dir_ / "nowhere");
  list.Load();
  EXPECT_TRUE(list.Entries().empty());
  EXPECT_EQ(CServerList::DefaultDirectory().filename(), "Marrowfen");
}

// Adds what reading a description needs: a list, and a user interface that records the style
// sheets it is given.
class CorpusFileTest : public ServerListTest {
 protected:
  // Writes the XML into dir_ and reads it through its full path, because the entry's user
  // directory, and a local corpus's address, are derived from that folder. The caller owns the
  // returned entry; null means the file was refused.
  std::unique_ptr<CServerEntry> ReadFile(const std::string& name, const std::string& xml, _corpset& settings) {
    const fs::path path = dir_ / name;
    Write(path, xml);
    return list_.ReadCorpusFile(path.string(), settings, ui_);
  }
  // The directory need not exist, since these tests neither load nor save the list.
  CServerList list_{fs::path("/nonexistent")};
  RecordingUi ui_;
};

// An empty root element shows the defaults: local, object API, no volume check, 2000 hits and the
// default keyboard name.
TEST_F(CorpusFileTest, ALocalCorpusLiesBesideItsDescription) {
  _corpset settings;
  auto entry = ReadFile("demo.v2.nvcorpus", "<nvcorpus/>", settings);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->name, "demo") << "the base name up to its first dot";
  EXPECT_TRUE(entry->local);
  EXPECT_EQ(entry->address, (dir_ / "corpus_parameters.xml").string());
  EXPECT_EQ(entry->userDir, (dir_ / "Usr").string());
  EXPECT_TRUE(entry->newProtocol) << "no protocol means the object API";
  EXPECT_EQ(entry->volumeCheck, 0);
  // The list only remembers the address; the caller owns the entry, so LastRead must not be
  // followed once entry is gone.
  EXPECT_EQ(list_.LastRead(), entry.get());
  EXPECT_EQ(settings.maxHits, 2000);
  EXPECT_EQ(settings.keyboard, "Alap\u00e9rtelmezett billenty\u0171zet");
  EXPECT_TRUE(ui_.styleSheets.empty());
}

// Sets nearly every element to something other than its default. The name attribute wins over the
// file name, while the user directory still lies beside the file although the corpus is remote.
TEST_F(CorpusFileTest, ARemoteLegacyCorpusWithAllItsOptions) {
  _corpset settings;
  auto entry = ReadFile("remote.nvcorpus",
                        "<?xml version='1.0' encoding='UTF-8'?>\n"
                        "<nvcorpus name='Magyar k\u00f6nyvek' local='no'>\n"
                        "  <dns>corpora.example</dns><port>7000</port><ss>plain.tvy</ss>\n"
                        "  <protocol>tarv</protocol>\n"
                        "  <options><stylesheet>hits.tvy</stylesheet><keyboard range='all'>hu</keyboard>\n"
                        "    <maxhit>200</maxhit><defpart>genre</defpart><defregion>body</defregion></options>\n"
                        "  <rwrules><rwrule>a=b</rwrule><rwrule>\u00e9=e</rwrule></rwrules>\n"
                        "</nvcorpus>\n",
                        settings);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->name, "Magyar k\u00f6nyvek");
  EXPECT_FALSE(entry->local);
  EXPECT_EQ(entry->address, "corpora.example");
  EXPECT_EQ(entry->port, 7000);
  EXPECT_EQ(entry->userDir, (dir_ / "Usr").string());
  EXPECT_FALSE(entry->newProtocol);
  // The two style sheets go separate ways: ss is passed to the user interface, and the one under
  // options is stored in the settings.
  EXPECT_EQ(ui_.styleSheets, std::vector<std::string>{"plain.tvy"});
  EXPECT_EQ(settings.styleSheet, "hits.tvy");
  EXPECT_EQ(settings.keyboard, "hu");
  EXPECT_EQ(settings.ukKeyboard, 0);
  EXPECT_EQ(settings.allRanges, 1);
  // The file asks for 200, but the limit comes out as 500.
  EXPECT_EQ(settings.maxHits, 500);
  EXPECT_EQ(settings.defaultPartition, "genre");
  EXPECT_EQ(settings.defaultRegion, "body");
  EXPECT_EQ(settings.rewriteRules, (std::vector<std::u16string>{u"a=b", u"\u00e9=e"}));
}

// Special values of maxhit: no gives -1, an empty element keeps the default 2000, -5 passes
// unchanged and text that is no number ends at 500. The keyboard value uk sets a flag and leaves
// the keyboard name at its default, unlike hu above, which becomes the name.
TEST_F(CorpusFileTest, MaximumHitsAndKeyboardValues) {
  struct Case {
    std::string options;
    int maxHits;
    int uk;
    std::string keyboard;
  };
  const Case cases[] = {
      {"<maxhit>no</maxhit>", -1, 0, "Alap\u00e9rtelmezett billenty\u0171zet"},
      {"<maxhit></maxhit>", 2000, 0, "Alap\u00e9rtelmezett billenty\u0171zet"},
      {"<maxhit>-5</maxhit>", -5, 0, "Alap\u00e9rtelmezett billenty\u0171zet"},
      {"<maxhit>abc</maxhit>", 500, 0, "Alap\u00e9rtelmezett billenty\u0171zet"},
      {"<maxhit>5000</maxhit><keyboard>uk</keyboard>", 5000, 1, "Alap\u00e9rtelmezett billenty\u0171zet"},
  };
  for (const Case& c : cases) {
    // Settings are made anew for each case, so a value left by the case before cannot pass for a
    // default.
    _corpset settings;
    auto entry = ReadFile("c.nvcorpus", "<nvcorpus><options>" + c.options + "</options></nvcorpus>", settings);
    ASSERT_NE(entry, nullptr) << c.options;
    EXPECT_EQ(settings.maxHits, c.maxHits) << c.options;
    EXPECT_EQ(settings.ukKeyboard, c.uk) << c.options;
    EXPECT_EQ(settings.keyboard, c.keyboard) << c.options;
  }
}

// Separates what refuses a file (no folder, malformed XML, a missing file, a document type) from
// what merely falls back to defaults (a bad port, an unknown root).
TEST_F(CorpusFileTest, FilesThatCannotBeReadGiveNoEntry) {
  _corpset settings;
  EXPECT_EQ(list_.ReadCorpusFile("demo.nvcorpus", settings, ui_), nullptr) << "no folder in the path";
  EXPECT_EQ(ReadFile("broken.nvcorpus", "<nvcorpus><dns>x</nvcorpus>", settings), nullptr);
  EXPECT_EQ(list_.ReadCorpusFile((dir_ / "missing.nvcorpus").string(), settings, ui_), nullptr);
  // A document type could make the parser fetch or expand entities: such a
  // file is not read at all.
  EXPECT_EQ(ReadFile("ext.nvcorpus",
                     "<!DOCTYPE nvcorpus SYSTEM 'http://127.0.0.1:9/nvcorpus.dtd'><nvcorpus local='no'><dns>h</dns>"
                     "</nvcorpus>",
                     settings),
            nullptr);
  auto entry = ReadFile("port.nvcorpus", "<nvcorpus local='no'><dns>h</dns><port>x7</port></nvcorpus>", settings);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->address, "h");
  EXPECT_EQ(entry->port, 0) << "a port that is no number";
  // Another root element: every reading is empty.
  auto other = ReadFile("other.nvcorpus", "<corpus name='x' local='no'><dns>h</dns></corpus>", settings);
  ASSERT_NE(other, nullptr);
  // The attributes of the wrong root are ignored: the name comes from the file name, and
  // local='no' has no effect.
  EXPECT_EQ(other->name, "other");
  EXPECT_TRUE(other->local);
}

// Takes a name through the writer in corpus_model and back through ReadCorpusFile, so the two must
// agree on escaping and encoding.
TEST_F(CorpusFileTest, TheSetUpToolsDescriptionReadsBackWithItsName) {
  // The quote, ampersand and less-than sign need escaping in XML but stand as they are in the file
  // name. The last character takes two UTF-16 units and four UTF-8 bytes, so a conversion unit by
  // unit would break it.
  const std::u16string name = u"Caf\u00e9 \"&<\u4e2d \U0001F600";
  corpus_model::RecordingHostServices host;
  corpus_model::CTarvParameters params(host);
  params.SetDefaults(name, platform::utf8ToUtf16(dir_.string()));
  ASSERT_TRUE(params.WriteNvcorpusStub());
  const fs::path written = dir_ / (platform::utf16ToUtf8(name) + ".nvcorpus");
  ASSERT_TRUE(fs::exists(written));
  _corpset settings;
  auto entry = list_.ReadCorpusFile(written.string(), settings, ui_);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->name, platform::utf16ToUtf8(name));
  EXPECT_TRUE(entry->local);
  EXPECT_EQ(entry->address, (dir_ / "corpus_parameters.xml").string());
  EXPECT_TRUE(entry->newProtocol);
}

}  // namespace
