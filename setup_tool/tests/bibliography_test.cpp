// setup_tool/tests/bibliography_test.cpp
//
// The bibliography build on copies of the sample corpus: the file's bytes
// (no texts, a failing text, Esc, an entry that starts with U+FEFF, a file
// that cannot be made), the wizard's progress, the two default rule texts,
// and end to end: Make bibliography through the rules dialog, the file
// parsed by Xerces with one entry per listed text, then the real indexer.
#include "setup_tool/model/bibliography.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <xercesc/dom/DOM.hpp>

#include "corpus_model/dom_buffer_parser.h"
#include "corpus_model/host_services.h"
#include "corpus_model/xslt_transform.h"
#include "platform/file.h"
#include "platform/locale.h"
#include "platform/path.h"
#include "platform/system.h"
#include "platform/text.h"
#include "platform/xml.h"
#include "setup_tool/model/project.h"
#include "setup_tool/tests/support/test_ui.h"

namespace kettrel {
namespace {

namespace fs = std::filesystem;
using corpus_model::CTarvParameters;

// Path of a program in the build tree. The macro is made a std::string first so that the pieces
// can be joined with +.
std::string Bin(const char* program) { return std::string(MF_BINARY_DIR) + "/bin/" + program; }

// Writes each UTF-16 unit low byte first, whatever the byte order of the machine, so that a test
// can compare a file byte for byte: U+00DA becomes DA 00. It adds no byte-order mark; the tests
// put FF FE in front themselves, once per file.
std::string Le(std::u16string_view text) {
  std::string out;
  for (char16_t c : text) {
    out.push_back(static_cast<char>(c & 0xFF));
    out.push_back(static_cast<char>(c >> 8));
  }
  return out;
}

// What a build writes before the first entry. The lines end in LF alone, and since the tests
// compare bytes, a CR would fail them.
const std::u16string kStart =
    u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n"
    u"<nuvra:bibfile xmlns:nuvra=\"http://www.marrowfen.org/ns/1.0/bibliography\">\n";
const std::u16string kEnd = u"</nuvra:bibfile>\n";
// An entry's start tag: the processor declares the prefix on each.
const std::u16string kEntry = u"<nuvra:bibliography xmlns:nuvra=\"http://www.marrowfen.org/ns/1.0/bibliography\">";

// A host whose Esc comes at a chosen poll, and that keeps the status texts.
class BuildHost : public corpus_model::RecordingHostServices {
 public:
  int escAtPoll = 0;  // 1: the first poll sees Esc; 0: never
  int polls = 0;
  std::vector<std::u16string> statusTexts;
  // False means Esc was pressed. The count goes up before the comparison, so the first poll is
  // number 1 and an escAtPoll of 0 is never met. The count runs on from one build to the next.
  bool pollInterrupt() override { return ++polls != escAtPoll; }
  void setStatusText(std::u16string_view text) override { statusTexts.emplace_back(text); }
  // Plays the user in the rules dialog: it may change the values, and true accepts them. While it
  // is unset the answer is false.
  std::function<bool(corpus_model::BibliographyRulesDialogValues&)> onBibliographyRules;
  bool editBibliographyRules(corpus_model::BibliographyRulesDialogValues& v) override {
    return onBibliographyRules ? onBibliographyRules(v) : false;
  }
};

// Keeps the progress reports in the order they come, so that a test can compare the whole sequence
// at once through the defaulted operator==. The text is copied because the view passed in need not
// outlive the call.
class RecordingSink : public BibliographyProgress {
 public:
  struct Call {
    std::u16string text;
    std::int32_t position, total;
    bool operator==(const Call&) const = default;
  };
  std::vector<Call> calls;
  void ReportBibliographyProgress(std::u16string_view text, std::int32_t position, std::int32_t total) override {
    calls.push_back({std::u16string(text), position, total});
  }
};

// Gives each test its own copy of the sample corpus, opened as a project, so that a build can
// overwrite bib.xml and etc/bib.xsl without touching the source tree.
class BibliographyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::pinDefaultLocale();
    ASSERT_TRUE(platform::makeTempDirectory(platform::systemTempDirectory(), "kettrel-bib-", dir_).isOk());
    fs::copy(fs::path(MF_SOURCE_DIR) / "samples" / "demo", dir_ / "demo", fs::copy_options::recursive);
    // The settings live in the temporary folder too, which keeps the tests apart from the settings
    // of the user who runs them.
    project_ = std::make_unique<Project>(host_, ui_, gui::SettingsLocation::InDirectory(dir_ / "settings"));
    project_->Start();
    ASSERT_TRUE(project_->OpenProject(platform::pathText(dir_ / "demo" / "corpus_parameters.xml")));
  }
  void TearDown() override {
    // The project is destroyed while its folder still exists; only then are the files removed.
    project_.reset();
    std::error_code ec;
    // The overload with an error code does not throw, so a file that cannot be removed does not
    // fail the test.
    fs::remove_all(dir_, ec);
  }
  fs::path Demo(const std::string& relative) const { return dir_ / "demo" / relative; }
  void Put(const std::string& relative, std::string_view bytes) const {
    fs::create_directories(Demo(relative).parent_path());
    // An ASSERT in a helper leaves only the helper. The test goes on after a failed Put, though it
    // is marked as failed.
    ASSERT_TRUE(platform::replaceFileContents(Demo(relative), bytes).isOk());
  }
  std::string Get(const std::string& relative) const {
    std::string bytes;
    EXPECT_TRUE(platform::readWholeFile(Demo(relative), bytes).isOk()) << relative;
    return bytes;
  }
  // bib.xsl as the header writes it, from these rules.
  void SetRules(const std::u16string& rules) {
    project_->header().bibliographyRules = rules;
    // The build takes its rules from the file, so setting them in the header is not enough; they
    // have to be written as well.
    ASSERT_TRUE(project_->header().WriteBibXsl());
  }
  // The file list holds exactly these texts (names under texts/).
  void ListTexts(const std::vector<std::pair<std::string, std::string>>& texts) {
    corpus_model::CTarvFileList& list = project_->fileList();
    // Only the list is emptied. The sample's own texts stay on disk but are no longer listed, so
    // they add nothing to the bibliography.
    list.RemoveAllTexts();
    for (const auto& [name, bytes] : texts) {
      Put("texts/" + name, bytes);
      list.AddText(platform::utf8ToUtf16(name), u"");
    }
  }
  BibliographyResult Build(BibliographyProgress* sink = nullptr) {
    // Clears the log so that messagesIn shows this build alone. The status texts and the poll
    // count are not reset.
    host_.logLines.clear();
    return project_->BuildBibliographyWithProgress(sink);
  }

