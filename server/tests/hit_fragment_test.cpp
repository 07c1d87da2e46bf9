// Tests of the hit context fragment: rendering, trimming and balancing on
// small sources (the marks "{" and "}" in a case's source stand for the
// hit's start and end), and well-formedness on arbitrary sources.
#include "server/hit_fragment.h"

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/text.h"
#include "server/tests/support/xml_check.h"

namespace server {
namespace {

// UTF-8 can be streamed into a gtest message, which a UTF-16 string cannot.
std::string u8(std::u16string_view s) { return platform::utf16ToUtf8(s); }

// The look-ups a fragment needs from outside its source, cut down to a few fixed answers, so that
// the cases below can reach both the known and the unknown branch of each.
class Services : public FragmentServices {
 public:
  // Returning 0 means that the name is unknown: the fragment then shows "?" inside the hns:entity
  // element, as the &nosuch; case expects.
  char16_t EntityCode(std::u16string_view name) const override {
    if (name == u"eacute") return 0xE9;
    if (name == u"amp") return '&';
    if (name == u"lt") return '<';
    if (name == u"gt") return '>';
    return 0;
  }
  // With nullopt the prefix still gets a declaration on the root, bound to a urn that ends in the
  // prefix itself; "zz" below takes that way.
  std::optional<std::u16string> PrefixUri(std::u16string_view prefix) const override {
    if (prefix == u"tei") return u"http://tei";
    return std::nullopt;
  }
};

// The root of a fragment with no language and no prefix to declare. Tests that expect xml:lang or
// further xmlns attributes pass their own root to expected().
const std::u16string kRoot = u"<hns:nuvra-hit xmlns:hns=\"http://www.marrowfen.org/ns/hit/1.0\">";
const std::u16string kEnd = u"</hns:nuvra-hit>";

// The fragment of a source whose "{" and "}" mark the hit.
std::u16string fragment(std::u16string marked, int m = -1, std::u16string_view language = u"") {
  // The opening mark is erased before the closing one is looked for, so both offsets count in the
  // source without marks, and the end is exclusive. "<p>a {b} c</p>" gives s = 5, then '}' is
  // found at 6, and the hit is the one character at 5. Both marks must be there, the opening one
  // first: erasing at npos throws std::out_of_range.
  const std::size_t s = marked.find(u'{');
  marked.erase(s, 1);
  const std::size_t e = marked.find(u'}');
  marked.erase(e, 1);
  FragmentRequest r;
  r.source = marked;
  r.hitStart = s;
  r.hitEnd = e;
  r.maxContext = m;
  r.language = language;
  return BuildHitFragment(r, Services());
}

// "S" and "E" in an expectation stand for the two hit marks.
std::u16string expected(std::u16string_view body, std::u16string_view root = kRoot) {
  // U+2402 becomes the hit-start element and U+2403 the hit-end element. Everything else is copied
  // as it stands, with no escaping, so a body has to be written as the finished markup, "&lt;" and
  // not "<".
  std::u16string out(root);
  for (char16_t c : body) {
    if (c == u'\u2402') out += u"<hns:hit-start/>";
    else if (c == u'\u2403') out += u"<hns:hit-end/>";
    else out.push_back(c);
  }
  return out + kEnd;
}

TEST(HitFragmentTest, RendersTrimsAndBalances) {
  // With the three characters of "<p>" this makes 50 before the hit. At m = 10 the last ten stay,
  // and the 40 left out are the tag and 37 letters.
  const std::u16string a47(47, u'a');
  struct Case {
    const char* why;
    std::u16string source;
    // How many UTF-16 units of source may stay on each side of the hit, markup included; -1 sets
    // no limit.
    int m;
    std::u16string body;  // \u2402 / \u2403 the hit marks
  };
  // The counts in n are source units, not visible characters: in "{a} bcdefgh</p>" with m = 2, "
  // b" stays and "cdefgh" (6) plus "</p>" (4) give 10. Where a limit would fall between two
  // surrogates, the whole pair goes: "ab", a pair and "cd" before the hit are 6 units, m = 3 would
  // cut at offset 3 inside the pair, so 2 units stay and 4 are omitted. Named references are
  // wrapped in hns:entity, while numeric ones turn into plain characters.
  const Case cases[] = {
      {"a hit inside a unit", u"<p>a {b} c</p>", -1, u"<p>a \u2402b\u2403 c</p>"},
      {"a slice cut inside a tag leaves the tag out", u"<p>one {two}</p>\n<p cla", -1,
       u"<p>one \u2402two\u2403</p>\n<hns:omitted-characters n=\"6\"/>"},
      {"m = 10 with 50 characters before: the cut falls in text, the end tag is re-opened",
       u"<p>" + a47 + u"{w}</p>", 10,
       u"<p hns:added=\"start\"><hns:omitted-characters n=\"40\"/>aaaaaaaaaa\u2402w\u2403</p>"},
      {"a start tag whose end lies beyond keeps its attributes and is closed", u"<s n=\"1\">x {y} z", -1,
       u"<s n=\"1\" hns:added=\"end\">x \u2402y\u2403 z</s>"},
      {"two end tags re-opened: the later stands first",
       u"x</b></a><a>{y}", -1,
       u"<a hns:added=\"start\"><b hns:added=\"start\">x</b></a><a hns:added=\"end\">\u2402y\u2403</a>"},
      {"entity references", u"{&amp;} &#65;&#x42; &eacute; &nosuch; &lt;", -1,
       u"\u2402<hns:entity original-name=\"amp\">&amp;</hns:entity>\u2403 AB <hns:entity "
       u"original-name=\"eacute\">\u00e9</hns:entity> <hns:entity original-name=\"nosuch\">?</hns:entity> "
       u"<hns:entity original-name=\"lt\">&lt;</hns:entity>"},
      {"a reference above U+FFFF is a surrogate pair; characters XML forbids are ?",
       u"&#x1F600;{w}&#1;&#0;&#x110000;", -1, u"\U0001F600\u2402w\u2403???"},
      {"references in attribute values", u"<a t=\"x&#34;y\" u='p&#39;q' v=\"&#60;&amp;&#38;\" w=\"&#x1F600;\">{w}</a>", -1,
       u"<a t=\"x&quot;y\" u='p&apos;q' v=\"&lt;&amp;&amp;\" w=\"\U0001F600\">\u2402w\u2403</a>"},
      {"a left trim never splits a surrogate pair", u"ab\U0001F600cd{w}", 3,
       u"<hns:omitted-characters n=\"4\"/>cd\u2402w\u2403"},
      {"a right trim never splits a surrogate pair", u"{w}ab\U0001F600cd", 3,
       u"\u2402w\u2403ab<hns:omitted-characters n=\"4\"/>"},
      {"the XML declaration is left out", u"<?xml version=\"1.0\"?>\n<t>{a}</t>", -1,
       u"<hns:omitted-characters n=\"21\"/>\n<t>\u2402a\u2403</t>"},
      {"a document type declaration is left out", u"<!DOCTYPE t [<!ENTITY e \"x>\">]><t>{a}</t>", -1,
       u"<hns:omitted-characters n=\"31\"/><t>\u2402a\u2403</t>"},
      {"a CDATA section is split by the marks", u"<![CDATA[ab{cd}ef]]>", -1,
       u"<![CDATA[ab]]>\u2402<![CDATA[cd]]>\u2403<![CDATA[ef]]>"},
      {"comments and processing instructions stay", u"<!-- c -->{a}<?pi x?>", -1,
       u"<!-- c -->\u2402a\u2403<?pi x?>"},
      {"a mark inside a tag moves to its edge", u"<p{ n=\"1\">a}</p>", -1, u"\u2402<p n=\"1\">a\u2403</p>"},
      {"]]> never appears in character data", u"{a}]]&#62;", -1, u"\u2402a\u2403]]&gt;"},
      {"a lone < or & is character data", u"{a} < b & c", -1, u"\u2402a\u2403 &lt; b &amp; c"},
      {"m = 0 keeps the hit and the tags at its edges only", u"<p>abc{d}ef</p>", 0,
       u"<hns:omitted-characters n=\"6\"/>\u2402d\u2403<hns:omitted-characters n=\"6\"/>"},
      {"the right trim counts what it leaves out", u"{a} bcdefgh</p>", 2,
       u"\u2402a\u2403 b<hns:omitted-characters n=\"10\"/>"},
  };
  for (const Case& c : cases) {
    const std::u16string got = fragment(c.source, c.m);
    EXPECT_EQ(u8(got), u8(expected(c.body))) << c.why;
    // Parsing the result as well guards the table itself: a wrong expectation that matched a wrong
    // output would pass the comparison above, but not this check if it were malformed.
    EXPECT_EQ(testing::xmlProblem(got), "") << c.why << "\n" << u8(got);
  }
}

TEST(HitFragmentTest, RootCarriesTheLanguageAndThePrefixesItNeeds) {
  EXPECT_EQ(u8(fragment(u"<p>{a}</p>", -1, u"de")),
            u8(expected(u"<p>\u2402a\u2403</p>",
                        u"<hns:nuvra-hit xmlns:hns=\"http://www.marrowfen.org/ns/hit/1.0\" xml:lang=\"de\">")));
  // A prefix bound outside the slice is declared on the root, with the
  // binding the corpus gives or, unknown, one that says so; a prefix the
  // slice binds itself is left alone.
  const std::u16string got = fragment(u"<tei:p>{a}</tei:p><zz:q/><d xmlns:x=\"u\"><x:e/></d>");
  // The comparison is textual, so the order of the declarations on the root counts too. The prefix
  // x is missing there because the d element inside the slice binds it.
  EXPECT_EQ(u8(got), u8(expected(u"<tei:p>\u2402a\u2403</tei:p><zz:q/><d xmlns:x=\"u\"><x:e/></d>",
                                  u"<hns:nuvra-hit xmlns:hns=\"http://www.marrowfen.org/ns/hit/1.0\" "
                                  u"xmlns:tei=\"http://tei\" xmlns:zz=\"urn:x-marrowfen:unbound-prefix:zz\">")));
  EXPECT_EQ(testing::xmlProblem(got), "");
}

// Pieces of markup, whole and broken, put together at random: whatever the
// source, the fragment parses.
TEST(HitFragmentTest, EveryFragmentIsWellFormed) {
  // Among the pieces are lone surrogate halves, which form a pair when they happen to meet, a
  // control character, openers without their closers, duplicate and unquoted attributes, and an
  // hns:added attribute like the one the fragment itself writes.
  const std::vector<std::u16string> pieces = {
      u"<a>", u"</a>", u"<b x=\"1\" y='&amp;'>", u"</b>", u"<c/>", u"text", u" ", u"\n", u"&amp;", u"&#65;",
      u"&#x1F600;", u"&", u"<", u">", u"]]", u"<!-- c -->", u"<!-- a -- b -->", u"<![CDATA[x<y]]>", u"<?p d?>",
      u"<?xml v?>", u"<!DOCTYPE d [<!ENTITY e 'x'>]>", u"\xD83D", u"\xDE00", u"\u0001", u"\u00e9", u"\U0001F600",
      u"<t:x>", u"</t:x>", u"<d xmlns:q=\"u\"><q:e/>", u"\"", u"'", u"=", u"<!--", u"-->", u"<![CDATA[", u"]]>",
      u"<?", u"?>", u"<b x=\"1\" x=\"2\">", u"<b x=1>", u"&nosuch;", u"&#;", u"<e a=\"<\">", u"<xmlns:e/>",
      u"</", u"<f\ng\n=\n\"h\"\n>", u"&eacute;", u"<a hns:added=\"x\">"};
  // The fixed seed gives the same sources on each run, so a failing round can be repeated. Adding
  // a piece or another call of random() changes the rounds that follow.
  std::mt19937 random(12);
  for (int round = 0; round < 4000; ++round) {
    std::u16string source;
    // 0 to 23 pieces; with none the source is empty, and the hit becomes 0-0.
    const int n = static_cast<int>(random() % 24);
    for (int i = 0; i < n; ++i) source += pieces[random() % pieces.size()];
    FragmentRequest r;
    r.source = source;
    // The start may equal the size of the source, and the end lies up to 7 units further, so a hit
    // can be empty or reach past the source: size 5, start 5 and length 7 ask for 5-12. Both
    // offsets may also fall inside a tag, a reference or a surrogate pair.
    r.hitStart = source.empty() ? 0 : random() % (source.size() + 1);
    r.hitEnd = r.hitStart + (source.empty() ? 0 : random() % 8);
    const int limits[] = {-1, 0, 1, 3, 10};
    r.maxContext = limits[random() % 5];
    // Every seventh round, from round 0 on, also puts a language on the root.
    r.language = round % 7 == 0 ? u"fr" : u"";
    const std::u16string got = BuildHitFragment(r, Services());
    ASSERT_EQ(testing::xmlProblem(got), "") << "round " << round << "\nsource: " << u8(source) << "\nhit "
                                             << r.hitStart << "-" << r.hitEnd << " m " << r.maxContext
                                             << "\nfragment: " << u8(got);
    // Well-formedness alone would accept a fragment that had lost its marks, so both are looked
    // for, even when the hit is empty or lies past the end.
    ASSERT_NE(got.find(u"<hns:hit-start/>"), std::u16string::npos);
    ASSERT_NE(got.find(u"<hns:hit-end/>"), std::u16string::npos);
  }
}

// A random well-formed piece of XML: text (with references, surrogate
// pairs), comments, CDATA sections, processing instructions and nested
// elements with attributes.
std::u16string randomXml(std::mt19937& random, int depth) {
  // Each piece is well-formed by itself, so they can be joined in any order and the result still
  // fits inside an element.
  static const std::vector<std::u16string> texts = {
      u"word ", u"two words ", u"\n", u"&amp;", u"&#65;", u"&eacute;", u"\U0001F600", u"\u00e9t\u00e9 ", u" ", u">"};
  static const std::vector<std::u16string> markup = {u"<!-- a comment -->", u"<![CDATA[raw < & >]]>", u"<?pi data?>",
                                                      u"<e/>", u"<br x=\"1\"/>"};
  std::u16string out;
  const int n = 1 + static_cast<int>(random() % 6);
  for (int i = 0; i < n; ++i) {
    // 0 to 4 adds text, 5 and 6 add markup, and 7 to 9 nest another p element. At depth 4 the last
    // three add nothing, which ends the recursion after four nested elements and may leave that
    // innermost content empty.
    const int pick = static_cast<int>(random() % 10);
    if (pick < 5) {
      out += texts[random() % texts.size()];
    } else if (pick < 7) {
      out += markup[random() % markup.size()];
    } else if (depth < 4) {
      out += u"<p n=\"x&#34;y\" q='&amp;'>" + randomXml(random, depth + 1) + u"</p>";
    }
  }
  return out;
}

// Making only the tokens around the hit gives what cutting the whole
// source gives.
TEST(HitFragmentTest, TokensAroundTheHitGiveTheWholeSourcesFragment) {
  std::mt19937 random(7);
  for (int round = 0; round < 3000; ++round) {
    // The wrapping element gives the source a single root, so it is well-formed as a whole. Only
    // the cuts and the hit can break a token here, unlike in the test above.
    const std::u16string source = u"<text>" + randomXml(random, 0) + randomXml(random, 0) + u"</text>";
    FragmentRequest r;
    r.source = source;
    r.hitStart = random() % (source.size() + 1);
    r.hitEnd = r.hitStart + random() % 12;
    // No -1 among these limits, so the context is bounded in every round.
    const int limits[] = {0, 1, 4, 15, 40};
    r.maxContext = limits[random() % 5];
    const std::u16string windowed = BuildHitFragment(r, Services());
    // The same request is used again with only this flag changed, so a difference between the two
    // fragments can come from nothing but how the tokens were made.
    r.tokeniseWhole = true;
    const std::u16string whole = BuildHitFragment(r, Services());
    // Equality is the main claim. The parse check after it needs only one of the two, as they are
    // the same by then.
    ASSERT_EQ(u8(windowed), u8(whole)) << "round " << round << " source " << u8(source) << " hit " << r.hitStart
                                       << "-" << r.hitEnd << " m " << r.maxContext;
    ASSERT_EQ(testing::xmlProblem(windowed), "") << u8(windowed);
  }
}

}  // namespace
}  // namespace server
