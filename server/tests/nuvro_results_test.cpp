// End-to-end tests of the result objects on corpora indexed by the real
// indexer: hits and their context fragments, corpus texts, text lists and
// filters, text entities, usages, and the grammar with its partitions.
#include <climits>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/format.h"
#include "platform/path.h"
#include "platform/system.h"
#include "platform/text.h"
#include "server/nuvro_forms.h"
#include "server/nuvro_grammar.h"
#include "server/nuvro_hit.h"
#include "server/nuvro_lists.h"
#include "server/nuvro_server.h"
#include "server/nuvro_solution.h"
#include "server/nuvro_texts.h"
#include "server/tests/support/xml_check.h"
#include "server/tests/support/opened_corpus.h"
#include "server/tests/test_support.h"

namespace server {
namespace {

namespace fs = std::filesystem;
using NUVRO_NAMESPACE::CNuvroICorpusText;
using NUVRO_NAMESPACE::CNuvroICorpusTextFilter;
using NUVRO_NAMESPACE::CNuvroICorpusTextList;
using NUVRO_NAMESPACE::CNuvroIError;
using NUVRO_NAMESPACE::CNuvroIHit;
using NUVRO_NAMESPACE::CNuvroIParameters;
using NUVRO_NAMESPACE::CNuvroITextEntity;
using namespace server::testing;
using IGrammar = NUVRO_NAMESPACE::CNuvroIGrammar;

std::u16string cql(std::u16string_view body) { return cqlOf(body); }

// Reads the bytes as they are, without newline translation. A file that cannot be opened gives an
// empty string and no error, so a caller for whom that matters must check for it.
std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// ------------------------------------------------------------ hit context

// Texts beside the sample corpus's, each with markup a fragment must carry.
const char kTricky[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE text [\n"
    "<!ENTITY mdash \"&#x2014;\">\n"
    "<!ENTITY ship \"Marrow\">\n"
    "]>\n"
    "<text class=\"fiction c21\" xmlns:x=\"http://example.org/x\">\n"
    "<body>\n"
    "<div type=\"chapter\" n=\"7\">\n"
    "<head>Odd <hi rend=\"it\">corners</hi></head>\n"
    "<p>Plain words first, then a <!-- quiet comment --> comment and <?render bold?> an instruction.</p>\n"
    "<p>A <![CDATA[raw <section> & more]]> section sits here and &amp; an ampersand &#38; twice.</p>\n"
    "<p><q>Nested <hi rend=\"sc\">deep <hi rend=\"it\">deeper</hi> words</hi> end</q> and after &mdash; dash "
    "&ship; name.</p>\n"
    "<p>Numbers &#65;&#x42;C and emoji &#x1F600; \xF0\x9F\x98\x80 stay, letters &#233;t&#xE9; too.</p>\n"
    "<p><ref target=\"n&#49;\" rend=\"x&quot;y\">see</ref> the note with <note n=\"n1\" type=\"a&lt;b\">a quoted "
    "&quot;thing&quot;</note> inside <x:aside>an aside</x:aside>.</p>\n"
    "</div>\n"
    "<div type=\"chapter\" n=\"8\" xml:lang=\"de\">\n"
    "<p>Ein deutscher Absatz.</p>\n"
    "</div>\n"
    "<div type=\"chapter\" n=\"9\">\n"
    "<p>Back in English at the end.</p>\n"
    "</div>\n"
    "</body>\n"
    "</text>\n";

// ISO-8859-1 and UTF-16 sources.
const char kLatin1[] =
    "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
    "<text class=\"essay c20\"><body><div type=\"essay\" n=\"1\">\n"
    "<p>Caf\xe9 cr\xe8me \xe0 la fen\xeatre, d\xe9j\xe0 vu.</p>\n"
    "<p>Stra\xdf" "e und Gr\xfc\xdf" "e.</p>\n"
    "</div></body></text>\n";

// Writes the byte order mark FF FE and then each unit with its low byte first: the unit 0x0398
// becomes 98 03. A character outside the basic plane is already a pair of units and is written as
// four bytes.
std::string utf16le(std::u16string_view text) {
  std::string out = "\xFF\xFE";
  for (char16_t c : text) {
    out.push_back(static_cast<char>(c & 0xFF));
    out.push_back(static_cast<char>(c >> 8));
  }
  return out;
}

// Holds Greek letters and U+1D11E, which takes two UTF-16 units, so that offsets in bytes, units
// and characters all differ in this text.
const char16_t kUtf16[] =
    u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n"
    u"<text class=\"verse c21\"><body><div type=\"poem\" n=\"1\">\n"
    u"<lg type=\"stanza\"><l>\u0398\u03ac\u03bb\u03b1\u03c3\u03c3\u03b1 and \U0001D11E clef</l></lg>\n"
    u"<lg type=\"stanza\"><l>second stanza here</l></lg>\n"
    u"</div></body></text>\n";

// A copy of the sample corpus made to index the given texts, unvalidated.
void useTexts(const fs::path& corpus, std::initializer_list<std::u16string_view> files) {
  // The order of the list fixes the text numbers. Numbers 0 and 1 belong to the header and the
  // bibliography, so the first file listed is text 2 and the seventh is text 8.
  std::vector<std::u16string> list{u"<file_index>"};
  for (std::u16string_view f : files) list.push_back(u"<file>" + std::u16string(f) + u"</file>");
  list.push_back(u"</file_index>");
  testing::writeUtf16Lines(corpus / "etc" / "file_index.xml", list);
  // The paths in the parameter file are relative, so the copied corpus can be moved or copied
  // again and still be opened. Validation is off because the added texts do not declare their
  // elements.
  testing::writeUtf16Lines(corpus / "corpus_parameters.xml",
                           {u"<corpus_parameters>", u"<parameter name=\"etcpath\">etc</parameter>",
                            u"<parameter name=\"name\">Demo</parameter>",
                            u"<parameter name=\"textpath\">texts</parameter>",
                            u"<parameter name=\"indexpath\">index</parameter>",
                            u"<parameter name=\"headerpath\">corpushdr.xml</parameter>",
                            u"<parameter name=\"sourcepath\">source</parameter>",
                            u"<parameter name=\"bibpath\">bib.xml</parameter>",
                            u"<parameter name=\"validate\">off</parameter>", u"</corpus_parameters>"});
}

// A copy of the sample corpus at `corpus` with the `added` texts written
// into it, whose file list is `listed`, indexed.
void indexDemoCopy(const fs::path& corpus, std::initializer_list<std::pair<const char*, std::string>> added,
                   std::initializer_list<std::u16string_view> listed) {
  fs::copy(fs::path(MF_SOURCE_DIR) / "samples" / "demo", corpus, fs::copy_options::recursive);
  // The texts must be in place before the indexer runs; a file that is written but not named in
  // the list is not part of the corpus.
  for (const auto& [name, bytes] : added) testing::writeBytes(corpus / "texts" / name, bytes);
  useTexts(corpus, listed);
  // A fatal assertion leaves just this function, so callers wrap the call in
  // ASSERT_NO_FATAL_FAILURE to stop as well. On failure the start of the indexer's log is shown.
  ASSERT_EQ(runIndexer(corpus), 0) << readFile(corpus / "etc" / "corpuslog.xml").substr(0, 3000);
}

// The sample corpus with the three texts above added to its file list.
class HitContextTest : public ::testing::Test {
 protected:
  // Indexing is slow, so it is done once for all tests of the suite; SetUp then opens a new server
  // for each test. A test that changes files must work on a copy, or it would disturb those that
  // follow.
  static void SetUpTestSuite() {
    root_ = new ScratchDir();
    const fs::path corpus = root_->path() / "corpus";
    // tricky.xml declares entities but no elements: not validated.
    ASSERT_NO_FATAL_FAILURE(indexDemoCopy(
        corpus, {{"tricky.xml", kTricky}, {"latin1.xml", kLatin1}, {"utf16.xml", utf16le(kUtf16)}},
        {u"harbour.xml", u"letter.xml", u"essay.xml", u"fieldnotes.xml", u"verse/tideline.xml", u"thalassa.xml",
         u"tricky.xml", u"latin1.xml", u"utf16.xml"}));
  }
  static void TearDownTestSuite() { delete root_; }
  void SetUp() override {
    server_ = std::make_unique<Opened>(parameters());
    ASSERT_TRUE(*server_) << server_->monitor().all8();
  }
  static fs::path corpus() { return root_->path() / "corpus"; }
  static fs::path parameters() { return corpus() / "corpus_parameters.xml"; }

  // The caller owns the solution. A query without hits gives null, which tests have to check
  // before using the result.
  std::unique_ptr<CNuvroISolution> solve(std::u16string_view body) {
    return std::unique_ptr<CNuvroISolution>((*server_)->solve(cql(body).c_str()));
  }
  // The fragment of the first hit of a query that lies in a file.
  std::u16string firstIn(std::u16string_view body, const char* file, int units = 0, int chars = -1) {
    // Failures to find a hit come back as readable text in brackets instead of null, so a failed
    // comparison shows whether the query had no hits at all or none in the file asked for.
    std::unique_ptr<CNuvroISolution> sol = solve(body);
    if (!sol) return u"(no hits)";
    for (int i = 0; i < sol->getCount(); ++i) {
      std::unique_ptr<CNuvroIHit> hit(sol->getHit(i));
      std::unique_ptr<CNuvroITextEntity> entity(hit->getTextEntity());
      if (u8(entity->getURL()) == file) return hit->getText(units, chars);
    }
    return u"(not in that file)";
  }

  // Shared by the suites built on this fixture. A derived suite runs the set-up and the tear-down
  // again, so it gets its own directory and index and not those of the suite before.
  static ScratchDir* root_;
  std::unique_ptr<Opened> server_;
};
ScratchDir* HitContextTest::root_ = nullptr;

// The start tag is left open on purpose: a test appends either the closing bracket or first the
// xml:lang attribute that it expects.
const std::u16string kRoot = u"<hns:nuvra-hit xmlns:hns=\"http://www.marrowfen.org/ns/hit/1.0\"";

// The search goes on behind the inserted text, so a replacement that contains the search string is
// not replaced again. The search string must not be empty, or the loop would not end.
void replaceAll(std::u16string& s, std::u16string_view from, std::u16string_view to) {
  for (std::size_t at = s.find(from); at != std::u16string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
}

// The source text a fragment came from: the marks and added tags taken
// away, entity marks turned back into references.
std::u16string unrender(std::u16string f) {
  // A fragment begins with its root element's start tag, so all up to the first closing bracket
  // goes. The end tag is then cut off by its length; the function relies on nothing following it.
  f.erase(0, f.find(u'>') + 1);
  f.erase(f.size() - std::u16string_view(u"</hns:nuvra-hit>").size());
  // The marks have to go before the CDATA sections are joined: a hit inside a section closes it,
  // sets the mark and opens it again, and the two pieces become neighbours only when the mark is
  // gone.
  replaceAll(f, u"<hns:hit-start/>", u"");
  replaceAll(f, u"<hns:hit-end/>", u"");
  replaceAll(f, u"]]><![CDATA[", u"");  // a CDATA section split by the marks
  // Start tags re-opened for elements that began before the fragment all stand at its front. The
  // loop removes them one by one and stops at the first tag without the added mark, which belongs
  // to the source.
  while (!f.empty() && f[0] == u'<') {
    const std::size_t close = f.find(u'>');
    if (f.substr(0, close + 1).find(u" hns:added=\"start\">") == std::u16string::npos) break;
    f.erase(0, close + 1);
  }
  int added = 0;
  // The end mark sits on a start tag that is in the source and says that its end tag was supplied
  // by the server. The start tag stays and loses just the 16 characters of the attribute; the
  // counter remembers how many end tags have to go.
  for (std::size_t at = f.find(u" hns:added=\"end\""); at != std::u16string::npos; at = f.find(u" hns:added=\"end\"")) {
    f.erase(at, 16);
    ++added;
  }
  // The supplied end tags are the last ones in the fragment, so cutting from the last end tag
  // onwards, once for each mark counted, removes exactly those.
  for (int k = 0; k < added; ++k) f.erase(f.rfind(u"</"));
  for (std::size_t at = f.find(u"<hns:entity original-name=\""); at != std::u16string::npos;
       at = f.find(u"<hns:entity original-name=\"", at)) {
    // 27 is the length of the opening up to and including the quote before the name, and 13 below
    // is that of the end tag. For mdash the whole element is replaced by a reference of 7
    // characters: the name's 5, the ampersand and the semicolon.
    const std::size_t nameEnd = f.find(u'"', at + 27);
    const std::u16string name = f.substr(at + 27, nameEnd - at - 27);
    const std::size_t end = f.find(u"</hns:entity>", nameEnd) + 13;
    f.replace(at, end - at, u"&" + name + u";");
    // Steps over the reference just written, its name and two signs, so the next search starts
    // behind it.
    at += name.size() + 2;
  }
  return f;
}

// A source as fragments render it: the XML and document type declarations
// omitted marks, numeric references their characters.
std::u16string normalised(std::u16string s) {
  for (const auto& [open, close] : {std::pair<std::u16string_view, std::u16string_view>{u"<?xml ", u"?>"},
                                    std::pair<std::u16string_view, std::u16string_view>{u"<!DOCTYPE", u"]>"}}) {
    // A text without the declaration is left as it is. A document type declaration is taken to end
    // at the first square bracket followed by a closing one, so it must have an internal subset.
    const std::size_t at = s.find(open);
    if (at == std::u16string::npos) continue;
    const std::size_t end = s.find(close, at) + close.size();
    // The count is that of the UTF-16 units cut out, including the opening and closing signs,
    // which is how a fragment states it.
    s.replace(at, end - at, platform::format(u"<hns:omitted-characters n=\"%d\"/>", static_cast<int>(end - at)));
  }
  for (std::size_t at = s.find(u"&#"); at != std::u16string::npos; at = s.find(u"&#", at + 1)) {
    const std::size_t semi = s.find(u';', at);
    // An x after the number sign means hexadecimal, with the digits one place further on. The
    // reference x42 gives 0x42, the letter B, and 65 without the x gives A.
    const bool hex = s[at + 2] == u'x';
    const char32_t c = static_cast<char32_t>(
        std::stoul(u8(s.substr(at + (hex ? 3 : 2), semi - at - (hex ? 3 : 2))), nullptr, hex ? 16 : 10));
    // An ampersand or a less-than sign given by number stays escaped, since the bare character
    // would be read as the start of markup. Going on from at + 1 does not meet the result again,
    // as it holds no number sign.
    std::u16string r = c == U'&' ? u"&amp;" : c == U'<' ? u"&lt;" : std::u16string(1, static_cast<char16_t>(c));
    // A character above 0xFFFF needs two units. For U+1F600 the rest is 0xF600: its upper part
    // 0x3D gives 0xD83D and its lower ten bits 0x200 give 0xDE00.
    if (c >= 0x10000) {
      r = {static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)), static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF))};
    }
    s.replace(at, semi + 1 - at, r);
  }
  return s;
}

// Each fragment is checked in up to three ways: it is well-formed XML; without a limit, it turns
// back into a piece of the source text; and for single words, the text between the marks equals
// the bytes that the hit record names. The source is brought into the fragments' form by
// normalised(), the fragment into the source's by unrender().
TEST_F(HitContextTest, EveryHitGivesAWellFormedFragmentOfItsSource) {
  CNuvroServer& s = **server_;
  // Kept per entity, as reading and normalising a whole text again for each of its hits would be
  // needless work.
  std::map<std::int32_t, std::u16string> sources;  // entity → normalised text
  int fragments = 0;
  for (const std::u16string body : {u"<pattern>.*</pattern>", u"<element name=\"q\"/>", u"<element name=\"div\"/>",
                                     u"<element name=\"p\"/>", u"<element name=\"note\"/>"}) {
    std::unique_ptr<CNuvroISolution> sol = solve(body);
    ASSERT_TRUE(sol) << u8(body);
    for (int i = 0; i < sol->getCount(); ++i) {
      std::unique_ptr<CNuvroIHit> hit(sol->getHit(i));
      // The record gives the entity and the byte range, which the hit interface does not offer.
      // The reference is valid as long as hit lives.
      const HitRecord& h = static_cast<CNuvroHit*>(hit.get())->Record();
      if (h.entity < 2) continue;  // the header and the bibliography are texts of another kind
      if (!sources.count(h.entity)) {
        const fs::path file = platform::fsPath(s.textEntities().FilePath(h.entity, s.context()));
        std::int64_t a = 0, b = 0;
        // Reads the entity from its first byte to the file's size on disk. The two numbers that
        // ReadText fills in are not needed here.
        sources[h.entity] = normalised(
            s.textEntities().ReadText(h.entity, 0, static_cast<std::int64_t>(fs::file_size(file)), a, b, s.context()));
      }
      // The first number of a pair is the context in units on each side, the second a limit in
      // characters, where -1 means none. The pair 0, 0 asks for no context at all beside the hit.
      for (const auto& [units, chars] : {std::pair{0, -1}, {1, -1}, {3, -1}, {0, 10}, {2, 25}, {0, 0}}) {
        const std::u16string f = hit->getText(units, chars);
        ++fragments;
        ASSERT_EQ(testing::xmlProblem(f), "") << u8(body) << " hit " << i << " " << units << "/" << chars << "\n"
                                              << u8(f);
        // A limited fragment has marks for omitted characters in it and so is no longer a
        // continuous piece of the source; for it the check ends with being well-formed.
        if (chars >= 0) continue;
        // Without a limit the fragment, marks and added tags taken away,
        // is a piece of the source, and the marks hold the hit's bytes.
        const std::u16string back = unrender(f);
        EXPECT_NE(sources[h.entity].find(back), std::u16string::npos) << u8(f) << "\n" << u8(back);
        // Element hits can contain tags and run over whole divisions; the comparison with the
        // bytes of the record is made just for single words.
        if (!body.starts_with(u"<pattern>")) continue;
        // A word's marks hold its bytes.
        const std::size_t a = f.find(u"<hns:hit-start/>") + 16;
        // unrender() expects a complete fragment, so the marked part is given a root element of
        // its own before it is passed on.
        std::u16string marked = unrender(kRoot + u">" + f.substr(a, f.find(u"<hns:hit-end/>") - a) + u"</hns:nuvra-hit>");
        // A word inside a CDATA section comes with the section's signs around it, 9 characters in
        // front and 3 behind. For the word raw that makes 15 characters, and 15 less 12 leaves the
        // 3 of the word.
        if (marked.starts_with(u"<![CDATA[")) marked = marked.substr(9, marked.size() - 12);
        std::int64_t x = 0, y = 0;
        const std::u16string bytes =
            normalised(s.textEntities().ReadText(h.entity, h.byteOffset, h.byteLength, x, y, s.context()));
        EXPECT_EQ(u8(marked), u8(bytes)) << u8(f);
      }
    }
  }
  // A check on the test itself: with few hits or many skipped ones the loops could pass without
  // having looked at much.
  EXPECT_GT(fragments, 3000);
}

// However many units are asked for, a hit's context is at most its text.
TEST_F(HitContextTest, TheMostUnitsAskedForGiveTheWholeText) {
  std::unique_ptr<CNuvroISolution> sol = solve(u"<phrase>comment</phrase>");
  ASSERT_TRUE(sol);
  std::unique_ptr<CNuvroIHit> hit(sol->getHit(0));
  // A million units is far more than the text has, so this is the largest context possible, and it
  // serves as the reference for the two calls with INT_MAX.
  const std::u16string many = hit->getText(1000000, -1);
  // Adding any position to INT_MAX would overflow an int, so the number has to be limited to the
  // text's units before it is used in a sum.
  EXPECT_EQ(u8(hit->getText(INT_MAX, -1)), u8(many));
  EXPECT_EQ(u8(hit->getText(INT_MAX, 20)), u8(hit->getText(1000000, 20)));
  EXPECT_EQ(testing::xmlProblem(many), "");
}

// The counts of omitted characters include markup. For comment, the 29 in front are the 3 of the
// paragraph's start tag and 26 of text, and the 21 behind are 16 of text, the end tag's 4 and a
// line end. For Absatz, the limit of ten falls exactly before deutscher and its blank, leaving the
// tag and the word Ein with its blank, 7 characters, as omitted.
TEST_F(HitContextTest, AUnitAloneIsItsSourceUpToTheNextUnit) {
  EXPECT_EQ(u8(firstIn(u"<phrase>plain</phrase>", "tricky.xml")),
            u8(kRoot + u"><p><hns:hit-start/>Plain<hns:hit-end/> words first, then a <!-- quiet comment --> comment "
                       u"and <?render bold?> an instruction.</p>\n</hns:nuvra-hit>"));
  // The last unit of a text runs to the text's end, its open elements
  // re-opened in front.
  EXPECT_EQ(u8(firstIn(u"<phrase>english</phrase>", "tricky.xml")),
            u8(kRoot + u"><text hns:added=\"start\"><body hns:added=\"start\"><div hns:added=\"start\">"
                       u"<p>Back in <hns:hit-start/>English<hns:hit-end/> at the end.</p>\n</div>\n</body>\n</text>\n"
                       u"</hns:nuvra-hit>"));
  // Ten characters each side: the comment and the instruction that the
  // limits fall in are kept whole, the start and end tags cut away.
  EXPECT_EQ(u8(firstIn(u"<phrase>comment</phrase>", "tricky.xml", 0, 10)),
            u8(kRoot + u"><hns:omitted-characters n=\"29\"/><!-- quiet comment --> <hns:hit-start/>comment"
                       u"<hns:hit-end/> and <?render bold?><hns:omitted-characters n=\"21\"/></hns:nuvra-hit>"));
  // Cut inside text: the cut falls exactly ten characters away.
  EXPECT_EQ(u8(firstIn(u"<phrase>absatz</phrase>", "tricky.xml", 0, 10)),
            u8(kRoot + u" xml:lang=\"de\"><div hns:added=\"start\"><p hns:added=\"start\"><hns:omitted-characters "
                       u"n=\"7\"/>deutscher <hns:hit-start/>Absatz<hns:hit-end/>.</p>\n</div><hns:omitted-characters "
                       u"n=\"28\"/></hns:nuvra-hit>"));
}

// Each query picks a word next to the construct in question, so that the construct lies in the
// context of the first hit. The checks look for a part of the fragment and leave the rest open.
TEST_F(HitContextTest, MarkupIsRendered) {
  const std::u16string dash = firstIn(u"<phrase>dash</phrase>", "tricky.xml");
  EXPECT_NE(dash.find(u"<hns:entity original-name=\"mdash\">\u2014</hns:entity> <hns:hit-start/>dash"),
            std::u16string::npos) << u8(dash);
  // The entity ship stands for a whole word, Marrow. The fragment shows its first character and
  // keeps the name, so the reference can still be told from the text.
  EXPECT_NE(dash.find(u"<hns:entity original-name=\"ship\">M</hns:entity>"), std::u16string::npos) << u8(dash);
  const std::u16string numbers = firstIn(u"<phrase>numbers</phrase>", "tricky.xml");
  // The decimal and the hexadecimal reference become plain letters, and the emoji written as a
  // reference comes out the same as the one written as bytes.
  EXPECT_NE(numbers.find(u"ABC and emoji \U0001F600 \U0001F600 stay, letters \u00e9t\u00e9 too"), std::u16string::npos)
      << u8(numbers);
  const std::u16string see = firstIn(u"<phrase>see</phrase>", "tricky.xml");
  // Inside attribute values a numeric reference is resolved too, so the target becomes n1, while a
  // quote and a less-than sign stay escaped because the value could not hold them otherwise.
  EXPECT_NE(see.find(u"<ref target=\"n1\" rend=\"x&quot;y\">"), std::u16string::npos) << u8(see);
  EXPECT_NE(see.find(u"<note n=\"n1\" type=\"a&lt;b\">"), std::u16string::npos) << u8(see);
  // The prefix bound on the text's root is declared on the fragment's.
  EXPECT_NE(see.find(u" xmlns:x=\"http://example.org/x\">"), std::u16string::npos) << u8(see);
  const std::u16string raw = firstIn(u"<phrase>sits</phrase>", "tricky.xml");
  // The section keeps its form: the angle brackets and the ampersand in it are not escaped, as
  // they would then be read as written.
  EXPECT_NE(raw.find(u"<![CDATA[raw <section> & more]]>"), std::u16string::npos) << u8(raw);
  // Other encodings.
  EXPECT_NE(firstIn(u"<phrase>fen\u00eatre</phrase>", "latin1.xml").find(u"Caf\u00e9 cr\u00e8me \u00e0 la "
                                                                         u"<hns:hit-start/>fen\u00eatre"),
            std::u16string::npos);
  const std::u16string greek = firstIn(u"<phrase>clef</phrase>", "utf16.xml");
  EXPECT_NE(greek.find(u"<l>\u0398\u03ac\u03bb\u03b1\u03c3\u03c3\u03b1 and \U0001D11E <hns:hit-start/>clef"),
            std::u16string::npos) << u8(greek);
}

TEST_F(HitContextTest, TheLanguageIsTheOneInForceWhereTheContextBegins) {
  // A division in German: its paragraphs' contexts are German.
  EXPECT_TRUE(firstIn(u"<phrase>deutscher</phrase>", "tricky.xml").starts_with(kRoot + u" xml:lang=\"de\">"));
  // After it ("-", the language element left) and before it: none.
  EXPECT_TRUE(firstIn(u"<phrase>english</phrase>", "tricky.xml").starts_with(kRoot + u">"));
  EXPECT_TRUE(firstIn(u"<phrase>plain</phrase>", "tricky.xml").starts_with(kRoot + u">"));
  // The sample letter is English throughout (its root says so), its
  // French quotation carries its own xml:lang.
  const std::u16string french = firstIn(u"<phrase>emprunte</phrase>", "letter.xml");
  EXPECT_TRUE(french.starts_with(kRoot + u" xml:lang=\"en\">")) << u8(french);
  // A language set inside the context stays on its own element and does not change the one stated
  // on the fragment's root.
  EXPECT_NE(french.find(u"<q xml:lang=\"fr\">"), std::u16string::npos) << u8(french);
}

TEST_F(HitContextTest, AHitKnowsItsTextUnitAndEntity) {
  std::unique_ptr<CNuvroISolution> sol = solve(u"<phrase>deutscher</phrase>");
  ASSERT_TRUE(sol);
  ASSERT_EQ(sol->getCount(), 1);
  std::unique_ptr<CNuvroIHit> hit(sol->getHit(0));
  // An index behind the last hit or below zero gives null and raises no error.
  EXPECT_EQ(sol->getHit(1), nullptr);
  EXPECT_EQ(sol->getHit(-1), nullptr);
  // The end cursor is exclusive, so a hit of one word spans exactly one position.
  EXPECT_EQ(hit->getCursorEnd(), hit->getCursorStart() + 1);
  EXPECT_EQ(u8(hit->getUnit()), "8.5");  // the label of the paragraph: division 8, the text's sixth
  std::unique_ptr<CNuvroICorpusText> text(hit->getCorpusText());
  ASSERT_TRUE(text);
  EXPECT_EQ(u8(text->getTitle()), "tricky");
  // The header is text 0 and the bibliography text 1; tricky.xml is the seventh file listed and so
  // text 8.
  EXPECT_EQ(text->getIndex(), 8);
  std::unique_ptr<CNuvroITextEntity> entity(hit->getTextEntity());
  EXPECT_EQ(u8(entity->getURL()), "tricky.xml");
  std::unique_ptr<CNuvroITextEntity> textEntity(text->getTextEntity());
  // The hit and its text name the same entity here. They can differ: the postscript hits further
  // down lie in an entity that the letter includes.
  EXPECT_EQ(u8(textEntity->getURL()), "tricky.xml");
  // The usage of the hit's token: the word, its search key and key values.
  std::unique_ptr<NUVRO_NAMESPACE::CNuvroIExtendedForm> usage((*server_)->getUsage(hit->getCursorStart()));
  ASSERT_TRUE(usage);
  EXPECT_EQ(usage->getType(), NUVRO_NAMESPACE::CNuvroIExtendedForm::CONTENT);
  EXPECT_EQ(u8(usage->getNorm()), "deutscher");
  EXPECT_EQ(u8(usage->getText()), "deutscher");
  // The word stands outside any word element, so it has the key's default value. A key that does
  // not exist gives an empty string below.
  EXPECT_EQ(u8(usage->getAdditionalKey(u"pos")), "X");
  EXPECT_EQ(u8(usage->getAdditionalKey(u"nosuch")), "");
  EXPECT_EQ((*server_)->getUsage(0x7FFFFFFF), nullptr);
  // A hit inside the included entity of the sample letter.
  std::unique_ptr<CNuvroISolution> ps = solve(u"<phrase>brass</phrase>");
  ASSERT_TRUE(ps);
  // The word may occur in other files as well. The flag makes the test fail if none of the hits
  // lies in the included entity, as the loop would then have checked nothing.
  bool inEntity = false;
  for (int i = 0; i < ps->getCount(); ++i) {
    std::unique_ptr<CNuvroIHit> h(ps->getHit(i));
    std::unique_ptr<CNuvroITextEntity> e(h->getTextEntity());
    if (u8(e->getURL()) != "postscript.ent") continue;
    inEntity = true;
    // A larger number of units leads the context out of the included entity, where the fragment
    // still has to be well-formed.
    for (int units : {0, 1, 4}) {
      const std::u16string f = h->getText(units, -1);
      EXPECT_EQ(testing::xmlProblem(f), "") << u8(f);
    }
  }
  EXPECT_TRUE(inEntity);
}

// Hit records come from files anyone can write: forged ones, and texts
// changed since indexing, give code 10, never a read outside a file.
TEST_F(HitContextTest, UntrustedRecordsAndChangedTextsGiveCodeTen) {
  CNuvroServer& s = **server_;
  std::unique_ptr<CNuvroISolution> sol = solve(u"<phrase>deutscher</phrase>");
  ASSERT_TRUE(sol);
  // A record the server itself has written and that gives a context. Each case changes a single
  // field of it, so the error can be traced to that field.
  HitRecord good;
  ASSERT_TRUE(static_cast<CNuvroSolution*>(sol.get())->Record(0, good));
  struct Case {
    const char* why;
    std::function<void(HitRecord&)> forge;
    const char* message;
  };
  const Case cases[] = {
      {"an entity beyond the table", [](HitRecord& h) { h.entity = 9999; }, "Missing text"},
      {"a negative entity", [](HitRecord& h) { h.entity = -3; }, "Missing text"},
      {"a byte offset beyond its context", [](HitRecord& h) { h.byteOffset = 1 << 30; }, "Cannot deduce text"},
      {"a negative byte offset", [](HitRecord& h) { h.byteOffset = -5; }, "Missing text"},
      {"a negative length", [](HitRecord& h) { h.byteLength = -5; }, "Missing text"},
      {"a position beyond the corpus", [](HitRecord& h) { h.position = 0x7FFFFFF0; }, "Cannot deduce text"},
      {"a negative span", [](HitRecord& h) { h.span = -2; }, "Cannot deduce text"},
      {"another entity than its position's", [](HitRecord& h) { h.entity = 2; }, "Cannot deduce text"},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case, so that the change of one does not carry over to the next.
    HitRecord h = good;
    c.forge(h);
    unsigned char bytes[kHitRecordSize];
    encodeHitRecord(h, bytes);
    std::unique_ptr<CTempFile> file = s.tempStore().Create(kHitRecordSize);
    s.tempStore().Append(*file, bytes, kHitRecordSize, 1);
    // The record is encoded in the form the server stores, appended as one record, and the file is
    // finished before a handle names it.
    s.tempStore().Finish(*file);
    const std::u16string handle = platform::format(u"sol(%d)", file->number());
    std::unique_ptr<CNuvroISolution> forged(static_cast<CNuvroISolution*>(s.deserialize(handle.c_str())));
    std::unique_ptr<CNuvroIHit> hit(forged->getHit(0));
    // Making the hit succeeds even with a forged record; the error comes from getText, when the
    // record is used to find the context.
    ASSERT_TRUE(hit);
    std::string message;
    EXPECT_EQ(codeOf([&] { hit->getText(0, -1); }, &message), 10) << c.why;
    EXPECT_EQ(message, c.message) << c.why;
  }
  // The text cut short, then gone.
  ScratchDir copy;
  // The text is about to be cut and deleted, so the test works on its own copy of the corpus and
  // leaves the shared one as it is.
  fs::copy(corpus(), copy.path() / "corpus", fs::copy_options::recursive);
  Opened other(copy.path() / "corpus" / "corpus_parameters.xml");
  ASSERT_TRUE(other) << other.monitor().all8();
  std::unique_ptr<CNuvroISolution> again(other->solve(cql(u"<phrase>deutscher</phrase>").c_str()));
  // The hit is fetched while the text is still whole. The change happens between finding the hit
  // and reading its context, as it would with a text edited after indexing.
  std::unique_ptr<CNuvroIHit> hit(again->getHit(0));
  const fs::path text = copy.path() / "corpus" / "texts" / "tricky.xml";
  fs::resize_file(text, fs::file_size(text) / 2);
  std::string message;
  EXPECT_EQ(codeOf([&] { hit->getText(0, -1); }, &message), 10);
  EXPECT_EQ(message, "Missing text");
  fs::remove(text);
  EXPECT_EQ(codeOf([&] { hit->getText(0, -1); }, &message), 10);
  EXPECT_EQ(message, "Missing text");
}

// Every hit of a query (up to the last in a given text) gives a
// well-formed fragment: hits in turn at 0 to 3 units, with and without a
// limit.
// The texts with hits are added to texts.
void expectEveryHitGivesItsContext(CNuvroServer& s, std::u16string_view body, std::multiset<int>* texts = nullptr,
                                   int lastText = INT32_MAX) {
  std::unique_ptr<CNuvroISolution> sol(s.solve(cql(body).c_str()));
  // A null solution counts as no hits and passes, which queries that are meant to match nothing
  // rely on. A caller that needs hits has to check the collected text numbers.
  for (int i = 0; sol && i < sol->getCount(); ++i) {
    std::unique_ptr<CNuvroIHit> hit(sol->getHit(i));
    ASSERT_TRUE(hit);
    const int text = static_cast<CNuvroHit*>(hit.get())->Text();
    // Leaving the loop here takes it that hits come in the order of their texts; nothing behind
    // the first hit beyond the limit is looked at.
    if (text > lastText) break;
    // Inserted once for each hit, so the count of a text number is the number of hits in that
    // text.
    if (texts != nullptr) texts->insert(text);
    // The combinations repeat every eight hits: hits 0 to 3 use 0 to 3 units without a limit, hits
    // 4 to 7 the same units with a limit of 40 characters.
    const int units = i % 4, chars = i / 4 % 2 == 0 ? -1 : 40;
    std::u16string f;
    std::string message;
    const int code = codeOf([&] { f = hit->getText(units, chars); }, &message);
    // codeOf gives -1 when the call raised no error. It is compared first, since f stays empty
    // when getText fails.
    ASSERT_EQ(code, -1) << u8(body) << " hit " << i << " getText(" << units << ", " << chars << "): " << message;
    ASSERT_EQ(testing::xmlProblem(f), "") << u8(body) << " hit " << i << "\n" << u8(f);
  }
}

// A word that runs on past tags stands after them in the index; when a
// scope (here a paragraph) begins among those tags, the word begins in the
// scope before. A text ends with the words the next one begins with.
TEST(HitContextEdgesTest, AWordRunningIntoTheNextScopeAndPhrasesAtTextEnds) {
  ScratchDir dir;
  const fs::path corpus = dir.path() / "corpus";
  ASSERT_NO_FATAL_FAILURE(indexDemoCopy(corpus,
                                        {{"runon.xml",
                                          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                          "<text class=\"fiction c21\"><body><div type=\"chapter\" n=\"1\">\n"
                                          "<p>First words zig</p><p>zag runs on.</p>\n"
                                          "<p>Then the end of it</p>\n"
                                          "</div></body></text>\n"},
                                         {"next.xml",
                                          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                          "<text class=\"fiction c21\"><body><div type=\"chapter\" n=\"1\">\n"
                                          "<p>Of the next text.</p>\n"
                                          "</div></body></text>\n"}},
                                        {u"runon.xml", u"next.xml"}));
  Opened s(corpus / "corpus_parameters.xml");
  ASSERT_TRUE(s) << s.monitor().all8();
  std::unique_ptr<CNuvroISolution> word(s->solve(cql(u"<phrase>zigzag</phrase>").c_str()));
  ASSERT_TRUE(word);
  // The halves zig and zag stand in two paragraphs and are indexed as the single word zigzag.
  ASSERT_EQ(word->getCount(), 1);
  std::unique_ptr<CNuvroIHit> hit(word->getHit(0));
  // Gives the fragment, or the error message in its place, so that a failed comparison shows what
  // went wrong.
  auto text = [&](int units, int chars) {
    std::u16string f;
    std::string message;
    return codeOf([&] { f = hit->getText(units, chars); }, &message) < 0 ? u8(f) : message;
  };
  // With 0 units the context is still two paragraphs: it starts in the one where the word begins
  // and runs to the end of the one where it ends.
  EXPECT_EQ(text(0, -1),
            u8(kRoot + u"><p>First words <hns:hit-start/>zig</p><p>zag<hns:hit-end/> runs on.</p>\n"
                       u"</hns:nuvra-hit>"));
  // Three characters each side. In front, the start tag's 3 characters and the 9 of First wor make
  // the 12 omitted; behind, the rest of the sentence, the end tag and the line end make 11. The
  // first paragraph is re-opened and the second one closed, as the cuts fall inside them.
  EXPECT_EQ(text(0, 3),
            u8(kRoot + u"><p hns:added=\"start\"><hns:omitted-characters n=\"12\"/>ds <hns:hit-start/>zig</p>"
                       u"<p hns:added=\"end\">zag<hns:hit-end/> ru<hns:omitted-characters n=\"11\"/></p>"
                       u"</hns:nuvra-hit>"));
  // The phrases it of and of it of the would need words from both texts. The helper accepts a
  // query without hits, so what is checked is that none of these fails or gives a broken fragment.
  for (std::u16string_view body : {u"<pattern>.*</pattern>", u"<element name=\"p\"/>", u"<phrase>it of</phrase>",
                                   u"<phrase>of it of the</phrase>", u"<phrase>zigzag runs</phrase>"})
    expectEveryHitGivesItsContext(*s, body);
}

// An element that nests: a word after an inner instance has closed is
// still inside the outer one, and inside and outside split the hits.
TEST(ElementScopeTest, AMatchAfterANestedInstanceIsInsideTheOuterOne) {
  ScratchDir dir;
  const fs::path corpus = dir.path() / "corpus";
  // A second text, so that the count of open instances starts again in it.
  ASSERT_NO_FATAL_FAILURE(indexDemoCopy(corpus,
                                        {{"nest.xml",
                                          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                          "<text class=\"fiction c21\"><body><div type=\"chapter\" n=\"1\">\n"
                                          "<p>quux <q>quux <q>blip</q> quux</q> quux <q>blip</q> quux</p>\n"
                                          "</div></body></text>\n"},
                                         {"nest2.xml",
                                          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                          "<text class=\"fiction c21\"><body><div type=\"chapter\" n=\"1\">\n"
                                          "<p><q>blip</q> quux <q>quux <q>blip</q> quux</q></p>\n"
                                          "</div></body></text>\n"}},
                                        {u"nest.xml", u"nest2.xml"}));
  Opened s(corpus / "corpus_parameters.xml");
  ASSERT_TRUE(s) << s.monitor().all8();
  auto count = [&](std::u16string_view body) {
    std::unique_ptr<CNuvroISolution> sol(s->solve(cql(body).c_str()));
    // A query that finds nothing gives null, which counts as 0 hits.
    return sol ? sol->getCount() : 0;
  };
  // Each expected number is written as the hits in the first text plus those in the second. Inside
  // the outer q, quux stands twice in either text; outside it, three times in the first and once
  // in the second. The phrase blip quux counts only where both words share an instance, so a blip
  // whose q closes before a quux outside is no hit.
  const struct {
    std::u16string_view body;
    int hits;
  } cases[] = {
      {u"<scope><phrase>quux</phrase><element name=\"q\"/></scope>", 2 + 2},
      {u"<scope><phrase>quux</phrase><element name=\"q\" end=\"yes\"/></scope>", 3 + 1},
      {u"<scope><phrase>blip</phrase><element name=\"q\"/></scope>", 2 + 2},
      {u"<scope><phrase>blip quux</phrase><element name=\"q\"/></scope>", 1 + 1},
      {u"<scope><phrase>quux blip</phrase><element name=\"q\"/></scope>", 1 + 1},
  };
  for (const auto& c : cases) EXPECT_EQ(count(c.body), c.hits) << u8(c.body);
}

// ---------------------------------------------------------------- grammar

class GrammarTest : public HitContextTest {};

// Gives the first element of that name, or null. The object belongs to the grammar and must not be
// deleted; the same goes for the attributes found below.
const IGrammar::Element* elementNamed(const IGrammar& g, std::u16string_view name) {
  for (int i = 0; i < g.getElementCount(); ++i)
    if (platform::view(g.getElement(i)->getName()) == name) return g.getElement(i);
  return nullptr;
}

const IGrammar::Attribute* attributeNamed(const IGrammar::Element& e, std::u16string_view name) {
  for (int i = 0; i < e.getAttributeCount(); ++i)
    if (platform::view(e.getAttribute(i)->getName()) == name) return e.getAttribute(i);
  return nullptr;
}

TEST_F(GrammarTest, CollectionsOfTheSampleCorpus) {
  const IGrammar& g = *(*server_)->getGrammar();
  // Fatal, as the following lines use both keys. The first is the part of speech, the second the
  // lemma scheme, which is listed as a key as well.
  ASSERT_EQ(g.getAddkeyCount(), 2);
  const IGrammar::Addkey* pos = g.getAddkey(0);
  EXPECT_EQ(u8(pos->getName()), "pos");
  EXPECT_EQ(u8(pos->getGloss()), "X");  // the key's default value
  EXPECT_FALSE(pos->isLemmaScheme());
  EXPECT_EQ(u8(pos->getAttribute()), "pos");
  ASSERT_NE(pos->getCodebook(), nullptr);
  EXPECT_EQ(u8(pos->getCodebook()->lookup(u"NOUN")), "Noun");
  // An unknown code gives an empty string and not null. The pointer is checked first, since the
  // comparison below has to read it.
  ASSERT_NE(pos->getCodebook()->lookup(u"ZZZ"), nullptr);
  EXPECT_EQ(u8(pos->getCodebook()->lookup(u"ZZZ")), "");
  EXPECT_TRUE(g.getAddkey(1)->isLemmaScheme());
  EXPECT_EQ(g.getAddkey(2), nullptr);
  EXPECT_EQ(g.getAddkey(-1), nullptr);

  ASSERT_EQ(g.getLemmaSchemeCount(), 1);
  EXPECT_EQ(u8(g.getLemmaScheme(0)->getName()), "lemma");
  EXPECT_EQ(u8(g.getLemmaScheme(0)->getGloss()), "Headword and part of speech");
  ASSERT_EQ(g.getLemmaScheme(0)->getFacetCount(), 2);
  EXPECT_EQ(u8(g.getLemmaScheme(0)->getFacet(0)), "lemma");
  EXPECT_EQ(u8(g.getLemmaScheme(0)->getFacet(1)), "pos");
  EXPECT_EQ(g.getLemmaScheme(0)->getFacet(2), nullptr);

  const IGrammar::Element* div = elementNamed(g, u"div");
  ASSERT_TRUE(div);
  EXPECT_EQ(u8(div->getGloss()), "Division");
  EXPECT_EQ(u8(div->getNamespace()->getUrl()), "");
  const IGrammar::Attribute* type = attributeNamed(*div, u"type");
  ASSERT_TRUE(type);
  EXPECT_EQ(u8(type->getOwnerElement()), "div");
  EXPECT_EQ(type->getIP(), IGrammar::Attribute::IP_CDATA);
  ASSERT_TRUE(type->getCodebook());
  EXPECT_EQ(u8(type->getCodebook()->lookup(u"chapter")), "Chapter");
  // getPair writes through its two pointers only for an index in range. These start values show
  // that index 99 leaves them alone, while index 0 replaces them.
  const char16_t* code = u"unchanged";
  const char16_t* gloss = u"unchanged";
  type->getCodebook()->getPair(99, &code, &gloss);
  EXPECT_EQ(u8(code), "unchanged");
  type->getCodebook()->getPair(0, &code, &gloss);
  EXPECT_EQ(u8(code), "chapter");
  // The same attribute, however reached, is one object: by name through
  // this grammar, and by index through the grammar asked for again.
  const IGrammar& again = *(*server_)->getGrammar();
  // The search by index is done on a second call of getGrammar, so that the comparison of pointers
  // below covers both ways to the same object.
  int divAt = -1, typeAt = -1;
  for (int i = 0; i < again.getElementCount(); ++i)
    if (u8(again.getElement(i)->getName()) == "div") divAt = i;
  ASSERT_GE(divAt, 0);
  for (int i = 0; i < again.getElement(divAt)->getAttributeCount(); ++i)
    if (u8(again.getElement(divAt)->getAttribute(i)->getName()) == "type") typeAt = i;
  ASSERT_GE(typeAt, 0);
  EXPECT_EQ(again.getElement(divAt), div);
  // Callers may compare grammar objects by address, as the pointers for one element or attribute
  // are the same at each access.
  EXPECT_EQ(again.getElement(divAt)->getAttribute(typeAt), type);
  const IGrammar::Attribute* target = attributeNamed(*elementNamed(g, u"ref"), u"target");
  // The attribute refers to an identifier on another element: its target is note, whose attribute
  // n is the matching ID below.
  EXPECT_EQ(target->getIP(), IGrammar::Attribute::IP_IDREF);
  EXPECT_EQ(u8(target->getTarget()), "note");
  EXPECT_EQ(attributeNamed(*elementNamed(g, u"note"), u"n")->getIP(), IGrammar::Attribute::IP_ID);
  const IGrammar::Element* text = elementNamed(g, u"text");
  std::vector<int> kinds;
  for (int i = 0; i < text->getAttributeCount(); ++i) kinds.push_back(text->getAttribute(i)->getIP());
  EXPECT_EQ(kinds, (std::vector<int>{1, 2, 2}));  // the taxonomy attribute, then one per taxonomy
  EXPECT_TRUE(elementNamed(g, u"author")->inBib());
  EXPECT_FALSE(div->inBib());

  ASSERT_EQ(g.getGlobalAttributeCount(), 2);
  // A global attribute belongs to no element; its owner is given as the string 0.
  EXPECT_EQ(u8(g.getGlobalAttribute(0)->getOwnerElement()), "0");
  EXPECT_EQ(u8(g.getGlobalAttribute(1)->getNamespace()->getUrl()), "http://www.w3.org/XML/1998/namespace");
  ASSERT_EQ(g.getLabelCount(), 3);
  EXPECT_EQ(u8(g.getLabel(1)->getElement()), "div");
  EXPECT_EQ(u8(g.getLabel(1)->getAttribute()), "n");
  ASSERT_EQ(g.getWTagCount(), 1);
  EXPECT_EQ(u8(g.getWTag(0)), "w");
  // A set, because the order of the namespaces is not part of what is tested. The last one,
  // example.org/x, comes in through tricky.xml and would be missing if added texts did not
  // contribute.
  std::set<std::string> uris;
  for (int i = 0; i < g.getNamespaceCount(); ++i) uris.insert(u8(g.getNamespace(i)->getUrl()));
  EXPECT_EQ(uris, (std::set<std::string>{"", "http://www.marrowfen.org/ns/1.0", "http://www.w3.org/XML/1998/namespace",
                                         "http://www.marrowfen.org/ns/1.0/bibliography", "http://example.org/x"}));
  EXPECT_EQ(g.getNamespace(g.getNamespaceCount()), nullptr);
  std::vector<std::string> pages;
  for (int i = 0; i < g.getCodePageCount(); ++i) pages.push_back(u8(g.getCodePage(i)));
  // The added texts can bring in further blocks, so just the first four are compared. There must
  // be at least four, or resize would fill up with empty names instead of cutting.
  ASSERT_GE(pages.size(), 4u);
  pages.resize(4);  // in block order: the sample corpus's blocks come first
  EXPECT_EQ(pages, (std::vector<std::string>{"Basic Latin", "Latin-1 Supplement", "Greek and Coptic", "Devanagari"}));
  EXPECT_EQ(g.getCodePage(g.getCodePageCount()), nullptr);
  EXPECT_EQ(g.getRegionCount(), 0);
  EXPECT_EQ(g.getRegion(0), nullptr);

  // Character entities: the chartable's codes, the five predefined ones.
  const CNuvroGrammar& grammar = (*server_)->grammar();
  std::map<std::string, int> entities;
  for (int i = 0; i < g.getCharacterEntityCount(); ++i) {
    const char16_t* name = nullptr;
    int value = -1;
    g.getCharacterEntity(i, &name, &value);
    entities[u8(name)] = value;
    // The listing by index and the lookup by name have to give the same code for each entity.
    EXPECT_EQ(grammar.EntityCode(name), value) << u8(name);
  }
  EXPECT_EQ(entities["sender"], 'T');
  EXPECT_EQ(entities["mdash"], 0x2014);
  const char16_t* name = u"kept";
  int value = 77;
  // An index out of range leaves both output variables as they were, as with the code book's
  // pairs.
  g.getCharacterEntity(999, &name, &value);
  EXPECT_EQ(u8(name), "kept");
  EXPECT_EQ(value, 77);
  EXPECT_EQ(grammar.EntityCode(u"amp"), 38);
  EXPECT_EQ(grammar.EntityCode(u"quot"), 34);
  // An unknown name gives 0 and raises no error, so 0 cannot be told from a code.
  EXPECT_EQ(grammar.EntityCode(u"nosuch"), 0);

  const std::string dsc = g.getDSC();
  EXPECT_EQ(dsc, readFile(corpus() / "index" / "dsc.txt"));
  // Needed beside the comparison: readFile() gives an empty string for a missing file, and two
  // empty strings would be equal.
  EXPECT_FALSE(dsc.empty());
}

// An identifier has to lead back to the object it came from. Elements, code books, partitions,
// schemes and keys are compared by address; an attribute is made anew at each lookup, so it is
// compared by its DOM element.
TEST_F(GrammarTest, ObjectsAreFoundAgainByTheirIdentifiers) {
  const CNuvroGrammar& g = (*server_)->grammar();
  const auto* div = static_cast<const CNuvroGrammar::Element*>(elementNamed(g, u"div"));
  EXPECT_EQ(g.ElementById(div->Identifier()), div);
  const auto* type = static_cast<const CNuvroGrammar::Attribute*>(div->getAttribute(0));
  // An attribute found again is a new object, with the owner asked for.
  const std::unique_ptr<CNuvroGrammar::Attribute> again = g.AttributeById(type->Identifier(), u"lg");
  EXPECT_EQ(again->DomElement(), type->DomElement());
  EXPECT_EQ(std::u16string_view(again->getOwnerElement()), u"lg");
  EXPECT_EQ(again->OwnerNamespace(), nullptr) << "lg does not declare it";
  EXPECT_NE(type->OwnerNamespace(), nullptr);
  const auto* book = static_cast<const CNuvroGrammar::Codebook*>(type->getCodebook());
  EXPECT_EQ(g.CodebookById(book->Identifier()), book);
  const auto* root = static_cast<const CNuvroGrammar::Partition*>(g.getRootPartition());
  EXPECT_EQ(g.PartitionById(root->Identifier()), root);
  const auto* genre = static_cast<const CNuvroGrammar::Partition*>(root->getDivision(0));
  EXPECT_EQ(g.PartitionById(genre->Identifier()), genre);
  const auto* scheme = static_cast<const CNuvroGrammar::LemmaScheme*>(g.getLemmaScheme(0));
  EXPECT_EQ(g.LemmaSchemeById(scheme->Identifier()), scheme);
  const auto* pos = static_cast<const CNuvroGrammar::Addkey*>(g.getAddkey(0));
  EXPECT_EQ(g.FindAddkey(pos->Identifier()), pos);
  EXPECT_EQ(g.FindAddkey(u""), nullptr);
  // Four identifiers that must fail: one that no node has, an attribute's where an element is
  // asked for, an element's where a partition is, and an empty one. An identifier of the wrong
  // kind is refused like an unknown one.
  for (const auto& f : std::vector<std::function<void()>>{
           [&] { g.ElementById(u"id7FFFFFFF"); }, [&] { g.ElementById(type->Identifier()); },
           [&] { g.PartitionById(div->Identifier()); }, [&] { g.CodebookById(u""); }}) {
    std::string message;
    EXPECT_EQ(codeOf(f, &message), 9);
    EXPECT_EQ(message, "No grammar element for node id");
  }
}

// The class of a text, a taxonomy attribute, is indexed only as the class
// each text matched in each taxonomy. Its MULTIDREFS items have their
// identifiers and list the codes with the texts that hold them, XPath
// gives the codes, the taxonomy form of a condition finds them, and the
// plain form is refused with a message that shows the taxonomy form.
TEST_F(GrammarTest, TaxonomyCodedAttributesAnswerThroughTheirTaxonomies) {
  // The test goes from the index as a whole to a single text and then to queries: the listed codes
  // with their frequencies, the count of a code within one chosen text, the condition that names
  // the taxonomy, and the refusal of the one that does not.
  CNuvroServer& s = **server_;
  const CNuvroGrammar& g = s.grammar();
  const IGrammar::Element* text = elementNamed(g, u"text");
  ASSERT_NE(text, nullptr);
  std::map<std::u16string, std::map<std::u16string, int>> codes;  // taxonomy: code: frequency
  for (int i = 0; i < text->getAttributeCount(); ++i) {
    const auto* a = static_cast<const CNuvroGrammar::Attribute*>(text->getAttribute(i));
    // The element text has one attribute object for the class as written and one more for each
    // taxonomy. Only the latter list codes.
    if (a->getIP() != IGrammar::Attribute::IP_MULTIDREFS) continue;
    EXPECT_FALSE(a->Identifier().empty());
    EXPECT_EQ(g.AttributeById(a->Identifier(), u"text")->DomElement(), a->DomElement());
    std::unique_ptr<NUVRO_NAMESPACE::CNuvroIAttributeValueList> values(s.getAttributeValueList(a));
    ASSERT_TRUE(values) << u8(a->Taxonomy());
    int previous = INT_MAX;
    for (int v = 0; v < values->getCount(); ++v) {
      std::unique_ptr<NUVRO_NAMESPACE::CNuvroIAttributeValue> value(values->getAttributeValue(v));
      codes[std::u16string(a->Taxonomy())][value->getValue()] = value->getFrequency();
      EXPECT_LE(value->getFrequency(), previous) << "most frequent first";
      previous = value->getFrequency();
      EXPECT_EQ(value->getFilteredFrequency(nullptr), value->getFrequency());
    }
    EXPECT_EQ(values->getAttributeValue(values->getCount()), nullptr);
  }
  // The texts' class attributes: "fiction c21", "letters c19", "essay c20",
  // "essay c21", "verse c20", "fiction", and those of the three texts of
  // this test, "fiction c21", "essay c20", "verse c21".
  const std::map<std::u16string, std::map<std::u16string, int>> want{
      {u"genre", {{u"essay", 3}, {u"fiction", 3}, {u"letters", 1}, {u"verse", 2}}},
      {u"period", {{u"c19", 1}, {u"c20", 3}, {u"c21", 4}}}};
  // The genre counts add up to the nine texts, the period counts to eight, because the text
  // classed just as fiction has no period code.
  EXPECT_EQ(codes, want);

  // In one text: XPath, a value's count in it (also rebuilt from its
  // handle), and the taxonomy form of a condition.
  std::unique_ptr<CNuvroICorpusTextList> list(s.getCorpusTextList());
  int essay = -1;
  // Stops at the first text with that class. The value can be null, as not every entry of the list
  // has such an attribute; the header is one of the entries.
  for (int t = 0; t < list->getCount() && essay < 0; ++t) {
    std::unique_ptr<CNuvroICorpusText> ct(list->getCorpusText(t));
    std::unique_ptr<NUVRO_NAMESPACE::CNuvroIXpathValue> v(ct->evalXpath(u"/text/@class"));
    if (v && u8(v->getText()) == "essay c20") essay = t;
  }
  ASSERT_GE(essay, 0) << "the essay's class by XPath";
  // One flag for each text, with a single one set, so the filter below selects exactly the text
  // found.
  std::vector<int> flags(static_cast<std::size_t>(list->getCount()), 0);
  flags[static_cast<std::size_t>(essay)] = 1;
  std::unique_ptr<CNuvroICorpusTextFilter> only(list->getCorpusTextFilter(list->getCount(), flags.data()));
  // Called on the spot: it gives the attribute object for the genre taxonomy, or null, which the
  // assertion behind it catches.
  const auto* genre = [&]() -> const CNuvroGrammar::Attribute* {
    for (int i = 0; i < text->getAttributeCount(); ++i) {
      const auto* a = static_cast<const CNuvroGrammar::Attribute*>(text->getAttribute(i));
      if (a->Taxonomy() == u"genre") return a;
    }
    return nullptr;
  }();
  ASSERT_NE(genre, nullptr);
  std::unique_ptr<NUVRO_NAMESPACE::CNuvroIAttributeValueList> values(s.getAttributeValueList(genre));
  for (int v = 0; v < values->getCount(); ++v) {
    std::unique_ptr<NUVRO_NAMESPACE::CNuvroIAttributeValue> value(values->getAttributeValue(v));
    // The chosen text has the class essay once and no other genre, so each other value must count
    // 0 in it.
    const int in = u8(value->getValue()) == "essay" ? 1 : 0;
    EXPECT_EQ(value->getFilteredFrequency(only.get()), in) << u8(value->getValue());
    const auto again = CNuvroAttributeValue::FromHandle(s, static_cast<CNuvroAttributeValue&>(*value).Handle());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->getFilteredFrequency(only.get()), in);
  }
  std::unique_ptr<CNuvroISolution> verse = solve(u"<element name=\"text\"><attribute name=\"class\" value=\"verse\">genre</attribute></element>");
  ASSERT_TRUE(verse);
  // In this form the code is the value and the taxonomy is the content of the attribute element.
  // The two hits are the two texts of the class verse.
  EXPECT_EQ(verse->getCount(), 2);

