// The browse view's XSL: exact template lines, hit templates, quoting, and
// every kind of generated file run through Xalan-C over a sample text with
// a non-ASCII element name.
#include "nuvra/display/xsl_generate.h"

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include <gtest/gtest.h>
#include <xalanc/Include/PlatformDefinitions.hpp>
#include <xalanc/XalanTransformer/XalanTransformer.hpp>

#include "platform/file.h"
#include "platform/xml.h"

namespace display {
namespace {

// A rule with several names gives one template for each name, in the order of the names. The
// caller may go on changing the rule until it is moved into a sheet.
std::unique_ptr<CStyleRule> NamesRule(std::vector<std::string> names) {
  auto r = std::make_unique<CStyleRule>();
  r->kind = CStyleRule::kNames;
  r->names = std::move(names);
  return r;
}

// By default a text is found by its position (#AUTO) and a line by the n attribute of an s
// element. Tests pass other pairs to reach the remaining forms of the hit pattern.
XslSetting Setting(shell::_eltatt first = {"text", "#AUTO"}, shell::_eltatt last = {"s", "n"}) {
  XslSetting s;
  s.fontFace = "DejaVu Sans";
  s.hasLabels = true;
  s.firstLabel = std::move(first);
  s.lastLabel = std::move(last);
  return s;
}

// The expected lines follow the order of the rules in the sheet, with two exceptions. The kEvery
// rule gives no line of its own: its font goes to the front of every other STYLE, even for rules
// added before it. The path rule gives no line at all.
TEST(XslGenerateTest, RuleTemplates) {
  CStyleSheet sheet;
  auto block = NamesRule({"s", "p"});
  // Display 0 makes the element a DIV; rules that set no display get a SPAN.
  block->Prop(kDisplay).SetInt(0, 3);
  block->Prop(kFontStyle).SetInt(1, 2);
  sheet.AddRule(std::move(block));
  auto red = NamesRule({"hi"});
  // The low byte is red: 255 comes out as #FF0000.
  red->Prop(kColor).SetColour(0, 255, "");
  sheet.AddRule(std::move(red));
  auto gone = NamesRule({"note"});
  // Display 2 gives a template without a body. The template is still needed, because XSLT's
  // built-in rules would otherwise copy the element's text to the output.
  gone->Prop(kDisplay).SetInt(2, 3);
  sheet.AddRule(std::move(gone));
  auto cond = NamesRule({"w"});
  // The middle number picks the test: 1 compares the value and gives [@type='x'], 0 asks only that
  // the attribute exists and gives [@n].
  cond->conditions = {{"type", 1, "x"}, {"n", 0, ""}};
  cond->Prop(kFontWeight).SetInt(1, 2);
  sheet.AddRule(std::move(cond));
  auto face = std::make_unique<CStyleRule>();
  face->kind = CStyleRule::kEvery;
  face->Prop(kFontFamily).SetString(0, "Noto Serif");
  sheet.AddRule(std::move(face));
  auto fly = NamesRule({"m"});
  // A piece of kind 0 is literal text from the second field; kind 1 is the value of the attribute
  // named in the third, written as xsl:value-of.
  fly->Prop(kFlyby).value.content = {{0, "Lemma: ", ""}, {1, "", "lemma"}};
  fly->Prop(kFlyby).SetContentState();
  fly->Prop(kAfter).value.content = {{0, "!", ""}};
  fly->Prop(kAfter).SetContentState();
  sheet.AddRule(std::move(fly));
  auto path = std::make_unique<CStyleRule>();
  path->kind = CStyleRule::kPath;
  path->pathText = "s w";
  path->CompilePath();
  sheet.AddRule(std::move(path));

  const std::vector<std::string> lines = MakeXslTemplates(sheet, "", "", Setting());
  const std::string f = "font-family: Noto Serif;";
  const std::vector<std::string> want = {
      "<xsl:template match=\"s\"><DIV STYLE=\"" + f + "font-style: italic;\"><xsl:apply-templates/></DIV></xsl:template>",
      "<xsl:template match=\"p\"><DIV STYLE=\"" + f + "font-style: italic;\"><xsl:apply-templates/></DIV></xsl:template>",
      "<xsl:template match=\"hi\"><SPAN STYLE=\"" + f + "color: #FF0000;\"><xsl:apply-templates/></SPAN></xsl:template>",
      "<xsl:template match=\"note\"></xsl:template>",
      "<xsl:template match=\"w[@type='x'][@n]\"><SPAN STYLE=\"" + f +
          "font-weight: bold;\"><xsl:apply-templates/></SPAN></xsl:template>",
      "<xsl:template match=\"m\"><SPAN STYLE=\"" + f +
          "\"><dulp:flyby><xsl:attribute name=\"text\">Lemma: <xsl:value-of select=\"@lemma\"/></xsl:attribute>"
          "<xsl:apply-templates/></dulp:flyby>!</SPAN></xsl:template>",
  };
  EXPECT_EQ(lines, want);

  // Without a kEvery rule the templates name no font, although the setting has a fontFace.
  CStyleSheet plain;
  auto italic = NamesRule({"s"});
  italic->Prop(kDisplay).SetInt(0, 3);
  italic->Prop(kFontStyle).SetInt(1, 2);
  plain.AddRule(std::move(italic));
  EXPECT_EQ(MakeXslTemplates(plain, "", "", Setting()),
            std::vector<std::string>{"<xsl:template match=\"s\"><DIV STYLE=\"font-style: italic;\">"
                                     "<xsl:apply-templates/></DIV></xsl:template>"});
  // A rule without properties leaves out the STYLE attribute but keeps the blank before the >, and
  // the comparison is exact.
  auto bare = NamesRule({"q"});
  plain.AddRule(std::move(bare));
  EXPECT_EQ(MakeXslTemplates(plain, "", "", Setting()).back(),
            "<xsl:template match=\"q\"><SPAN ><xsl:apply-templates/></SPAN></xsl:template>");
}

TEST(XslGenerateTest, HitTemplates) {
  const auto hit = [](const std::string& pattern) {
    return "<xsl:template match=\"" + pattern + "\"><A name=\"hit\"/><xsl:apply-templates/></xsl:template>";
  };
  // Automatic text numbers count from 0 and XPath positions from 1, so "12" becomes text[13].
  // Automatic line numbers are used as they stand: "7" gives l[7] below.
  EXPECT_EQ(MakeHitTemplate("s45", "12", Setting()), hit("text[13]//s[@n='s45']"));
  // "header" becomes position 0, which no element has, so the template is valid but never matches.
  EXPECT_EQ(MakeHitTemplate("", "header", Setting()), hit("text[0]"));
  EXPECT_EQ(MakeHitTemplate("7", "", Setting({"text", "#AUTO"}, {"l", "#AUTO"})), hit("l[7]"));
  // The number goes into the pattern without quotes, so anything but digits would change the
  // pattern itself. The result is an empty string, not a template.
  EXPECT_EQ(MakeHitTemplate("x]|//*[1", "", Setting({"text", "#AUTO"}, {"l", "#AUTO"})), "")
      << "an automatic line number is digits";
  // With #FILE as the first label the text reference plays no part, and with #LINE as the last
  // label the line reference plays none.
  EXPECT_EQ(MakeHitTemplate("s1", "T2", Setting({"#FILE", "#AUTO"}, {"s", "n"})), hit("s[@n='s1']"));
  EXPECT_EQ(MakeHitTemplate("s1", "T2", Setting({"text", "id"}, {"#LINE", "#AUTO"})), hit("text[@id='T2']"));
  // An apostrophe in the value switches the XPath literal to double quotes, written as &quot;
  // because the match attribute is itself in double quotes.
  EXPECT_EQ(MakeHitTemplate("it's", "", Setting()), hit("s[@n=&quot;it's&quot;]"));
  // XPath 1.0 has no escape inside a literal, so a value with both kinds of quote is put together
  // by concat from 'a', the apostrophe in double quotes, and 'b"c'.
  EXPECT_EQ(MakeHitTemplate("a'b\"c", "", Setting()), hit("s[@n=concat('a',&quot;'&quot;,'b&quot;c')]"));
  XslSetting none = Setting();
  none.hasLabels = false;
  EXPECT_EQ(MakeHitTemplate("s1", "1", none), "");
}

// Runs an XSL file over an XML file; the HTML, or the processor's message
// after "ERROR: ".
std::string Transform(const std::filesystem::path& xml, const std::filesystem::path& xsl) {
  // This has to come before the Xalan set-up. Exit handlers and destructors of statics run in
  // reverse order, so the handler registered later runs while this object still exists.
  static platform::XmlPlatform platform;
  // A local static, so the set-up runs once however often Transform is called.
  static const bool initialised = [] {
    xalanc::XalanTransformer::initialize();
    // Xalan ends before Xerces, which the platform object holds.
    std::atexit([] { xalanc::XalanTransformer::terminate(); });
    return true;
  }();
  (void)initialised;
  std::ostringstream out;
  xalanc::XalanTransformer transformer;
  const int rc = transformer.transform(xalanc::XSLTInputSource(xml.c_str()), xalanc::XSLTInputSource(xsl.c_str()),
                                       xalanc::XSLTResultTarget(out));
  return rc == 0 ? out.str() : std::string("ERROR: ") + transformer.getLastError();
}

TEST(XslGenerateTest, EveryKindTransforms) {
  const std::filesystem::path dir = std::filesystem::path(testing::TempDir()) / "xsl_generate_test";
  std::filesystem::create_directories(dir);
  const std::filesystem::path xml = dir / "text.xml";
  ASSERT_TRUE(platform::replaceFileContents(
                  xml,
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                  "<corpus><text><s n=\"s1\"><szó típus=\"ige\">fut</szó> <w type=\"x\" lemma=\"kutya\">kutya</w>"
                  "<note>rejtett</note></s><s n=\"it's\">ket</s></text></corpus>")
                  .isOk());
  CStyleSheet sheet;
  // The path decides where the output goes: the same folder and stem with the extension .xsl. The
  // file itself need not exist for this test.
  sheet.path = dir / "minta.tvy";
  auto word = NamesRule({"szó"});
  word->conditions = {{"típus", 1, "ige"}};
  word->Prop(kFontStyle).SetInt(1, 2);
  word->Prop(kColor).SetColour(0, 0x00FF00, "");
  word->Prop(kBefore).value.content = {{0, "«", ""}};
  word->Prop(kBefore).SetContentState();
  sheet.AddRule(std::move(word));
  auto fly = NamesRule({"w"});
  fly->conditions = {{"type", 1, "x"}};
  fly->Prop(kFlyby).value.content = {{0, "Lemma: ", ""}, {1, "", "lemma"}};
  fly->Prop(kFlyby).SetContentState();
  sheet.AddRule(std::move(fly));
  auto gone = NamesRule({"note"});
  gone->Prop(kDisplay).SetInt(2, 3);
  sheet.AddRule(std::move(gone));
  auto quoted = NamesRule({"s"});
  // The apostrophe takes the quoting through a real XSLT processor; the DIV around "ket" further
  // down shows that the condition matched.
  quoted->conditions = {{"n", 1, "it's"}};
  quoted->Prop(kDisplay).SetInt(0, 3);
  sheet.AddRule(std::move(quoted));
  auto every = std::make_unique<CStyleRule>();
  every->kind = CStyleRule::kEvery;
  every->Prop(kFontFamily).SetString(0, "Noto Sans");
  sheet.AddRule(std::move(every));

  std::filesystem::path written;
  // Text "0" is the first text and line "s1" is in it, so the hit anchor must appear in the HTML.
  ASSERT_TRUE(GenerateXsl(sheet, "s1", "0", Setting(), written).isOk());
  EXPECT_EQ(written, dir / "minta.xsl");
  std::string text;
  ASSERT_TRUE(platform::readWholeFile(written, text).isOk());
  // 38 characters of XML declaration and the CR LF that ends the line.
  EXPECT_EQ(text.substr(0, 40), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n");
  const std::string html = Transform(xml, written);
  // This font comes from the setting, not from a rule: the sheet's own kEvery rule names Noto
  // Sans.
  EXPECT_NE(html.find("STYLE=\"font-family: DejaVu Sans;\">"), std::string::npos) << html;
  EXPECT_NE(html.find("font-style: italic;color: #00FF00;\">"), std::string::npos) << html;
  EXPECT_NE(html.find("fut</SPAN>"), std::string::npos) << html;
  EXPECT_NE(html.find("<A name=\"hit\">"), std::string::npos) << html;
  EXPECT_NE(html.find("text=\"Lemma: kutya\""), std::string::npos) << html;
  EXPECT_EQ(html.find("rejtett"), std::string::npos) << html;
  EXPECT_NE(html.find("<DIV STYLE=\"font-family: Noto Sans;\">ket</DIV>"), std::string::npos) << html;

  // No references: no hit template; the default XSL, with and without one.
  ASSERT_TRUE(GenerateXsl(sheet, "", "", Setting(), written).isOk());
  EXPECT_EQ(Transform(xml, written).find("name=\"hit\""), std::string::npos);
  for (const std::string& line : {std::string("s1"), std::string()}) {
    ASSERT_TRUE(GenerateDefaultXsl(dir, line, "", Setting(), written).isOk());
    EXPECT_EQ(written, dir / "dulp.xsl");
    const std::string plain = Transform(xml, written);
    EXPECT_EQ(plain.find("ERROR"), std::string::npos) << plain;
    EXPECT_NE(plain.find("fut kutya"), std::string::npos) << plain;
    // The anchor must be there exactly when a line reference was given.
    EXPECT_EQ(plain.find("<A name=\"hit\">") != std::string::npos, !line.empty()) << plain;
  }
  // A sheet of "*" and path rules only: the fixed lines.
  CStyleSheet pathOnly;
  // A path without an extension gets .xsl added.
  pathOnly.path = dir / "path-only";
  auto p = std::make_unique<CStyleRule>();
  p->kind = CStyleRule::kPath;
  p->pathText = "s w";
  p->CompilePath();
  p->Prop(kFontWeight).SetInt(1, 2);
  pathOnly.AddRule(std::move(p));
  ASSERT_TRUE(GenerateXsl(pathOnly, "", "header", Setting(), written).isOk());
  EXPECT_EQ(written, dir / "path-only.xsl");
  EXPECT_EQ(Transform(xml, written).find("ERROR"), std::string::npos);
  // A folder that does not exist is reported through the returned status.
  EXPECT_FALSE(GenerateDefaultXsl(dir / "missing", "", "", Setting(), written).isOk());
}

}  // namespace
}  // namespace display
