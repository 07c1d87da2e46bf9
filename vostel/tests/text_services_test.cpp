// vostel/tests/text_services_test.cpp
//
// Hits in their contexts, documents, header values and bibliography
// entries through the protocol, on the sample corpus with three more texts:
// one whose paragraph is 200,000 bytes long, two whose windows are 100,040
// and 100,041 bytes long (the second with two-byte characters before the
// hit), and one with a single-quoted attribute.
#include "vostel/text_services.h"

#include <gtest/gtest.h>

#include "index_core/tokeniser.h"
#include "platform/text.h"
#include "vostel/server.h"
#include "vostel/session.h"
#include "vostel/tests/vostel_fixture.h"

namespace vostel {
namespace {

using testing::Hit;
using testing::ScratchDir;
using testing::u16;
using testing::u8;

std::string filler(std::size_t bytes, std::string_view piece = "lorem ") {
  std::string s;
  while (s.size() + piece.size() <= bytes) s += piece;
  s.append(bytes - s.size(), ' ');
  return s;
}

// "<p>" + text + "</p>" between the start of the body and a last short
// paragraph: the window of a hit in the first paragraph runs from its
// "<p>" to the next one.
std::string text(std::string_view paragraph, std::string_view open = "<text>",
                 std::string_view close = "</text>") {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + std::string(open) + "<body>\n<p>" +
         std::string(paragraph) + "</p><p>tail</p></body>" + std::string(close) + "\n";
}

class TextServicesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    scratch_ = new ScratchDir;
    // 100,040 bytes from the first "<p>" to the second: 3 + p + 4.
    const std::string exact = filler(50000) + "needle " + filler(100033 - 50007);
    // Two-byte characters before the hit, 100,041 bytes in all.
    std::string wide;
    while (wide.size() < 40000) wide += "\xC3\xA9t\xC3\xA9 ";
    wide += "needle ";
    wide += filler(100034 - wide.size());
    const std::string big = filler(100000) + "needle " + filler(99993);
    corpus_ = testing::sampleWithTexts(
        scratch_->path() / "corpus",
        {{"exact.xml", text(exact)},
         {"wide.xml", text(wide)},
         {"big.xml", text(big)},
         {"quoted.xml", text("a quoted text", "<text><div type='single' n=\"2\">", "</div></text>")}});
    std::filesystem::create_directories(scratch_->path() / "temp");
    StartArguments a;
    a.parameterFile = corpus_.parameterFile().string();
    a.tempDir = (scratch_->path() / "temp").string();
    a.startupLog = (scratch_->path() / "boot.txt").string();
    a.options.pageSlots = 16;
    server_ = Server::Start(a).release();
    ASSERT_NE(server_, nullptr) << testing::readBytes(scratch_->path() / "boot.txt")
                                << testing::readBytes(corpus_.root / "indexer.txt");
  }
  static void TearDownTestSuite() {
    delete server_;
    delete scratch_;
  }
  void SetUp() override { session_ = server_->NewSession(); }

  std::string run(std::string_view line) { return u8(session_->Request(u16(line))); }
  std::u16string runWide(std::string_view line) { return session_->Request(u16(line)); }

  // Every occurrence of a word key, as a hit.
  static std::vector<Hit> hitsOf(std::u16string_view key) {
    const LegacyIndex& index = server_->index();
    const auto& r = index.readers();
    std::vector<Hit> hits;
    const std::int32_t id = r.words.Lookup(key);
    if (id < 0) return hits;
    for (std::int32_t n = r.words.FirstEntry(id); n >= 0 && n < r.dictionary.Count(); ++n) {
      const DictEntry& e = r.dictionary.Entry(n);
      if (e.key != id) break;
      if (e.kind != 0) continue;
      for (std::int32_t i = 0; i < e.frequency; ++i) {
        LocationRecord l;
        std::string why;
        EXPECT_TRUE(index.ReadLocationRecord(e.first + i, l, why)) << why;
        hits.push_back({l.thread, l.item, l.position, l.extent, 0, 1, 0, l.token + 1});
      }
    }
    return hits;
  }
  void open(const std::vector<Hit>& hits, std::string_view name = "q") {
    testing::writeHits(session_->solutions().FilePath(name), hits);
    ASSERT_EQ(run("OPEN " + std::string(name)), "OK " + std::to_string(hits.size()));
  }

  struct Reply {
    std::vector<std::string> fields;  // the five before the context
    std::u16string context;
  };
  static Reply parse(const std::u16string& reply) {
    Reply r;
    std::size_t at = 0;
    for (int k = 0; k < 6; ++k) {
      const std::size_t blank = reply.find(u' ', at);
      EXPECT_NE(blank, std::u16string::npos) << u8(reply);
      if (blank == std::u16string::npos) return r;
      r.fields.push_back(u8(reply.substr(at, blank - at)));
      at = blank + 1;
    }
    r.context = reply.substr(at);
    return r;
  }