  // The plain form: refused, naming the taxonomy that holds the code.
  struct Refused {
    const char16_t* code;
    const char* taxonomy;
  };
  // The message offers the form that would work: verse is found in genre and c19 in period. For a
  // code that no taxonomy has, the example falls back on genre, the first of them.
  for (const Refused& r : {Refused{u"verse", "genre"}, Refused{u"c19", "period"}, Refused{u"nosuch", "genre"}}) {
    std::string message;
    EXPECT_EQ(codeOf([&] { solve(u"<element name=\"text\"><attribute name=\"class\">" + std::u16string(r.code) +
                                 u"</attribute></element>"); },
                     &message),
              2);
    EXPECT_EQ(message, "Attribute class of text holds classes of the taxonomies genre, period: ask for a class with "
                       "<attribute name=\"class\" value=\"" + u8(r.code) + "\">" + r.taxonomy + "</attribute>");
  }
  // An attribute indexed as it stands is not refused: a value it lacks finds nothing.
  EXPECT_FALSE(solve(u"<element name=\"div\"><attribute name=\"type\">nosuch</attribute></element>"));
}

TEST_F(GrammarTest, RegionsMissingDscAndProgramPathsWithBlanks) {
  // A grammar with a region over the second additional key; no dsc.txt;
  // the schemas in a directory whose name needs escaping in a URI.
  ScratchDir copy;
  fs::copy(corpus(), copy.path() / "corpus", fs::copy_options::recursive);
  const fs::path index = copy.path() / "corpus" / "index";
  // The grammar is edited as text. The empty regions element has to be found exactly as the
  // indexer writes it, or there is nothing to replace.
  std::string grammar = readFile(index / "nvgrammar.xml");
  const std::size_t at = grammar.find("<regions xmlns=\"\"/>");
  ASSERT_NE(at, std::string::npos);
  // 19 is the length of the empty element. It gives way to two regions: one with two values on key
  // 0002, and one on key 0009, which does not exist.
  grammar.replace(at, 19,
                  "<regions xmlns=\"\"><region xmlns=\"\" addkey=\"0002\" gloss=\"Marked\" id=\"idF0000001\" "
                  "name=\"marked\"><value xmlns=\"\" name=\"a\"/><value xmlns=\"\" name=\"b\"/></region>"
                  "<region xmlns=\"\" addkey=\"0009\" gloss=\"\" id=\"idF0000002\" name=\"stray\"/></regions>");
  // The edited grammar is written and dsc.txt removed before the server is opened on the copy, as
  // the server reads the grammar from this directory.
  testing::writeBytes(index / "nvgrammar.xml", grammar);
  fs::remove(index / "dsc.txt");
  // The name has a blank, a percent sign followed by digits, and a number sign. Unescaped in a
  // URI, %20 would turn into a blank and the number sign would end the path.
  const fs::path program = copy.path() / "program dir %20 #x";
  fs::create_directories(program);
  fs::copy(bin("nvgrammar.xsd"), program / "nvgrammar.xsd");
  fs::copy(bin("cql.xsd"), program / "cql.xsd");
  Opened other(copy.path() / "corpus" / "corpus_parameters.xml", program.string());
  ASSERT_TRUE(other) << other.monitor().all8();
  const IGrammar& g = *other->getGrammar();
  ASSERT_EQ(g.getRegionCount(), 2);
  const IGrammar::Region* r = g.getRegion(0);
  EXPECT_EQ(u8(r->getName()), "marked");
  EXPECT_EQ(u8(r->getGloss()), "Marked");
  ASSERT_EQ(r->getValueCount(), 2);
  EXPECT_EQ(u8(r->getValue(1)), "b");
  EXPECT_EQ(r->getValue(2), nullptr);
  // Key positions in the file count from 1, so 0002 is the key at index 1. It is the very object
  // that getAddkey gives.
  EXPECT_EQ(r->getAddkey(), g.getAddkey(1));
  EXPECT_EQ(g.getRegion(1)->getAddkey(), nullptr);  // position 9 names no key
  std::string message;
  // Here 0 is the code of an error; a call without an error would give -1.
  EXPECT_EQ(codeOf([&] { g.getDSC(); }, &message), 0);
  EXPECT_EQ(message, "No DSC file");
}