  fs::path dir_;
  BuildHost host_;
  TestUi ui_;
  // Declared last and so destroyed first, before the host and the UI object it was given.
  std::unique_ptr<Project> project_;
};

// Rules that match a doc element and copy its first title, which is why the expected entries below
// hold a title element and nothing of the paragraph.
const std::u16string kTitleRules = MakeDefaultBibliographyRules(u"doc", u"title");

// An empty list is not an error: the file is still written, the start and the end are both logged,
// and the status line ends at Ready.
TEST_F(BibliographyTest, NoTextsGiveTheFrameAlone) {
  SetRules(kTitleRules);
  ListTexts({});
  const BibliographyResult r = Build();
  EXPECT_TRUE(r.written);
  EXPECT_EQ(Get("bib.xml"), "\xFF\xFE" + Le(kStart + kEnd)) << "one LF after the declaration, none CR";
  EXPECT_EQ(host_.messagesIn(u"bib"),
            (std::vector<std::u16string>{u"Launched bibliography build", u"Built bibliography"}));
  EXPECT_EQ(host_.statusTexts.back(), u"Ready");
}

// sub/b.xml lacks its closing doc tag and cannot be parsed. The build goes on to c.xml, so three
// texts give two entries and one error.
TEST_F(BibliographyTest, AFailingTextAddsNothingAndIsCounted) {
  SetRules(kTitleRules);
  ListTexts({{"a.xml", "<doc><title>Alpha &amp; Omega</title><p>x</p></doc>"},
             {"sub/b.xml", "<doc><title>Beta</title>"},
             {"c.xml", "<doc><title>\xC3\x9Ar</title></doc>"}});
  const BibliographyResult r = Build();
  EXPECT_EQ(r.entries, 2);
  EXPECT_EQ(r.errors, 1);
  // The ampersand is escaped again on output, and the two UTF-8 bytes C3 9A come out as the single
  // unit U+00DA. Nothing of the failing text is left between the two entries.
  EXPECT_EQ(Get("bib.xml"),
            "\xFF\xFE" + Le(kStart +
                            kEntry + u"<title>Alpha &amp; Omega</title></nuvra:bibliography>" + kEntry +
                            u"<title>\u00DAr</title></nuvra:bibliography>" +
                            kEnd));
  const std::vector<std::u16string> bib = host_.messagesIn(u"bib");
  ASSERT_EQ(bib.size(), 3u);
  // rfind with position 0 tests for a prefix. The rest of the line is the reason for the failure,
  // whose wording is left open.
  EXPECT_EQ(bib[1].rfind(u"Error processing sub/b.xml: ", 0), 0u) << platform::utf16ToUtf8(bib[1]);
  // With errors the count takes the place of the closing line "Built bibliography".
  EXPECT_EQ(bib[2], u"1 errors in build");
  EXPECT_EQ(host_.statusTexts.front(), platform::pathText(Demo("texts/a.xml")));
}