  static ScratchDir* scratch_;
  static testing::IndexedCorpus corpus_;
  static Server* server_;
  std::unique_ptr<Session> session_;
};

ScratchDir* TextServicesTest::scratch_ = nullptr;
testing::IndexedCorpus TextServicesTest::corpus_;
Server* TextServicesTest::server_ = nullptr;

TEST_F(TextServicesTest, EveryHitOfAWordSitsAtItsOffsetInEveryEncoding) {
  // tide: UTF-8 texts; lyon and croûton: ISO-8859-1 with accented letters
  // before them; θάλασσα: UTF-8 with a signature; brass: the postscript,
  // an entity of its own; harbour: the header, the bibliography (a UTF-16
  // file) and a text.
  for (std::u16string_view key : {u"tide", u"lyon", u"croûton", u"θάλασσα", u"brass", u"harbour"}) {
    const std::vector<Hit> hits = hitsOf(key);
    ASSERT_FALSE(hits.empty()) << u8(key);
    open(hits);
    for (std::size_t i = 0; i < hits.size(); ++i) {
      for (int width : {0, 1}) {
        const std::string line = "GETSOL q " + std::to_string(i) + " " + std::to_string(width);
        const Reply r = parse(runWide(line));
        ASSERT_EQ(r.fields.size(), 6u);
        ASSERT_EQ(r.fields[0], "OK") << line;
        EXPECT_EQ(std::stoi(r.fields[1]), server_->index().TextOfPosition(hits[i].thread, hits[i].position));
        const std::size_t offset = std::stoul(r.fields[3]), length = std::stoul(r.fields[4]);
        ASSERT_LE(offset + length, r.context.size()) << line;
        std::u16string word = r.context.substr(offset, length);
        EXPECT_EQ(u8(platform::utf8ToUtf16(u8(word))), u8(word));
        // The word as written: its key is the one asked for.
        EXPECT_EQ(indexer::CTokeniser::Key(word), key) << line << " " << u8(word);
        EXPECT_EQ(r.context.front(), u'<') << line;  // a window starts at a scope's tag
      }
      // One scope unit more either side holds the narrower window.
      const Reply narrow = parse(runWide("GETSOL q " + std::to_string(i) + " 0"));
      const Reply wider = parse(runWide("GETSOL q " + std::to_string(i) + " 1"));
      EXPECT_NE(wider.context.find(narrow.context), std::u16string::npos) << u8(key) << " " << i;
    }
  }
}

TEST_F(TextServicesTest, GetNamesTheTextAndTheUnit) {
  const std::vector<Hit> hits = hitsOf(u"tide");
  open(hits);
  const Reply byNumber = parse(runWide("GETSOL q 0 0"));
  const Reply byLabel = parse(runWide("GET q 0 0"));
  ASSERT_EQ(byLabel.fields.size(), 6u);
  const std::int32_t text = std::stoi(byNumber.fields[1]);
  EXPECT_EQ(byLabel.fields[1], run("GETSC " + std::to_string(text)).substr(3, byLabel.fields[1].size()));
  EXPECT_EQ(byLabel.fields[2], byNumber.fields[2]);  // the unit
  EXPECT_EQ(byLabel.fields[5], "HDR");
  EXPECT_EQ(byNumber.fields[5], "en");  // the locale at the window's start
  EXPECT_EQ(byLabel.context, byNumber.context);
  // Units of the sample are division numbers, paragraphs within them.
  EXPECT_NE(byNumber.fields[2].find('.'), std::string::npos) << byNumber.fields[2];
}