// ------------------------------------------------------------- partitions

// A generated corpus whose truth file says each text's classes and words.
class PartitionTest : public ::testing::Test {
 protected:
  // Generates and indexes the corpus once for the suite, with a fixed seed, and reads the truth
  // file into texts_. The tests compare the server's answers with these records and take no
  // expectation from the index itself.
  static void SetUpTestSuite() {
    root_ = new ScratchDir();
    const fs::path corpus = root_->path() / "corpus";
    const fs::path truth = root_->path() / "truth.txt";
    platform::ProcessResult gen = platform::runProcess({bin("mf_corpus_gen"), "--out", corpus.string(), "--seed", "5",
                                                        "--words", "30000", "--texts", "24", "--truth",
                                                        truth.string()});
    // A generator that did not start has no exit code worth reading, so that is checked first.
    ASSERT_TRUE(gen.started && gen.exitCode == 0) << gen.error;
    ASSERT_EQ(runIndexer(corpus), 0);
    // Per corpus text: its index text number, its class codes, its words.
    std::ifstream in(truth);
    std::string line;
    Truth* current = nullptr;
    while (std::getline(in, line)) {
      // A line T opens a text and gives its index number, a line S for the element text carries
      // its class codes to the end of the line, and each line W is one word. S and W lines before
      // the first T are skipped.
      if (line.rfind("T\t", 0) == 0) {
        texts_.push_back({});
        // push_back can move the vector's elements, so the pointer is taken anew after each one
        // and never kept across two texts.
        current = &texts_.back();
        current->index = std::stoi(line.substr(2));
      } else if (current != nullptr && line.rfind("S\ttext\t", 0) == 0) {
        const std::size_t c = line.find("class=");
        if (c != std::string::npos) current->classes = line.substr(c + 6);
      } else if (current != nullptr && line.rfind("W\t", 0) == 0) {
        ++current->words;
        current->written.push_back(line.substr(2));
      }
    }
  }
  static void TearDownTestSuite() { delete root_; }
  void SetUp() override {
    server_ = std::make_unique<Opened>(root_->path() / "corpus" / "corpus_parameters.xml");
    ASSERT_TRUE(*server_) << server_->monitor().all8();
  }