TEST_F(BibliographyTest, EscAfterTheFirstTextGivesAShorterWholeFile) {
  SetRules(kTitleRules);
  ListTexts({{"a.xml", "<doc><title>A</title></doc>"}, {"b.xml", "<doc><title>B</title></doc>"}});
  host_.escAtPoll = 1;
  const BibliographyResult r = Build();
  // The poll comes after a text is done, so Esc at the first poll still leaves the entry of a.xml.
  // The end tag is written as well, which keeps the shortened file well-formed, and the log closes
  // as for a full build.
  EXPECT_TRUE(r.interrupted);
  EXPECT_EQ(Get("bib.xml"),
            "\xFF\xFE" + Le(kStart + kEntry + u"<title>A</title></nuvra:bibliography>" + kEnd));
  EXPECT_EQ(host_.messagesIn(u"bib").back(), u"Built bibliography");
}

TEST_F(BibliographyTest, ALeadingByteOrderMarkOfAnEntryIsDropped) {
  SetRules(u"<xsl:template match=\"/\"><e><xsl:value-of select=\"//title\"/></e></xsl:template>\n");
  ListTexts({{"a.xml", "<doc><title>A</title></doc>"}, {"b.xml", "<doc><title>B</title></doc>"}});
  // The processor's UTF-16 output starts with a byte-order mark.
  corpus_model::XsltProcessor processor;
  ASSERT_TRUE(processor.CompileFile(platform::pathText(Demo("etc/bib.xsl"))));
  std::string raw;
  ASSERT_TRUE(processor.RunFile(platform::pathText(Demo("texts/a.xml")), raw, u"UTF-16"));
  // Proves that the processor does write the mark. Without this check the comparison below would
  // also pass if there were no mark to drop.
  ASSERT_EQ(raw.substr(0, 2), "\xFF\xFE");
  Build();
  // The stylesheet declares the nuvra prefix, and XSLT copies the namespaces in scope onto a
  // literal result element, so even a plain e carries the declaration.
  const std::u16string e = u"<e xmlns:nuvra=\"http://www.marrowfen.org/ns/1.0/bibliography\">";
  EXPECT_EQ(Get("bib.xml"), "\xFF\xFE" + Le(kStart + e + u"A</e>" + e + u"B</e>" + kEnd));
}

