// corpus_model/tests/xslt_transform_test.cpp
//
// The set-up tool's XSLT operations on real files through Xalan-C:
// headword inside a transform in its three kinds of mode, validation
// as the parameter validate says, failed transforms leaving nothing behind,
// and the two text-to-text transforms.
#include "corpus_model/xslt_transform.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corpus_model/lemmatiser.h"
#include "corpus_model/tests/project_fixture.h"
#include "platform/file.h"
#include "platform/text.h"

namespace corpus_model {
namespace {

using testing::ProjectTest;

// Only the opening of a style sheet: each test appends its templates and the closing tag. The f
// prefix has to name the namespace under which XsltProcessor installs headword, or the calls are
// not found. Leaving out the XML declaration and the f namespace lets the tests compare whole
// outputs such as "<t>far</t>".
constexpr const char* kSheetHead =
    "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\"\n"
    "  xmlns:f=\"http://www.marrowfen.org/ns/1.0/function\" exclude-result-prefixes=\"f\">\n"
    "<xsl:output method=\"xml\" encoding=\"UTF-8\" omit-xml-declaration=\"yes\"/>\n";

class XsltTransformTest : public ProjectTest {
 protected:
  // The list files must exist before Load reads them. A failed ASSERT here makes gtest skip the
  // test body, so no test runs against half-loaded tables.
  void SetUp() override {
    ProjectTest::SetUp();
    params_.SetDefaults(u"Demo", Root());
    params_.CreateDirectories();
    // These few entries drive the lemmas expected below: "Went" is listed with "go", the VVG
    // suffix rule takes "Running" to "run", and the NN2 rule takes "Cats" to "cat".
    Put("etc/lemwordlist.c6", "VVD\n *Went go\n");
    Put("etc/lemsuffixlist.c6", "VVG\n CCing C\nNN2\n s\n");
    Put("etc/lemtaglist.c6", "VVD verb past\nVVG verb\nNN2 noun\nAT0 STOP\n");
    ASSERT_TRUE(CRuleLemmatiser::Global().Load(Root() + u"etc"));
  }
  // The lemmatiser is one object for the whole process, so its tables would otherwise outlive this
  // fixture.
  void TearDown() override {
    // Later tests of the program start from empty tables.
    CRuleLemmatiser::Global().Load(Root() + u"missing");
    ProjectTest::TearDown();
  }
  // Takes paths relative to Root(). Each call builds a new processor and compiles the sheet again,
  // so a changed parameter takes effect at the next call. Gives 1 on success and 0 after a logged
  // failure.
  int Transform(const std::string& source, const std::string& sheet, const std::string& output) {
    return TransformFile(Root() + platform::utf8ToUtf16(source), Root() + platform::utf8ToUtf16(sheet),
                         Root() + platform::utf8ToUtf16(output), params_, host_);
  }