  // The top-level class of a text in the generator's two taxonomies.
  static int classIn(const std::string& codes, int taxonomy) {
    // The inner lists hold the codes that count as one top-level class: fiction and essay belong
    // to class 0 together with prose. The position in the list is the class number that classify()
    // is expected to give.
    static const std::vector<std::vector<std::vector<std::string>>> kClasses = {
        {{"prose", "fiction", "essay"}, {"verse"}, {"drama"}}, {{"c18"}, {"c19"}, {"c20"}, {"c21"}}};
    // For fiction c21 the genre gives 0 and the period 3. The first code that the taxonomy knows
    // decides; codes of the other taxonomy are passed over.
    std::istringstream words(codes);
    for (std::string code; words >> code;)
      for (std::size_t c = 0; c < kClasses[taxonomy].size(); ++c)
        for (const std::string& name : kClasses[taxonomy][c])
          if (name == code) return static_cast<int>(c);
    return static_cast<int>(kClasses[taxonomy].size());  // the unclassified class
  }

  struct Truth {
    int index = 0;
    std::string classes;
    int words = 0;
    std::vector<std::string> written;  // the words as written
  };
  static ScratchDir* root_;
  static std::vector<Truth> texts_;
  std::unique_ptr<Opened> server_;
};
ScratchDir* PartitionTest::root_ = nullptr;
std::vector<PartitionTest::Truth> PartitionTest::texts_;

