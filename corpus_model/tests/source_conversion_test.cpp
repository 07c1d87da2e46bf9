// corpus_model/tests/source_conversion_test.cpp
//
// The batch conversions of source files into corpus texts, run on real
// files: plain text byte for byte, an XSL transformation calling headword,
// sectioning, and SGML through the real osx.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corpus_model/lemmatiser.h"
#include "corpus_model/tarv_file_list.h"
#include "corpus_model/tests/project_fixture.h"
#include "corpus_model/xslt_transform.h"
#include "platform/file.h"
#include "platform/text.h"

namespace corpus_model {
namespace {

using testing::ProjectTest;

// Answers the encoding question with one name and counts the questions.
class EncodingHost : public RecordingHostServices {
 public:
  // Returned for every question. Setting it to the empty string stands for a cancelled box, after
  // which the source stays listed but is not converted.
  std::string answer = "ISO-8859-1";
  // Handed back through allSame. While true, one answer serves the rest of a run; when false, the
  // next unmarked source asks again.
  bool keepForAll = true;
  int asked = 0;
  std::string chooseEncoding(bool& allSame) override {
    ++asked;
    EXPECT_TRUE(allSame) << "the box starts ticked";
    allSame = keepForAll;
    return answer;
  }
};

// A project with its directories made and three objects wired together: host_ records what params_
// and list_ report, and list_ takes its paths from params_. The sources lie under source/, the
// results are read back from texts/.
class ConversionTest : public ProjectTest {
 protected:
  void SetUp() override {
    // Must come first: the base creates the scratch directory, and Root() in the next line is
    // built from it.
    ProjectTest::SetUp();
    params_.SetDefaults(u"Demo", Root());
    params_.CreateDirectories();
  }
  // May be called repeatedly. Each call rewrites the index with all sources so far and reads it
  // again, so the order of the calls is the order in which the list converts them.
  void AddSource(const std::string& name, const std::string& bytes) {
    Put("source/" + name, bytes);
    sources_.push_back(name);
    WriteList();
  }
  // The file list with the sources, read back so the list holds them.
  void WriteList() {
    // Names go into the XML unescaped, so a source name used here must not contain characters such
    // as & or <.
    std::string xml = "<file_index>";
    for (const std::string& s : sources_) xml += "<sourcefile>" + s + "</sourcefile>";
    xml += "</file_index>";
    Put("etc/file_index.xml", xml);
    list_.Read();
  }
  // GetTextList() holds only the texts; the header, entry 0 of the indexed calls, is not among
  // them.
  std::vector<std::u16string> TextNames() const {
    std::vector<std::u16string> out;
    for (const corpus_file& f : list_.GetTextList()) out.push_back(f.name);
    return out;
  }