TEST_F(BibliographyTest, AFileThatCannotBeMadeIsReportedAndTheOldOneStays) {
  SetRules(kTitleRules);
  ListTexts({{"a.xml", "<doc><title>A</title></doc>"}});
  // A relative bibpath counts from the corpus folder, as the full path in the expected message
  // shows.
  project_->parameters().SetValue(u"bibpath", u"no/such/folder/bib.xml");
  const BibliographyResult r = Build();
  EXPECT_FALSE(r.written);
  const std::vector<std::u16string> bib = host_.messagesIn(u"bib");
  // The failure is the only line: a build that cannot make its file does not log a launch.
  ASSERT_EQ(bib.size(), 1u);
  EXPECT_EQ(bib[0].rfind(u"Cannot write the bibliography " + platform::pathText(Demo("no/such/folder/bib.xml")), 0),
            0u)
      << platform::utf16ToUtf8(bib[0]);
  // A missing folder is reported, not created.
  EXPECT_FALSE(fs::exists(Demo("no/such/folder")));

  // A disk that fills while the entries are written: the old file stays.
  project_->parameters().SetValue(u"bibpath", u"bib.xml");
  // The first build went to another path, so this is still the sample's own bib.xml.
  const std::string old = Get("bib.xml");
  {
    // The predicate accepts every path, so each write it is asked about fails. The block ends the
    // fault before the file is read again.
    platform::fault::ScopedWriteFault full([](const fs::path&) { return true; });
    EXPECT_FALSE(Build().written);
  }
  EXPECT_EQ(Get("bib.xml"), old);
  const std::vector<std::u16string> full = host_.messagesIn(u"bib");
  ASSERT_FALSE(full.empty());
  // Other lines may come before the failure here, so only the last one is compared, and the loop
  // then makes sure that no line claims success.
  EXPECT_EQ(full.back().rfind(u"Cannot write the bibliography ", 0), 0u);
  for (const std::u16string& line : full) EXPECT_NE(line, u"Built bibliography");
}

TEST_F(BibliographyTest, TheWizardsSinkIsToldOfEveryText) {
  SetRules(kTitleRules);
  ListTexts({{"a.xml", "<doc><title>A</title></doc>"}, {"b.xml", "<doc>"}});
  RecordingSink sink;
  const BibliographyResult r = Build(&sink);
  EXPECT_EQ(r.errors, 1);
  // Each text is reported by its zero-based position and the total, the failing b.xml included. A
  // last call with an empty text and the position equal to the total, 2 of 2, marks the end.
  EXPECT_EQ(sink.calls, (std::vector<RecordingSink::Call>{{platform::pathText(Demo("texts/a.xml")), 0, 2},
                                                          {platform::pathText(Demo("texts/b.xml")), 1, 2},
                                                          {u"", 2, 2}}));
  const std::vector<std::u16string> bib = host_.messagesIn(u"bib");
  ASSERT_EQ(bib.size(), 1u) << "with a sink only the failure is logged";
  EXPECT_EQ(bib[0].rfind(u"Error processing b.xml: ", 0), 0u);
}

TEST(BibliographyRulesTest, DefaultTexts) {
  const std::u16string tail =
      u"<nuvra:bibliography>\n"
      u"%COPY%"
      u"</nuvra:bibliography>\n"
      u"</xsl:template>\n"
      u"\n"
      u"<!-- Make sure nothing else produces output -->\n"
      u"<xsl:template match=\"text()\"/>\n";
  auto with = [&tail](std::u16string head, std::u16string copy) {
    // Works on a copy, so the placeholder is still in tail for the next case. The 6 is the length
    // of %COPY%.
    std::u16string t = tail;
    t.replace(t.find(u"%COPY%"), 6, copy);
    return head + t;
  };
  const std::u16string comment =
      u"<!-- Replace the select path by a path from the root of the document to the bibliography. -->\n";
  const std::u16string title = u"<xsl:copy-of select=\"teiHeader/fileDesc/titleStmt\"/>\n";
  corpus_model::_lab byElement;
  // Two elements, to show that the editor's default matches the first, TEI.2, and not text.
  byElement.elements = {u"TEI.2", u"text"};
  corpus_model::_lab byFile = byElement;
  byFile.pseudoSource = true;
  struct Case {
    const char* why;
    std::u16string got, want;
  };
  const Case cases[] = {
      {"the editor's default matches the document reference's element",
       EditorDefaultBibliographyRules({byElement}), with(comment + u"<xsl:template match=\"TEI.2\">\n", title)},
      {"texts told apart by file name are matched at the root", EditorDefaultBibliographyRules({byFile}),
       with(comment + u"<xsl:template match=\"/\">\n", title)},
      {"no reference at all", EditorDefaultBibliographyRules({}),
       with(comment + u"<xsl:template match=\"/\">\n", title)},
      {"the wizard's default copies the first bibliography element", MakeDefaultBibliographyRules(u"text", u"bibl"),
       with(u"<xsl:template match=\"text\">\n", u"<xsl:copy-of select=\"//bibl[1]\"/>\n")},
      {"the wizard's default without a text element", MakeDefaultBibliographyRules(u"", u"head"),
       with(u"<xsl:template match=\"/\">\n", u"<xsl:copy-of select=\"//head[1]\"/>\n")},
  };
  // Compared as UTF-8 so that a failure prints readable text.
  for (const Case& c : cases) EXPECT_EQ(platform::utf16ToUtf8(c.got), platform::utf16ToUtf8(c.want)) << c.why;
}