TEST_F(PartitionTest, ClassesAndDivisionWordCountsAgreeWithTheTruth) {
  const IGrammar& g = *(*server_)->getGrammar();
  const IGrammar::Partition* root = g.getRootPartition();
  ASSERT_TRUE(root);
  EXPECT_EQ(u8(root->getName()), "");
  EXPECT_EQ(u8(root->getDescription()), "root");
  ASSERT_EQ(root->getCount(), 2);
  EXPECT_FALSE(root->hasClasses());
  // The root holds taxonomies, not texts, so it has no classes and no words of its own. The same
  // count of 0 is expected below of each taxonomy; only the classes have words.
  EXPECT_EQ(root->getWordCount(), 0);
  EXPECT_EQ(root->getDivision(0), root->getDivision(0));
  int index = -1;
  // From a child one gets back to the parent and to the child's own position in it.
  EXPECT_EQ(static_cast<const CNuvroGrammar::Partition*>(root->getDivision(1))->ParentAndIndex(index), root);
  EXPECT_EQ(index, 1);
  std::unique_ptr<CNuvroICorpusTextList> list((*server_)->getCorpusTextList());
  // The two extra entries are the header and the bibliography, which the truth file does not list
  // as texts.
  ASSERT_EQ(list->getCount(), static_cast<int>(texts_.size()) + 2);
  EXPECT_EQ(list->getCorpusText(list->getCount()), nullptr);
  int total = 0;
  for (const Truth& t : texts_) total += t.words;
  for (int taxonomy = 0; taxonomy < 2; ++taxonomy) {
    const IGrammar::Partition* p = root->getDivision(taxonomy);
    EXPECT_EQ(u8(p->getName()), taxonomy == 0 ? "genre" : "period");
    EXPECT_TRUE(p->hasClasses());
    EXPECT_EQ(p->getWordCount(), 0);
    const int classes = p->getCount();
    // The genre has three classes and the period four, and each has one more for texts that match
    // none of them. It is the last, which is also the number classIn() gives for such texts.
    ASSERT_EQ(classes, taxonomy == 0 ? 4 : 5);
    EXPECT_EQ(u8(p->getDivision(classes - 1)->getName()), "#unc");
    EXPECT_EQ(p->getDivision(classes - 1)->getIndex(), classes - 1);
    EXPECT_FALSE(p->getDivision(0)->hasClasses());
    std::vector<int> words(static_cast<std::size_t>(classes), 0);
    for (const Truth& t : texts_) {
      std::unique_ptr<CNuvroICorpusText> text(list->getCorpusText(t.index));
      ASSERT_EQ(text->classify(p), classIn(t.classes, taxonomy)) << "text " << t.index << " " << t.classes;
      EXPECT_EQ(text->getWordCount(), t.words) << "text " << t.index;
      words[static_cast<std::size_t>(classIn(t.classes, taxonomy))] += t.words;
    }
    int sum = 0;
    for (int c = 0; c < classes; ++c) {
      EXPECT_EQ(p->getDivision(c)->getWordCount(), words[static_cast<std::size_t>(c)]) << "class " << c;
      sum += p->getDivision(c)->getWordCount();
    }
    // With the unclassified texts included, the classes must account for each word exactly once. A
    // text counted twice or left out would break this sum.
    EXPECT_EQ(sum, total);
    // The header and the bibliography are in no class.
    std::unique_ptr<CNuvroICorpusText> header(list->getCorpusText(0));
    // The result -1 differs from the number of the unclassified class: that is for corpus texts
    // without a known code. Asking without a partition gives -1 as well.
    EXPECT_EQ(header->classify(p), -1);
    EXPECT_EQ(header->classify(nullptr), -1);
  }
}