  // The order of these members matters: they are built from top to bottom, and params_ takes host_
  // while list_ takes both.
  EncodingHost host_;
  CTarvParameters params_{host_};
  CTarvFileList list_{params_, host_};
  std::vector<std::string> sources_;
};

// What a converted text starts with when XML 1.1 is not asked for. The root element follows
// directly, without a line break, so expected files are this string plus the markup.
constexpr const char* kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\" ?>";

TEST_F(ConversionTest, PlainTextByteForByte) {
  struct Case {
    const char* why;
    std::string source;
    // An empty name means no paragraph elements: the text then stands directly inside the root
    // element.
    std::u16string paragraph;
    bool xml11;
    std::string xml;
  };
  // A break ends its paragraph with one space, and numbering starts at 0. So "a", CR LF, "b" gives
  // "a " as 0 and "b" as 1, while x, CR, CR, y has a middle paragraph holding only the space. The
  // first literal is split after \xBF because the letter a is a hexadecimal digit and would be
  // read as part of the escape.
  const Case cases[] = {
      {"UTF-8 with its mark, CR LF", "\xEF\xBB\xBF" "a\r\nb", u"p", false,
       "<text><p n=\"0\">a </p><p n=\"1\">b</p></text>"},
      {"a final line feed gives a last, empty paragraph", "\xEF\xBB\xBFx\n", u"p", false,
       "<text><p n=\"0\">x </p><p n=\"1\"></p></text>"},
      {"CR CR is two breaks", "\xEF\xBB\xBFx\r\ry", u"p", false,
       "<text><p n=\"0\">x </p><p n=\"1\"> </p><p n=\"2\">y</p></text>"},
      {"an empty text is one empty paragraph", "\xEF\xBB\xBF", u"p", false,
       "<text><p n=\"0\"></p></text>"},
      {"compatibility characters fold (NFKC)", "\xEF\xBB\xBF\xEF\xBC\xA1\xEF\xAC\x81", u"p", false,
       "<text><p n=\"0\">Afi</p></text>"},
      {"UTF-16LE by its mark; markup characters escaped",
       std::string("\xFF\xFE", 2) + testing::Utf16le("<a & b>"), u"", false,
       "<text>&lt;a &amp; b&gt;</text>"},
      {"without a paragraph tag the whole text is one node", "\xEF\xBB\xBFone\ntwo", u"", false,
       "<text>one\ntwo</text>"},
  };
  for (const Case& c : cases) {
    Put("source/in.txt", c.source);
    // Every case writes the same out.xml, so a failed conversion has to end the test here; the
    // comparison below could otherwise read the result of the case before.
    ASSERT_TRUE(list_.ConvertTextToXml(u"text", c.paragraph, Root() + u"source/in.txt",
                                       Root() + u"texts/out.xml", c.xml11))
        << c.why;
    EXPECT_EQ(Get("texts/out.xml"), kDecl + c.xml) << c.why;
  }
  EXPECT_EQ(host_.asked, 0) << "every source had its mark";

  Put("source/in.txt", "\xEF\xBB\xBFz");
  // With the last argument true only the version in the declaration changes; the root name comes
  // from the first argument, here doc instead of text.
  ASSERT_TRUE(list_.ConvertTextToXml(u"doc", u"", Root() + u"source/in.txt",
                                     Root() + u"texts/out.xml", true));
  EXPECT_EQ(Get("texts/out.xml"),
            "<?xml version=\"1.1\" encoding=\"UTF-8\" standalone=\"no\" ?><doc>z</doc>");
}

// Three of the four sources carry no byte-order mark and so need an encoding; README has one and
// never leads to a question. The names show the extension rule: .txt and .sgm are replaced, README
// gets .xml appended, and the dot in the directory sub.d does not count as the start of an
// extension.
TEST_F(ConversionTest, EncodingQuestionAndNames) {
  AddSource("a.txt", "caf\xE9");
  AddSource("b.sgm", "na\xEFve");
  AddSource("README", "\xEF\xBB\xBFmarked");
  AddSource("sub.d/notes", "plain");
  list_.AddSimpleMarkup(u"text", u"p", false);
  // The question comes up at a.txt, and the kept answer then serves b.sgm and sub.d/notes.
  EXPECT_EQ(host_.asked, 1) << "kept for all texts after the first question";
  EXPECT_EQ(TextNames(), (std::vector<std::u16string>{u"a.xml", u"b.xml", u"README.xml",
                                                      u"sub.d/notes.xml"}));
  EXPECT_EQ(list_.GetTextSourceName(1), u"a.txt");
  EXPECT_EQ(Get("texts/a.xml"), std::string(kDecl) + "<text><p n=\"0\">caf\xC3\xA9</p></text>");
  EXPECT_TRUE(platform::fileExists(At("texts/sub.d/notes.xml")));
  EXPECT_EQ(host_.messagesIn(u"trans"),
            (std::vector<std::u16string>{u"Start", u"4/4 files processed"}));
  EXPECT_TRUE(list_.IsModified());

  // Not kept: asked again; cancelled: not converted, still listed.
  list_.RemoveAllTexts();
  // The answer kept in the first run does not carry over to this one: the three unmarked sources
  // each ask again.
  host_.keepForAll = false;
  host_.asked = 0;
  list_.AddSimpleMarkup(u"text", u"p", false);
  EXPECT_EQ(host_.asked, 3);
  // Now every question is cancelled. Only README can be converted, hence 1/4, although all four
  // texts are listed.
  host_.answer.clear();
  list_.RemoveAllTexts();
  host_.logLines.clear();
  list_.AddSimpleMarkup(u"text", u"p", false);
  EXPECT_EQ(TextNames().size(), 4u);
  EXPECT_EQ(host_.messagesIn(u"trans").back(), u"1/4 files processed");
}

// Four conversions fail for four reasons: an undecodable byte, an unknown encoding, a missing
// source and an invalid element name. Each must return false, log one message and leave no output
// file.
TEST_F(ConversionTest, BadSourcesFailWithAReason) {
  Put("source/in.txt", "caf\xE9");
  // The preset wins over the host's question: the host would answer ISO-8859-1, under which the
  // byte E9 is valid and the conversion would succeed.
  list_.SetPresetEncoding("UTF-8");
  EXPECT_FALSE(list_.ConvertTextToXml(u"text", u"p", Root() + u"source/in.txt",
                                      Root() + u"texts/out.xml", false))
      << "a byte UTF-8 does not define";
  list_.SetPresetEncoding("no-such-encoding");
  EXPECT_FALSE(list_.ConvertTextToXml(u"text", u"p", Root() + u"source/in.txt",
                                      Root() + u"texts/out.xml", false));
  EXPECT_FALSE(list_.ConvertTextToXml(u"text", u"p", Root() + u"source/missing.txt",
                                      Root() + u"texts/out.xml", false));
  // ISO-8859-1 gives every byte a character, so decoding cannot fail here and the element name
  // with spaces is the only cause left.
  list_.SetPresetEncoding("ISO-8859-1");
  EXPECT_FALSE(list_.ConvertTextToXml(u"not a name", u"p", Root() + u"source/in.txt",
                                      Root() + u"texts/out.xml", false));
  EXPECT_FALSE(platform::fileExists(At("texts/out.xml")));
  EXPECT_EQ(host_.messagesIn(u"trans").size(), 4u);
}

TEST_F(ConversionTest, SectioningNumbersAcrossSources) {
  AddSource("one.xml", "<corpus><text>a</text><text>b</text><x><text>c</text></x></corpus>");
  AddSource("broken.xml", "<corpus><text>");
  AddSource("two.xml", "<corpus><text n=\"1\">d &amp; e</text><text/></corpus>");
  list_.SectionAll(u"text");
  EXPECT_EQ(TextNames(), (std::vector<std::u16string>{u"text00000.xml", u"text00001.xml",
                                                      u"text00002.xml", u"text00003.xml",
                                                      u"text00004.xml"}));
  // The third section was nested inside x, so sections are found at any depth. They are written
  // without an XML declaration.
  EXPECT_EQ(Get("texts/text00002.xml"), "<text>c</text>");
  EXPECT_EQ(Get("texts/text00003.xml"), "<text n=\"1\">d &amp; e</text>");
  EXPECT_EQ(host_.messagesIn(u"section").back(), u"5 files created");
}

TEST_F(ConversionTest, TransformationWithHeadword) {
  // In these lists a tag stands on its own line and its entries follow, each indented by a space,
  // with the form before the lemma. The suffix entry below reduces a doubled consonant before
  // "ing" to one, which takes "Running" to "run".
  Put("etc/lemwordlist.c6", "VVD\n went go\n");
  Put("etc/lemsuffixlist.c6", "VVG\n CCing C\n");
  // Gives each tag its word class. A tag marked STOP is not lemmatised: "The" comes back
  // unchanged, capital included, and its class is UNK.
  Put("etc/lemtaglist.c6", "VVD verb\nVVG verb\nAT0 STOP\n");
  // The third argument of headword selects the answer: '0' gives the lemma and '1' the class.
  Put("etc/words.xsl",
      "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\"\n"
      "  xmlns:f=\"http://www.marrowfen.org/ns/1.0/function\">\n"
      "<xsl:output method=\"xml\" encoding=\"UTF-8\"/>\n"
      "<xsl:template match=\"/\"><text><xsl:apply-templates select=\"//w\"/></text></xsl:template>\n"
      "<xsl:template match=\"w\"><w lemma=\"{f:headword(., @pos, '0')}\" "
      "class=\"{f:headword(., @pos, '1')}\"><xsl:value-of select=\".\"/></w></xsl:template>\n"
      "</xsl:stylesheet>\n");
  AddSource("s.xml",
            "<s><w pos=\"AT0\">The</w><w pos=\"VVG\">Running</w><w pos=\"VVD\">went</w></s>");
  list_.TransformAll(Root() + u"etc/words.xsl");
  EXPECT_EQ(TextNames(), std::vector<std::u16string>{u"s.xml"});
  const std::string out = Get("texts/s.xml");
  EXPECT_NE(out.find("<w lemma=\"The\" class=\"UNK\">The</w><w lemma=\"run\" class=\"verb\">"
                     "Running</w><w lemma=\"go\" class=\"verb\">went</w>"),
            std::string::npos)
      << out;
  EXPECT_EQ(host_.messagesIn(u"trans").back(), u"1/1 files processed");

  // headword with two arguments ends the transform with an error.
  Put("etc/bad.xsl",
      "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\"\n"
      "  xmlns:f=\"http://www.marrowfen.org/ns/1.0/function\">\n"
      "<xsl:template match=\"/\"><x><xsl:value-of select=\"f:headword('a', 'b')\"/></x>"
      "</xsl:template></xsl:stylesheet>\n");
  // Drops the messages of the run above, so that the one message expected below can only come from
  // the failing transform.
  host_.logLines.clear();
  // 0 is the failure result.
  EXPECT_EQ(TransformFile(Root() + u"source/s.xml", Root() + u"etc/bad.xsl",
                          Root() + u"texts/bad.xml", params_, host_),
            0);
  ASSERT_EQ(host_.messagesIn(u"trans").size(), 1u);
  // Searching backwards from position 0 tests for a prefix only; the reason after the colon is
  // left uncompared.
  EXPECT_EQ(host_.messagesIn(u"trans")[0].rfind(u"Error on " + Root() + u"source/s.xml: ", 0), 0u)
      << platform::utf16ToUtf8(host_.messagesIn(u"trans")[0]);
  EXPECT_FALSE(platform::fileExists(At("texts/bad.xml"))) << "nothing half written";
}

// None of the three lemmatiser lists is written here. Their absence is logged once, before Start,
// and does not stop a stylesheet that never calls headword.
TEST_F(ConversionTest, MissingLemmatiserFilesAreLoggedAndTheTransformRuns) {
  Put("etc/copy.xsl",
      "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
      "<xsl:template match=\"/\"><t><xsl:value-of select=\".\"/></t></xsl:template>"
      "</xsl:stylesheet>");
  AddSource("s.xml", "<s>x</s>");
  list_.TransformAll(Root() + u"etc/copy.xsl");
  EXPECT_EQ(host_.messagesIn(u"trans"),
            (std::vector<std::u16string>{u"Cannot find lemmata files", u"Start",
                                         u"1/1 files processed"}));
}

// "- O" lets the end tag of p be left out, and the text uses that, so the converter has to supply
// both closing tags. Element names come out in upper case.
const char* const kSgml =
    "<!DOCTYPE text [\n<!ELEMENT text - - (p+)>\n<!ELEMENT p - O (#PCDATA)>\n]>\n"
    "<text><p>one<p>two</text>\n";

TEST_F(ConversionTest, SgmlThroughOsx) {
  AddSource("sgml/doc.sgm", kSgml);
  AddSource("bad.sgm", "<text><p>bad</q></text>");
  list_.ConvertSgmlAll(u"-x no-nl-in-tag -x empty");
  // A source whose conversion failed still gets its entry in the text list; only the count in the
  // last message tells the two apart.
  EXPECT_EQ(TextNames(), (std::vector<std::u16string>{u"sgml/doc.xml", u"bad.xml"}));
  const std::string xml = Get("texts/sgml/doc.xml");
  EXPECT_NE(xml.find("<TEXT><P>one</P><P>two</P></TEXT>"), std::string::npos) << xml;
  // The failing text's errors are logged from err.txt beside it.
  EXPECT_TRUE(platform::fileExists(At("source/err.txt")));
  const std::vector<std::u16string> osx = host_.messagesIn(u"osx");
  // Start, at least one error line, the exit code and the summary make four. How many error lines
  // there are is up to osx.
  ASSERT_GE(osx.size(), 4u);
  EXPECT_EQ(osx.front(), u"Start");
  EXPECT_EQ(osx.back(), u"1/2 files processed");
  EXPECT_EQ(osx[osx.size() - 2], u"OSX " + Root() + u"source/bad.sgm terminated with code 1");
  bool errorLine = false;
  for (const std::u16string& line : osx) errorLine = errorLine || line.find(u"not open") != std::u16string::npos;
  EXPECT_TRUE(errorLine) << "the converter's own error lines";
}

TEST_F(ConversionTest, ConverterOptionsAreArgumentsNotShellText) {
  AddSource("doc.sgm", kSgml);
  const std::string marker = At("made-by-a-shell").string();
  const std::u16string options = u"-x empty; touch " + platform::utf8ToUtf16(marker) + u" \"-x\" \"no-nl-in-tag\"";
  const std::vector<std::string> argv = list_.OsxArguments(Root() + u"texts/", options);
  // The options are split at spaces and lose their quotes, but a semicolon stays an ordinary
  // character of its word, "empty;". The program name goes in front, and -d with the output
  // directory is appended.
  EXPECT_EQ(argv, (std::vector<std::string>{"osx", "-x", "empty;", "touch", marker, "-x",
                                            "no-nl-in-tag", "-d", At("texts/").string()}));
  EXPECT_FALSE(list_.RunOsx(Root() + u"source/doc.sgm", Root() + u"texts/doc.xml",
                            Root() + u"texts/", options));
  // A shell would have ended the command at the semicolon and run touch, which creates this file.
  EXPECT_FALSE(platform::fileExists(marker));
}

TEST_F(ConversionTest, AConverterThatCannotStartIsReported) {
  AddSource("doc.sgm", kSgml);
  // Nothing exists at this path, so starting the process itself fails with error 2, unlike a
  // converter that runs and returns an error code.
  list_.SetConverterPath("/no/such/osx");
  EXPECT_FALSE(list_.RunOsx(Root() + u"source/doc.sgm", Root() + u"texts/doc.xml",
                            Root() + u"texts/", u""));
  EXPECT_EQ(host_.messages,
            std::vector<std::u16string>{u"Error 2 (No such file or directory) starting osx process"});
}

}  // namespace
}  // namespace corpus_model
