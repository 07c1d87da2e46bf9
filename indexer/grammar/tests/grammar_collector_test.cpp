// indexer/grammar/tests/grammar_collector_test.cpp
//
// What the collector keeps, seen through the dsc.txt lines it writes: value
// caps, keys that record nothing, documents and their labels.
#include "indexer/grammar/grammar_collector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "indexer/grammar/tests/grammar_fixture.h"
#include "platform/format.h"
#include "platform/namespaces.h"
#include "platform/text.h"

namespace grammar_test {
namespace {

using indexer::CGrammarCollector;

// Searching with rfind from position 0 can match only at the start of a line. Callers end the
// prefix with a blank, so "att " does not also pick up "attb " lines.
std::vector<std::string> linesStartingWith(const std::vector<std::string>& lines,
                                           std::string_view prefix) {
  std::vector<std::string> out;
  for (const std::string& l : lines)
    if (l.rfind(prefix, 0) == 0) out.push_back(l);
  return out;
}

// Four digits make text order and number order agree, v0999 before v1000, so expected positions
// hold whether values are listed sorted or as they came.
std::u16string numbered(const char16_t* prefix, int i) {
  return platform::format(u"%s%04d", prefix, i);
}

// GoogleTest builds a new fixture for each test, so keys one test adds to header_ do not reach
// another. Collectors are given its address and, being locals of the test body, are gone before
// it.
class GrammarCollectorTest : public ::testing::Test {
 protected:
  GrammarCollectorTest() { fillSampleHeader(header_); }
  corpus_model::CTarvHeaderReader header_;
};

TEST_F(GrammarCollectorTest, CodeBookHoldsAtMost101Values) {
  struct Case {
    const char* why;
    int distinct;
    bool repeatAfter;
    std::size_t items;  // 0: the menu is gone
  };
  const Case cases[] = {
      {"101 distinct values keep the code book", 101, false, 101},
      {"a use of a known value after the 101st drops it", 101, true, 0},
      {"a 102nd distinct value drops it", 102, false, 0},
  };
  for (const Case& c : cases) {
    CGrammarCollector collector;
    collector.SetHeaderReader(&header_);
    collector.AddElement(u"w", u"");
    for (int i = 0; i < c.distinct; ++i)
      collector.AddAttribute(u"w", u"", u"type", u"", numbered(u"v", i), false);
    // v0000 is already in the code book, so the distinct count stays at 101; the menu goes because
    // of a further use, not a new value.
    if (c.repeatAfter) collector.AddAttribute(u"w", u"", u"type", u"", u"v0000", false);
    std::vector<std::string> body = dscBody(collector);
    EXPECT_EQ(linesStartingWith(body, "item ").size(), c.items) << c.why;
    EXPECT_EQ(linesStartingWith(body, "menu ").size(), c.items > 0 ? 1u : 0u) << c.why;
    // Losing the code book must not lose the attribute: its own line is expected in all three
    // cases.
    EXPECT_EQ(linesStartingWith(body, "att type ").size(), 1u) << c.why;
  }
}

TEST_F(GrammarCollectorTest, KeyKeepsAtMost1001ValuesAndStopsCountingThem) {
  CGrammarCollector c;
  c.SetHeaderReader(&header_);
  // Offers v0000 to v1001, one more than is kept, so v1001 is the value that must be missing
  // below.
  for (int i = 0; i < 1002; ++i) c.AddKeyValue(u"pos", numbered(u"v", i));
  c.AddKeyValue(u"pos", u"v0000");  // no longer counted
  std::vector<std::string> pos = linesStartingWith(dscBody(c), "pos pos ");
  ASSERT_EQ(pos.size(), 1002u);  // 1001 values and the default
  // The count is 1 although v0000 was added twice, because the second use came after the limit was
  // passed.
  EXPECT_EQ(pos.front(), "pos pos v0000 1 v0000");
  EXPECT_EQ(pos[1000], "pos pos v1000 1 v1000");
  EXPECT_EQ(pos.back(), "pos pos X 0 X");
}

TEST_F(GrammarCollectorTest, KeysRecordOnlyWhatTheHeaderDeclares) {
  // The sample header already holds form, pos, lem and never. The number in a catt line counts
  // keys from 0 without form, and keys that record nothing still take a number: orphan 3, noattr
  // 4, glob 5, named 6.
  header_.keys.push_back(key(u"orphan", u"", u"undeclared", u"type"));
  header_.keys.push_back(key(u"noattr", u"", u"w", u"undeclared"));
  header_.keys.push_back(key(u"glob", u"Global", u"w", u"lang"));
  header_.keys.push_back(key(u"named", u"Name", u"p", u""));
  header_.keys.back().nameSource = true;
  struct Case {
    const char16_t* ident;
    const char* line;  // nullptr: nothing recorded
  };
  const Case cases[] = {
      {u"form", nullptr},             // the form key is never among the keys
      {u"nope", nullptr},             // not in the header
      {u"orphan", nullptr},           // its element is not declared
      {u"noattr", nullptr},           // its attribute is declared nowhere
      {u"glob", "catt glob 5 lang"},  // the attribute is a global one
      {u"named", "catt named 6 "},    // name() needs no attribute
  };
  for (const Case& k : cases) {
    CGrammarCollector c;
    c.SetHeaderReader(&header_);
    c.AddKeyValue(k.ident, u"v");
    // The second use must not write a second catt line.
    c.AddKeyValue(k.ident, u"v");
    std::vector<std::string> catt = linesStartingWith(dscBody(c), "catt ");
    std::vector<std::string> expected;
    if (k.line != nullptr) expected.push_back(k.line);
    EXPECT_EQ(catt, expected) << platform::utf16ToUtf8(k.ident);
  }
}

TEST_F(GrammarCollectorTest, PseudoAttributesAreNotReported) {
  CGrammarCollector c;
  c.SetHeaderReader(&header_);
  c.AddElement(u"p", u"");
  c.AddAttribute(u"p", u"", u"unit", platform::kCorpusNamespace, u"1", true);
  // An ordinary attribute goes in as well, so the test cannot pass merely because no attribute
  // lines were written.
  c.AddAttribute(u"p", u"", u"n", u"", u"1", false);
  EXPECT_EQ(linesStartingWith(dscBody(c), "att "),
            std::vector<std::string>{"att n / CDATA 0 Number"});
}

TEST_F(GrammarCollectorTest, OneElementEntryPerNameKeepsTheFirstNamespace) {
  CGrammarCollector c;
  c.SetHeaderReader(&header_);
  c.AddElement(u"q", u"urn:a");
  c.AddElement(u"q", u"urn:b");
  c.AddElement(u"q", u"");
  EXPECT_EQ(linesStartingWith(dscBody(c), "elt "), std::vector<std::string>{"elt q urn:a b "});
}

TEST_F(GrammarCollectorTest, UsesInsideTheBibliographyMarkTheirEntries) {
  CGrammarCollector c;
  c.SetHeaderReader(&header_);
  c.AddElement(u"p", u"");
  c.AddAttribute(u"p", u"", u"n", u"", u"1", false);
  c.AddAttribute(u"p", u"", u"rend", u"", u"x", false);
  c.SetInBibliography(true);
  c.AddElement(u"p", u"");
  c.AddAttribute(u"p", u"", u"rend", u"", u"y", false);
  c.SetInBibliography(false);
  c.AddElement(u"text", u"");
  // One pass over the body keeps element and attribute lines in their written order, which is part
  // of what is compared.
  std::vector<std::string> bib;
  for (const std::string& line : dscBody(c))
    if (line.rfind("eltb ", 0) == 0 || line.rfind("attb ", 0) == 0) bib.push_back(line);
  // Every attribute of a bibliography element is listed, whether or not it
  // was met there; elements met only outside are not.
  EXPECT_EQ(bib, (std::vector<std::string>{"eltb p", "attb n", "attb rend"}));
}

TEST_F(GrammarCollectorTest, DocumentsGetTheirWordsRegionsAndClasses) {
  CGrammarCollector c;
  c.SetHeaderReader(&header_);
  c.SetDocumentClass(0, 1, u"text", u"type");  // no document yet: ignored
  // The number is the running word count at which the document starts. The next call closes it, so
  // x gets 12 - 10 = 2 words, and the region counts passed with a call belong to the document
  // being closed.
  c.NewDocument(u"x", 10, {});
  c.SetDocumentClass(0, 1, u"text", u"type");
  c.SetDocumentClass(7, 0, u"text", u"type");  // no such taxonomy: ignored
  const std::int64_t xRegions[] = {1, 2};
  c.NewDocument(u"y", 12, xRegions);
  c.SetDocumentClass(1, 1, u"", u"");
  const std::int64_t yRegions[] = {3};  // a short list counts 0 for the rest
  c.NewDocument(u"x", 15, yRegions);
  // x again: its entry is reopened and its words add up.
  const std::int64_t lastRegions[] = {4, 1};
  // An empty label closes the last document without opening another. x ends with 2 + 4 = 6 words
  // and regions 1 + 4 = 5 and 2 + 1 = 3. The two numbers between are its classes, one per
  // taxonomy, written as index plus 1, with 0 for none.
  c.NewDocument(u"", 19, lastRegions);
  EXPECT_EQ(linesStartingWith(dscBody(c), "text "),
            (std::vector<std::string>{"text x 6 2 0 5 3", "text y 3 0 2 3 0"}));
}

TEST_F(GrammarCollectorTest, UniqueDocumentLabelNumbersRepeats) {
  CGrammarCollector c;
  c.SetHeaderReader(&header_);
  EXPECT_EQ(c.UniqueDocumentLabel(u"A"), u"A");
  // Takes A3 in advance, so the numbering below has to step from A2 to A4.
  c.NewDocument(u"A3", 0, {});
  std::vector<std::u16string> labels;
  for (int i = 0; i < 14; ++i) {
    std::u16string label = c.UniqueDocumentLabel(u"A");
    EXPECT_EQ(c.UniqueDocumentLabel(u"A"), label) << "asking again registers nothing";
    c.NewDocument(label, 0, {});
    labels.push_back(label);
  }
  EXPECT_EQ(labels,
            (std::vector<std::u16string>{u"A", u"A0", u"A1", u"A2", u"A4", u"A5", u"A6", u"A7",
                                         u"A8", u"A9", u"A10", u"A11", u"A12", u"A13"}));
  // The number is appended to the whole label, so A1 tries A10, A11 and so on until A14 is free.
  EXPECT_EQ(c.UniqueDocumentLabel(u"A1"), u"A14") << "A1 and A10 .. A13 are taken";
}

}  // namespace
}  // namespace grammar_test