TEST_F(PartitionTest, FiltersSelectTheTextsOfADivision) {
  CNuvroServer& s = **server_;
  const IGrammar::Partition* genre = s.getGrammar()->getRootPartition()->getDivision(0);
  std::unique_ptr<CNuvroICorpusTextList> list(s.getCorpusTextList());
  for (int division = 0; division < genre->getCount(); ++division) {
    std::unique_ptr<CNuvroICorpusTextFilter> filter(list->getCorpusTextFilter(genre, division));
    ASSERT_TRUE(filter);
    // The filter is tested twice, as made and as rebuilt from its handle, and both must select the
    // same texts.
    const std::u16string handle = filter->serialize();
    std::unique_ptr<CNuvroICorpusTextFilter> again(static_cast<CNuvroICorpusTextFilter*>(s.deserialize(handle.c_str())));
    for (int t = 0; t < list->getCount(); ++t) {
      std::unique_ptr<CNuvroICorpusText> text(list->getCorpusText(t));
      EXPECT_EQ(text->isSelected(filter.get()), text->classify(genre) == division) << "text " << t;
      EXPECT_EQ(text->isSelected(again.get()), text->classify(genre) == division) << "text " << t;
    }
    // A query in the division keeps exactly the hits in its texts.
    const std::u16string q = cql(u"<phrase>the</phrase>");
    std::unique_ptr<CNuvroISolution> all(s.solve(q.c_str()));
    // The reference is the whole solution with each hit's text classified one by one; the query
    // restricted to the division must keep exactly that many hits.
    std::unique_ptr<CNuvroISolution> in(s.solveInDivision(q.c_str(), genre->getDivision(division)));
    int expected = 0;
    for (int i = 0; i < all->getCount(); ++i) {
      std::unique_ptr<CNuvroIHit> hit(all->getHit(i));
      std::unique_ptr<CNuvroICorpusText> text(hit->getCorpusText());
      expected += text->classify(genre) == division;
    }
    // A division without hits gives null instead of an empty solution.
    EXPECT_EQ(in ? in->getCount() : 0, expected) << "division " << division;
  }
  // The five flags stand for texts 0 to 4, of which 2 and 4 are chosen. Texts beyond the flags
  // count as not chosen.
  const int flags[] = {0, 0, 1, 0, 1};
  std::unique_ptr<CNuvroICorpusTextFilter> chosen(list->getCorpusTextFilter(5, flags));
  std::unique_ptr<CNuvroICorpusText> t2(list->getCorpusText(2)), t3(list->getCorpusText(3)), t9(list->getCorpusText(9));
  EXPECT_TRUE(t2->isSelected(chosen.get()));
  EXPECT_FALSE(t3->isSelected(chosen.get()));
  EXPECT_FALSE(t9->isSelected(chosen.get()));  // beyond the flags given
  EXPECT_FALSE(t2->isSelected(nullptr));
  const int none[] = {0, 0, 0};
  std::string message;
  // A filter that would select nothing is refused when it is made, both with flags that are all 0
  // and with no flags at all.
  EXPECT_EQ(codeOf([&] { list->getCorpusTextFilter(3, none); }, &message), 6);
  EXPECT_EQ(message, "No texts selected");
  EXPECT_EQ(codeOf([&] { list->getCorpusTextFilter(0, none); }), 6);
  // A handle without a number names no filter.
  EXPECT_EQ(s.deserialize(u"ctf"), nullptr);
}

