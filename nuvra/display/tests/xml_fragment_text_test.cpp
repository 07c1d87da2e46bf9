// The plain text of XML fragments as header values and contexts come.
#include "nuvra/display/xml_fragment_text.h"

#include <gtest/gtest.h>

namespace {

TEST(XmlFragmentToTextTest, DropsMarkupAndResolvesReferences) {
  struct Case {
    const char* why;
    std::u16string fragment;
    std::u16string text;
  };
  // Text that comes out of a reference or a CDATA section is not read again as markup, so the <b>
  // made from "&lt;b&gt;" survives while a literal tag is dropped.
  const Case cases[] = {
      {"plain text stays", u"abc", u"abc"},
      {"tags go, leading blanks too", u"  <title lang=\"en\">The <hi>sea</hi></title>", u"The sea"},
      {"predefined references", u"a &lt;b&gt; &amp; &quot;c&quot; &apos;", u"a <b> & \"c\" '"},
      {"numeric references, above U+FFFF as a pair", u"&#233;&#x20AC;&#x1F600;", u"\u00e9\u20ac\U0001F600"},
      {"an unknown or broken reference stays text", u"&nbsp; & x &#xZZ;", u"&nbsp; & x &#xZZ;"},
      {"a character reference to a surrogate stays text", u"&#xD800;", u"&#xD800;"},
      {"comments go, CDATA stays as its text", u"a<!-- <b> -->b<![CDATA[<c>]]>", u"ab<c>"},
      {"a '<' that opens no markup stays", u"1 < 2", u"1 < 2"},
      {"only blanks give nothing", u" \t\r\n", u""},
  };
  // An unresolved reference is kept letter for letter, unlike in EntityCharacter, which gives '?'
  // for an unknown name. EXPECT lets the remaining cases run after a failure.
  for (const Case& c : cases) EXPECT_EQ(XmlFragmentToText(c.fragment), c.text) << c.why;
}

}  // namespace
