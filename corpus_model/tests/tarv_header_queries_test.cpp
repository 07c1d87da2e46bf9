/*
 * Checks the lookups that answer questions from records already read, such as the flags of an
 * element, the policy of an attribute and the class a text's codes name. The fixture loads
 * full_header.xml and reads its sections without an error before each test, so the expected values
 * rest on what that file declares. Some tests then edit the records in place to reach cases the
 * file lacks; gtest builds a new fixture per test, so an edit does not spread. Splitting codes and
 * matching classes are static and work from their arguments alone.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corpus_model/tarv_header_reader.h"
#include "corpus_model/tests/header_fixture.h"
#include "platform/text.h"

namespace corpus_model {
namespace {

using testing::FixturePath;
using testing::MakeHeader;
using testing::ReadAllSections;

constexpr std::u16string_view kXml = u"http://www.w3.org/XML/1998/namespace";
constexpr std::u16string_view kMathMl = u"http://www.w3.org/1998/Math/MathML";

std::string u8(std::u16string_view s) { return platform::utf16ToUtf8(s); }

_attspec Attribute(std::u16string name, int policy) {
  _attspec a;
  a.name = std::move(name);
  a.policy = policy;
  return a;
}

class HeaderQueriesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(reader_.Load(FixturePath("full_header.xml")), 0);
    ASSERT_TRUE(ReadAllSections(reader_));
    ASSERT_EQ(reader_.errorCount(), 0);
  }
  CTarvHeaderReader reader_;
};

TEST_F(HeaderQueriesTest, GetElementFlags) {
  struct Case {
    const char* why;
    std::u16string_view name, ns;
    int flags;
  };
  // The word-element test comes first: w has a stored policy of 21 and num is not declared, yet
  // both give 40. Otherwise name and namespace must both match a declaration, so math without its
  // namespace gets 42 like the undeclared table.
  const Case cases[] = {
      {"a word element, whatever its policy says", u"w", u"", 40},
      {"a word element in any namespace", u"num", u"http://example.org", 40},
      {"policy all", u"text", u"", 21},
      {"policy markup", u"div", u"", 17},
      {"declared without policy", u"p", u"", 42},
      {"namespaced element, matching namespace", u"math", kMathMl, 0},
      {"namespaced element, no namespace given", u"math", u"", 42},
      {"undeclared", u"table", u"", 42},
  };
  for (const Case& c : cases) EXPECT_EQ(reader_.GetElementFlags(c.name, c.ns), c.flags) << c.why;
}

TEST_F(HeaderQueriesTest, GetAttributePolicy) {
  struct Case {
    const char* why;
    std::u16string_view element, attribute;
    int policy;
  };
  const Case cases[] = {
      {"taxonomy on text", u"text", u"decls", kPolicyTaxonomy},
      {"joinfrom on note", u"note", u"target", kPolicyJoinFrom},
      {"the global attribute wins, namespace not compared", u"anchor", u"id", kPolicyJoinTo},
      {"first element record of the name", u"s", u"n", kPolicyNone},
      {"declared, default policy", u"div", u"type", kPolicyContent},
      {"undeclared attribute of a declared element", u"p", u"rend", kPolicyUndeclared},
      {"undeclared element", u"table", u"rend", kPolicyUndeclared},
  };
  for (const Case& c : cases)
    EXPECT_EQ(reader_.GetAttributePolicy(c.element, c.attribute), c.policy) << c.why;

  // A global declaration takes precedence over the element's own.
  reader_.FindElement(u"hi")->attributes.push_back(Attribute(u"lang", kPolicyNone));
  // hi now declares lang with kPolicyNone, so getting kPolicyContent proves the global record was
  // used.
  EXPECT_EQ(reader_.GetAttributePolicy(u"hi", u"lang"), kPolicyContent);
}

TEST_F(HeaderQueriesTest, IsGlobalAttribute) {
  struct Case {
    const char* why;
    std::u16string_view element, elementNs, attribute, attributeNs;
    bool global;
  };
  const Case cases[] = {
      {"global, no namespace", u"p", u"", u"lang", u"", true},
      {"global in the XML namespace", u"p", u"", u"id", kXml, true},
      {"global name, other namespace", u"p", u"", u"id", u"", false},
      {"declared on the element", u"s", u"", u"n", u"", false},
      {"neither", u"p", u"", u"rend", u"", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(reader_.IsGlobalAttribute(c.element, c.elementNs, c.attribute, c.attributeNs),
              c.global)
        << c.why;

  // The precedence is the reverse of GetAttributePolicy: here a declaration on the element hides
  // the global one, provided the element's namespace matches too.
  reader_.FindElement(u"q")->attributes.push_back(Attribute(u"lang", kPolicyContent));
  EXPECT_FALSE(reader_.IsGlobalAttribute(u"q", u"", u"lang", u""))
      << "the element's own declaration makes it local";
  EXPECT_TRUE(reader_.IsGlobalAttribute(u"q", u"http://example.org", u"lang", u""))
      << "a q in another namespace is not the declared one";
}

TEST_F(HeaderQueriesTest, WordElementsAndTokenBreaks) {
  EXPECT_EQ(reader_.ClassifyWordElement(u"w"), 1);
  EXPECT_EQ(reader_.ClassifyWordElement(u"p"), 2);
  reader_.wordElements.clear();
  // 0 tells that no word elements are named at all, which callers must keep apart from 2, an
  // element that is not among them.
  EXPECT_EQ(reader_.ClassifyWordElement(u"w"), 0);

  EXPECT_FALSE(reader_.GetElementFlag(u"hi"));
  reader_.FindElement(u"hi")->disallowWithinWords = true;
  EXPECT_TRUE(reader_.GetElementFlag(u"hi"));
  EXPECT_FALSE(reader_.GetElementFlag(u"table"));
}

TEST(HeaderQueriesStaticTest, SplitCodes) {
  struct Case {
    std::u16string_view value;
    std::vector<std::u16string> codes;
  };
  const Case cases[] = {
      {u"", {}},
      {u" \t\n ", {}},
      {u"novel", {u"novel"}},
      {u"  novel\tc19\n\nc20a ", {u"novel", u"c19", u"c20a"}},
      {u"#unc\u00A0x", {u"#unc\u00A0x"}},  // U+00A0 is not a separator
  };
  for (const Case& c : cases) EXPECT_EQ(CTarvHeaderReader::SplitCodes(c.value), c.codes) << u8(c.value);

  std::u16string_view rest = u"  a  b";
  // NextToken skips leading separators and stops right after the token, so the rest still begins
  // with the separators before b.
  EXPECT_EQ(CTarvHeaderReader::NextToken(rest), u"a");
  EXPECT_EQ(rest, u"  b");
}

TEST_F(HeaderQueriesTest, MatchTaxonomyClass) {
  const _taxonomy& genre = reader_.taxonomies[0];  // fiction(novel, story), nonfiction(essay(travel), letter)
  struct Case {
    const char* why;
    std::vector<std::u16string> codes;
    bool found;
    std::u16string code;
    int classIndex;
    std::vector<bool> matched;
  };
  // A code replaces the best match only when its class lies strictly deeper, and matched marks the
  // codes that did so. With fiction then essay, depth 0 is beaten by depth 1, so both are marked
  // and the top-level index moves to 1; with travel then novel, depth 1 does not beat 2.
  const Case cases[] = {
      {"a top-level class", {u"fiction"}, true, u"fiction", 0, {true}},
      {"the deeper class of another top-level class wins", {u"fiction", u"essay"}, true, u"essay",
       1, {true, true}},
      {"a shallower code after a deeper one is not marked", {u"travel", u"novel"}, true, u"travel",
       1, {true, false}},
      {"equally deep: the first code found wins", {u"novel", u"letter"}, true, u"novel", 0,
       {true, false}},
      {"no code names a class", {u"c19", u"poem"}, false, u"#unc", 2, {false, false}},
      {"no codes at all", {}, false, u"#unc", 2, {}},
  };
  for (const Case& c : cases) {
    // The odd starting values show that the outputs are written even when nothing matches: the
    // code becomes the unclassified one and the index 2, the number of top-level classes in genre.
    int classIndex = -7;
    std::vector<bool> matched;
    std::u16string code = u"stale";
    EXPECT_EQ(CTarvHeaderReader::MatchTaxonomyClass(genre, c.codes, classIndex, matched, code),
              c.found)
        << c.why;
    EXPECT_EQ(code, c.code) << c.why;
    EXPECT_EQ(classIndex, c.classIndex) << c.why;
    EXPECT_EQ(matched, c.matched) << c.why;
  }

  int depth = -1;
  // The count starts at 0 for nonfiction itself, so essay is 1 and travel 2.
  EXPECT_TRUE(CTarvHeaderReader::MatchCategory(u"travel", genre.classes[1], 0, depth));
  EXPECT_EQ(depth, 2);
}

}  // namespace
}  // namespace corpus_model