TEST_F(PartitionTest, FragmentsOfGeneratedTextsAreWellFormed) {
  CNuvroServer& s = **server_;
  std::unique_ptr<CNuvroISolution> sol(s.solve(cql(u"<or><phrase>the</phrase><phrase>and</phrase></or>").c_str()));
  ASSERT_TRUE(sol);
  ASSERT_GT(sol->getCount(), 1000);
  int checked = 0;
  // The step is 1 or 2, so the loop visits hits 0, 1, 3, 4, 6, 7 and leaves out each third one.
  // Each hit visited gives two fragments, so the limit of 3000 is reached after 1500 hits.
  for (int i = 0; i < sol->getCount() && checked < 3000; i += 1 + i % 3) {
    std::unique_ptr<CNuvroIHit> hit(sol->getHit(i));
    for (const auto& [units, chars] : {std::pair{1, 40}, {0, -1}}) {
      const std::u16string f = hit->getText(units, chars);
      ASSERT_EQ(testing::xmlProblem(f), "") << u8(f);
      ++checked;
    }
  }
}

// Every hit gives its context: the words of the header and the
// bibliography (the header's code book descriptions run on from one
// element into the next, and each element starts a scope there), phrases,
// and phrases at each end of every text and across the gap
// between two texts (which match nothing: a phrase lies in one text).
TEST_F(PartitionTest, EveryHitOfSeveralQueriesGivesItsContext) {
  CNuvroServer& s = **server_;
  std::multiset<int> texts;
  // The last text is 1, so the pattern that matches each word is tried on the header and the
  // bibliography alone and not on the whole corpus.
  expectEveryHitGivesItsContext(s, u"<pattern>.*</pattern>", &texts, 1);
  EXPECT_GT(texts.count(0), 100u);
  EXPECT_GT(texts.count(1), 20u);
  for (std::u16string_view body : {u"<phrase>in the</phrase>", u"<phrase>the _ of</phrase>"})
    expectEveryHitGivesItsContext(s, body);
  // Each text's first two words, its last two, and its last word with the
  // next text's first: one query of each kind.
  std::u16string first = u"<or>", last = u"<or>", across = u"<or>";
  auto phrase = [](const std::string& a, const std::string& b) {
    // The words are put into the query as the truth file has them, without escaping.
    return u"<phrase>" + platform::utf8ToUtf16(a + " " + b) + u"</phrase>";
  };
  for (std::size_t k = 0; k < texts_.size(); ++k) {
    const std::vector<std::string>& w = texts_[k].written;
    // Fatal, because the last phrase takes the word before the last one and a shorter text has
    // none.
    ASSERT_GE(w.size(), 2u);
    first += phrase(w[0], w[1]);
    last += phrase(w[w.size() - 2], w.back());
    // The last text has no successor, so there is one phrase fewer here than in the other two
    // queries.
    if (k + 1 < texts_.size()) across += phrase(w.back(), texts_[k + 1].written.front());
  }
  for (std::u16string* q : {&first, &last, &across}) *q += u"</or>";
  std::multiset<int> firstTexts, lastTexts;
  expectEveryHitGivesItsContext(s, first, &firstTexts);
  expectEveryHitGivesItsContext(s, last, &lastTexts);
  expectEveryHitGivesItsContext(s, across);
  for (const Truth& t : texts_) {
    // Each text's own first and last two words are among the alternatives, so each must have at
    // least one hit from either query. The query across texts has no such check.
    EXPECT_GT(firstTexts.count(t.index), 0u) << "text " << t.index;
    EXPECT_GT(lastTexts.count(t.index), 0u) << "text " << t.index;
  }
}

}  // namespace
}  // namespace server