// The entries of a bibliography file, parsed as XML with namespaces.
std::vector<std::u16string> EntryTexts(const std::string& bytes) {
  // Declared before the parser so that it is destroyed after it; Xerces objects must be gone
  // before the library is shut down.
  platform::XmlPlatform xml;
  std::vector<std::u16string> out;
  corpus_model::DomBufferParser parser(nullptr, {}, true);
  EXPECT_EQ(parser.Parse(bytes, u"bib.xml"), 0) << "the bibliography parses";
  // A failed EXPECT does not stop the function, so a missing document has to be caught before it
  // is used.
  if (parser.Document() == nullptr) return out;
  xercesc::DOMElement* root = parser.Document()->getDocumentElement();
  EXPECT_EQ(platform::xview(root->getLocalName()), u"bibfile");
  EXPECT_EQ(platform::xview(root->getNamespaceURI()), u"http://www.marrowfen.org/ns/1.0/bibliography");
  // Steps over elements only, so the line breaks between the tags do not count as entries.
  for (xercesc::DOMElement* e = root->getFirstElementChild(); e != nullptr; e = e->getNextElementSibling()) {
    EXPECT_EQ(platform::xview(e->getLocalName()), u"bibliography");
    // Joins the text of all descendants of the entry, and copies it because the document does not
    // outlive this function.
    out.emplace_back(platform::xview(e->getTextContent()));
  }
  return out;
}

TEST_F(BibliographyTest, MakeBibliographyOnTheSampleThenIndex) {
  // The rules dialog accepts the wizard's rules for the sample's texts.
  host_.onBibliographyRules = [](corpus_model::BibliographyRulesDialogValues& v) {
    // Takes the place of whatever rules the dialog was opened with.
    v.rules = MakeDefaultBibliographyRules(u"text", u"head");
    v.changed = true;
    return true;
  };
  project_->MakeBibliography();
  EXPECT_EQ(Get("etc/bib.xsl").substr(0, 2), "\xFF\xFE");
  const std::vector<std::u16string> entries = EntryTexts(Get("bib.xml"));
  // One entry per listed text, in list order (the disabled draft too).
  const corpus_model::CTarvFileList& list = project_->fileList();
  // GetCount is one more than the number of texts. The ASSERT also guards the call of front()
  // below.
  ASSERT_EQ(entries.size(), static_cast<std::size_t>(list.GetCount() - 1));
  // The first head of each of its parents: the front's head first.
  EXPECT_EQ(entries.front().rfind(u"The Harbour Clock", 0), 0u) << platform::utf16ToUtf8(entries.front());
  EXPECT_EQ(host_.messagesIn(u"bib").back(), u"Built bibliography");
  EXPECT_TRUE(project_->header().modified) << "the tag usage of the bibliography is recorded";

  project_->setIndexerPath(Bin("nuvra-indexer"));
  // A small location buffer: the sample needs little, and a loaded
  // machine's free memory would size a large one.
  project_->setAvailableMemory([] { return 256ull << 20; });
  project_->RunIndexerCommand();
  // The indexer is a separate program, so its result is read from the line logged when it ends.
  EXPECT_EQ(host_.messagesIn(u"indexer").back(), u"Indexer terminated with code 0 (OK)");
  EXPECT_TRUE(project_->RuleHolds(Rule::kIndex));
}

}  // namespace
}  // namespace kettrel