TEST_F(TextServicesTest, WindowsAtTheirLimits) {
  const std::vector<Hit> needles = hitsOf(u"needle");
  ASSERT_EQ(needles.size(), 3u);  // exact, wide, big in file order
  open(needles);
  // 100,040 bytes: the whole window, cut at 100,000 units.
  Reply r = parse(runWide("GETSOL q 0 0"));
  ASSERT_EQ(r.fields.size(), 6u);
  EXPECT_EQ(r.context.size(), TextServices::kMaxDecodedUnits);
  EXPECT_EQ(r.context.substr(0, 3), u"<p>");
  std::size_t offset = std::stoul(r.fields[3]);
  EXPECT_EQ(offset, 3u + 50000u);
  EXPECT_EQ(r.context.substr(offset, 6), u"needle");
  // The whole reply fits its buffer, the context cut to make room.
  const std::u16string whole = runWide("GETSOL q 0 0");
  EXPECT_LE(whole.size(), Session::kReplyUnits - 1);
  // 100,041 bytes: the hit's start ± 33,346 bytes; the offset counts units,
  // and the two-byte characters before it make fewer units than bytes.
  r = parse(runWide("GETSOL q 1 0"));
  offset = std::stoul(r.fields[3]);
  EXPECT_EQ(r.context.substr(offset, 6), u"needle");
  EXPECT_LT(offset, 33346u);
  EXPECT_GT(offset, 33346u * 2 / 3);
  EXPECT_EQ(u8(r.context).size(), 2u * 33346u);
  // A scope of 200,000 bytes: 66,692 bytes centred on the hit.
  r = parse(runWide("GETSOL q 2 0"));
  EXPECT_EQ(r.context.size(), 2u * 33346u);
  EXPECT_EQ(std::stoul(r.fields[3]), 33346u);
  EXPECT_EQ(r.context.substr(33346, 6), u"needle");
  // Wider windows are cut the same way.
  EXPECT_EQ(parse(runWide("GETSOL q 2 5")).context.size(), 2u * 33346u);
}

TEST_F(TextServicesTest, HitsThatShowNoText) {
  const Hit tide = hitsOf(u"tide").front();
  Hit elsewhere = tide;
  elsewhere.thread = 9999;
  Hit negative = tide;
  negative.position = -5;
  Hit pastTheEnd = tide;
  pastTheEnd.position = 50'000'000;
  open({tide, elsewhere, negative, pastTheEnd});
  EXPECT_EQ(run("GETSOL q 0 0").substr(0, 3), "OK ");
  for (int i : {1, 2, 3}) {
    EXPECT_EQ(run("GETSOL q " + std::to_string(i) + " 0"), "OK -1 -1 0 0 HDR Text not available") << i;
    EXPECT_EQ(run("GET q " + std::to_string(i) + " 0"), "OK -1 -1 0 0 HDR Text not available") << i;
  }
  EXPECT_EQ(run("GETSOL q 4 0"), "NO SOL");
  EXPECT_EQ(run("GETSOL q -1 0"), "NO SOL");
  EXPECT_EQ(run("GET nosuch 0 0"), "NO SOL");
  EXPECT_EQ(run("GET ../x 0 0"), "NO FILES");
}

TEST_F(TextServicesTest, TextsThatCannotBeRead) {
  // A text file gone since indexing, and an encoding no converter knows:
  // the text is not available (the context of the hit before never shows).
  ScratchDir dir;
  const testing::IndexedCorpus copy = testing::copyCorpus(corpus_, dir / "copy");
  std::filesystem::remove(copy.root / "texts" / "harbour.xml");
  // The essay's encoding as the word list holds it, made unknown.
  const std::string latin = u8(u"ISO-8859-1");
  std::string wl = testing::readBytes(copy.index() / "nvdbwl");
  std::string from, to;
  for (char c : latin) from += std::string{c, '\0'};
  to = from;
  to[to.size() - 2] = 'Q';
  const std::size_t at = wl.find(from);
  ASSERT_NE(at, std::string::npos);
  wl.replace(at, from.size(), to);
  testing::writeBytes(copy.index() / "nvdbwl", wl);
  std::filesystem::create_directories(dir / "temp");
  StartArguments a;
  a.parameterFile = copy.parameterFile().string();
  a.tempDir = (dir / "temp").string();
  a.startupLog = (dir / "boot.txt").string();
  a.options.pageSlots = 8;
  std::unique_ptr<Server> server = Server::Start(a);
  ASSERT_NE(server, nullptr) << testing::readBytes(dir / "boot.txt");
  std::unique_ptr<Session> s = server->NewSession();
  std::vector<Hit> hits = {hitsOf(u"θάλασσα").front()};
  for (const Hit& h : hitsOf(u"clock"))
    if (h.thread == 2) hits.push_back(h);  // harbour
  for (const Hit& h : hitsOf(u"lyon")) hits.push_back(h);  // the essay
  ASSERT_GE(hits.size(), 3u);
  testing::writeHits(s->solutions().FilePath("q"), hits);
  ASSERT_EQ(u8(s->Request(u"OPEN q")), "OK " + std::to_string(hits.size()));
  EXPECT_EQ(u8(s->Request(u"GETSOL q 0 0")).substr(0, 3), "OK ");
  for (std::size_t i = 1; i < hits.size(); ++i)
    EXPECT_EQ(u8(s->Request(u16("GETSOL q " + std::to_string(i) + " 0"))),
              "OK -1 -1 0 0 HDR Text not available") << i;
}