  // Declared before params_, whose initialiser takes it; members are constructed in declaration
  // order.
  RecordingHostServices host_;
  CTarvParameters params_{host_};
};

TEST_F(XsltTransformTest, HeadwordInATransform) {
  Put("etc/modes.xsl", std::string(kSheetHead) +
                           "<xsl:template match=\"/\"><r><xsl:for-each select=\"//w\">"
                           "<w m0=\"{f:headword(., @t, '0')}\" m1=\"{f:headword(., @t, '1')}\" "
                           "m2=\"{f:headword(., @t, '2')}\"/></xsl:for-each></r></xsl:template>\n"
                           "</xsl:stylesheet>\n");
  // Each word takes a different way through HeadWord: a suffix rule, a listed form in other case,
  // a double tag whose first part gives the class, a STOP tag, a word that no rule fits, a tag
  // missing from the list (its own name serves as the class), and the tag NULL.
  Put("source/words.xml",
      "<s><w t=\"VVG\">Running</w><w t=\"VVD\">WENT</w><w t=\"NN2-VVZ\">Cats</w><w t=\"AT0\">The</w>"
      "<w t=\"NN2\">\xCE\xBB\xCF\x8C\xCE\xB3\xCE\xBF\xCF\x82</w><w t=\"XX\">Table</w><w t=\"NULL\">x</w></s>");
  ASSERT_EQ(Transform("source/words.xml", "etc/modes.xsl", "texts/words.xml"), 1);
  // Each row: the lemma with the word as fallback, the class text with
  // UNK as fallback, the lemma with UNK as fallback.
  EXPECT_EQ(Get("texts/words.xml"),
            "<r>"
            "<w m0=\"run\" m1=\"verb\" m2=\"run\"/>"
            "<w m0=\"go\" m1=\"verb past\" m2=\"go\"/>"
            "<w m0=\"cat\" m1=\"noun\" m2=\"cat\"/>"
            "<w m0=\"The\" m1=\"UNK\" m2=\"UNK\"/>"
            "<w m0=\"\xCE\xBB\xCF\x8C\xCE\xB3\xCE\xBF\xCF\x82\" m1=\"UNK\" m2=\"UNK\"/>"
            "<w m0=\"table\" m1=\"XX\" m2=\"table\"/>"
            "<w m0=\"@\" m1=\"NULL\" m2=\"@\"/>"
            "</r>");
}

// Every case fails before TransformFile opens its output: the sheet does not compile, the document
// cannot be read, or the transform itself ends in an error.
TEST_F(XsltTransformTest, AFailedTransformLeavesNoFile) {
  // The sheet calls headword with two arguments; FunctionHeadWord::execute checks the count when
  // the call is evaluated and raises an error.
  Put("etc/two.xsl", std::string(kSheetHead) +
                         "<xsl:template match=\"/\"><x><xsl:value-of select=\"f:headword('a', 'b')\"/></x>"
                         "</xsl:template></xsl:stylesheet>\n");
  Put("etc/copy.xsl", std::string(kSheetHead) +
                          "<xsl:template match=\"/\"><t><xsl:value-of select=\".\"/></t></xsl:template>"
                          "</xsl:stylesheet>\n");
  Put("source/s.xml", "<s>x</s>");
  Put("texts/old.xml", "earlier");
  struct Case {
    const char* why;
    const char* source;
    const char* sheet;
    const char* output;
  };
  const Case cases[] = {
      {"headword with two arguments", "source/s.xml", "etc/two.xsl", "texts/s.xml"},
      {"a document that is not well-formed", "etc/lemtaglist.c6", "etc/copy.xsl", "texts/s.xml"},
      {"a missing document", "source/none.xml", "etc/copy.xsl", "texts/s.xml"},
      {"a missing style sheet", "source/s.xml", "etc/none.xsl", "texts/s.xml"},
      {"an earlier file stays as it was", "source/s.xml", "etc/two.xsl", "texts/old.xml"},
  };
  for (const Case& c : cases) {
    // Emptied for each case, so that the count below covers this transform alone.
    host_.logLines.clear();
    EXPECT_EQ(Transform(c.source, c.sheet, c.output), 0) << c.why;
    const std::vector<std::u16string> trans = host_.messagesIn(u"trans");
    // Fatal, because the next check reads trans[0].
    ASSERT_EQ(trans.size(), 1u) << c.why;
    // With start position 0, rfind tries only the beginning, so this is a "starts with" test. The
    // line names the source document even when the style sheet is the missing file.
    EXPECT_EQ(trans[0].rfind(u"Error on " + Root() + platform::utf8ToUtf16(c.source) + u": ", 0), 0u)
        << c.why << ": " << platform::utf16ToUtf8(trans[0]);
  }
  EXPECT_FALSE(platform::fileExists(At("texts/s.xml")));
  EXPECT_EQ(Get("texts/old.xml"), "earlier");
  // A temporary file is made beside its target, so a forgotten one would show up in this listing.
  for (const auto& e : std::filesystem::directory_iterator(At("texts")))
    EXPECT_EQ(e.path().filename(), "old.xml") << "no temporary file is left";
}

TEST_F(XsltTransformTest, PathsOfAnyLengthAndScript) {
  Put("etc/copy.xsl", std::string(kSheetHead) +
                          "<xsl:template match=\"/\"><t><xsl:value-of select=\".\"/></t></xsl:template>"
                          "</xsl:stylesheet>\n");
  // The relative path alone comes to 342 characters, more than the classic Windows limit of 260,
  // while each single name stays below 255. "#" and "%" have a meaning of their own in URIs; they
  // do no harm because CompileFile and RunFile read the bytes themselves and pass the path on only
  // as an identifier.
  const std::string folder = "source/" + std::string(200, 'd') + "/\xCE\xBB\xCF\x8C\xCE\xB3\xCE\xBF\xCF\x82 #1%";
  Put(folder + "/" + std::string(120, 'n') + ".xml", "<s>far</s>");
  ASSERT_EQ(Transform(folder + "/" + std::string(120, 'n') + ".xml", "etc/copy.xsl",
                      "texts/\xC3\xA9t\xC3\xA9.xml"),
            1)
      << platform::utf16ToUtf8(host_.logLines.empty() ? u"" : host_.logLines[0].message);
  EXPECT_EQ(Get("texts/\xC3\xA9t\xC3\xA9.xml"), "<t>far</t>");
}

TEST_F(XsltTransformTest, ValidationFollowsTheParameter) {
  Put("etc/copy.xsl", std::string(kSheetHead) +
                          "<xsl:template match=\"/\"><t><xsl:value-of select=\".\"/></t></xsl:template>"
                          "</xsl:stylesheet>\n");
  // Well-formed, but its declaration wants s empty.
  Put("source/invalid.xml", "<!DOCTYPE s [<!ELEMENT s EMPTY>]><s>text</s>");
  struct Case {
    const char16_t* validate;
    int result;
    const char* why;
  };
  const Case cases[] = {
      {u"on", 0, "validated"},
      {u"ON", 0, "the parameter file's reader takes every value but \"off\" as on"},
      {u"off", 1, "not validated"},
  };
  // TransformFile turns validation on only when the stored value is exactly "on", so the "ON" row
  // also shows that SetValue and GetValue bring other spellings to that form.
  for (const Case& c : cases) {
    params_.SetValue(u"validate", c.validate);
    EXPECT_EQ(Transform("source/invalid.xml", "etc/copy.xsl", "texts/invalid.xml"), c.result) << c.why;
  }
}

TEST_F(XsltTransformTest, TextTransforms) {
  const std::u16string sheet =
      u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>"
      u"<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
      u"<xsl:output method=\"text\"/>"
      u"<xsl:template match=\"/\">[<xsl:value-of select=\"//b\"/>]</xsl:template></xsl:stylesheet>";
  const std::u16string hit = u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><a>x<b>\u0151\u4E2D</b></a>";
  // The mark comes from the UTF-16 serialisation; Utf16FromBytes keeps it, so callers receive it
  // as the first unit.
  EXPECT_EQ(TransformString(hit, sheet, host_), u"\uFEFF[\u0151\u4E2D]") << "the output starts with its mark";

  // A failure once gave the previous transform's output; now nothing.
  EXPECT_EQ(TransformString(hit, u"<xsl:stylesheet>", host_), u"");
  ASSERT_EQ(host_.messages.size(), 1u) << "the processor's message is shown";
  EXPECT_FALSE(host_.messages[0].empty());
  EXPECT_EQ(TransformString(u"<a>", sheet, host_), u"");
  EXPECT_EQ(host_.messages.size(), 2u);
  EXPECT_FALSE(platform::fileExists("meep.xml")) << "nothing is written to the working folder";

  std::string bytes;
  // Copies the units in machine order, the same bytes that CompileText would hand to the
  // processor, so the file form must give the same result.
  for (char16_t c : sheet) bytes.append(reinterpret_cast<const char*>(&c), 2);
  Put("etc/hit.xsl", bytes);
  EXPECT_EQ(TransformStringWithFile(hit, Root() + u"etc/hit.xsl"), u"\uFEFF[\u0151\u4E2D]");
  // The broken document and then the missing sheet both give an empty string, and this form has no
  // host to tell.
  EXPECT_EQ(TransformStringWithFile(u"<a>", Root() + u"etc/hit.xsl"), u"");
  EXPECT_EQ(TransformStringWithFile(hit, Root() + u"etc/none.xsl"), u"");
  EXPECT_EQ(host_.messages.size(), 2u) << "the file form shows nothing";
}

}  // namespace
}  // namespace corpus_model