TEST_F(TextServicesTest, DocumentsByNumberAndLabel) {
  EXPECT_EQ(run("GETSC 0"), "OK header 1");
  EXPECT_EQ(run("GETSC 1"), "OK bibliography 1");
  EXPECT_EQ(run("GETSC 2"), "OK harbour 1");
  EXPECT_EQ(run("GETSC -1"), "NO");
  EXPECT_EQ(run("GETSC 12"), "NO");
  const std::string root = std::filesystem::weakly_canonical(corpus_.root).string();
  EXPECT_EQ(run("GETPATH Demo 0"), "OK " + root + "/corpushdr.xml");
  EXPECT_EQ(run("GETPATH Demo 2"), "OK " + root + "/texts/harbour.xml");
  EXPECT_EQ(run("GETPATH Demo 3"), "OK " + root + "/texts/letter.xml");
  EXPECT_EQ(run("GETPATH Demo 99"), "NO");
  EXPECT_EQ(run("GETPATH Other 2"), "NO");
}

TEST_F(TextServicesTest, BibliographyEntries) {
  EXPECT_EQ(run("BIB harbour"),
            "OK <title>The Harbour Clock</title><author>Mara Vell</author><date>2021</date>");
  EXPECT_EQ(run("BIB letter").substr(0, 40), "OK <title>Letter to a Cousin in Rouen</t");
  EXPECT_EQ(run("BIB header"), "NO BIB");
  EXPECT_EQ(run("BIB exact"), "NO BIB");  // a text the bibliography does not list
  EXPECT_EQ(run("BIB nosuch"), "NO BIB");
  EXPECT_EQ(run("BIBITEM harbour 0"), "NO BIB");
}

TEST_F(TextServicesTest, HeaderValuesOfATextsElements) {
  const struct {
    const char* line;
    const char* reply;
  } cases[] = {
      {"GET1SOL harbour head - 0", "OK The Harbour Clock"},
      {"GET1SOL harbour div type 0", "OK chapter"},      // indexed
      {"GET1SOL harbour div type -", "OK chapter"},      // as the tag writes it
      {"GET1SOL harbour div n -", "OK 1"},
      {"GET1SOL quoted div type -", "OK single"},        // single quotes
      {"GET1SOL quoted div n -", "OK 2"},
      // "e" is not the end of "type".
      {"GET1SOL fieldnotes div e -", "NO"},
      {"GET1SOL fieldnotes div type -", "OK notes"},
      {"GET1SOL harbour nosuch - 0", "NO"},
      {"GET1SOL harbour div nosuch 0", "NO"},
      {"GET1SOL nosuch div type 0", "NO"},
      // An element the text does not have, though others do.
      {"GET1SOL harbour q lang -", "NO"},
  };
  for (const auto& c : cases) EXPECT_EQ(run(c.line), c.reply) << c.line;
}

TEST(TreeDistanceTest, DistancesThroughTheEntityTree) {
  // Covered through the sample corpus's letter (thread 3) and its
  // postscript (thread 4, attached inside it).
  ScratchDir scratch;
  std::filesystem::create_directories(scratch / "temp");
  StartArguments a;
  a.parameterFile = testing::sampleCorpus().parameterFile().string();
  a.tempDir = (scratch / "temp").string();
  a.startupLog = (scratch / "boot.txt").string();
  a.options.pageSlots = 8;
  std::unique_ptr<Server> server = Server::Start(a);
  ASSERT_NE(server, nullptr);
  TextServices t(server->index(), nullptr);
  const ThreadTree& tree = server->index().threads();
  std::int32_t child = -1;
  for (std::int32_t e = 0; e < tree.size(); ++e)
    if (tree.entity(e).parent >= 0) child = e;
  ASSERT_GT(child, 0);
  const TextEntity& ps = tree.entity(child);
  const std::int32_t parent = ps.parent;
  EXPECT_EQ(t.TreeDistance(parent, 100, parent, 40), 60);
  EXPECT_EQ(t.TreeDistance(parent, ps.attachWord + 10, child, 3), 10);
  EXPECT_EQ(t.TreeDistance(child, 3, parent, ps.attachWord + 10), -10);
  EXPECT_EQ(t.TreeCharDistance(parent, ps.attachOffset + 7, child, 0), 7);
  EXPECT_EQ(t.TreeDistance(2, 5, parent, 5), -1);  // two texts of their own
  EXPECT_EQ(t.RootThread(child), parent);
  EXPECT_EQ(t.RootThread(parent), parent);
  EXPECT_EQ(t.RootThread(9999), -1);
}

}  // namespace
}  // namespace vostel
