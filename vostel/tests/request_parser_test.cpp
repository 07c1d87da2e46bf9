// vostel/tests/request_parser_test.cpp
#include "vostel/request_parser.h"

#include <gtest/gtest.h>

#include "vostel/tests/vostel_fixture.h"

namespace vostel {
namespace {

using testing::u16;

ParseResult parse(std::u16string_view line, ParsedRequest& out) { return parseRequest(line, out); }

TEST(RequestParserTest, CommandWords) {
  const struct {
    std::u16string line;
    ParseResult result;
    int command;
  } cases[] = {
      {u"INFO", ParseResult::kOk, kINFO},
      {u"  solve q1 <cql/>", ParseResult::kOk, kSOLVE},  // blanks, lower case
      {u"SoLvEx q1", ParseResult::kOk, kSOLVEX},
      {u"", ParseResult::kNoCommand, -1},
      {u"   ", ParseResult::kNoCommand, -1},
      {u"INFOX", ParseResult::kNoCommand, -1},    // a name and one more letter
      {u"\tINFO", ParseResult::kNoCommand, -1},   // only blanks are skipped
      {u"INFO\tx", ParseResult::kNoCommand, -1},  // the word runs to a blank
      {u"NOSGMLX", ParseResult::kNoCommand, -1},  // past the 80 looked-up names
      {u"WTOPOS", ParseResult::kNoCommand, -1},
      {u"AKCLEAR key", ParseResult::kOk, kAKCLEAR},
      // Units keep their low 8 bits: U+0149 is 'I'.
      {std::u16string(1, char16_t(0x0149)) + u"NFO", ParseResult::kOk, kINFO},
  };
  for (const auto& c : cases) {
    ParsedRequest r;
    EXPECT_EQ(parse(c.line, r), c.result) << testing::u8(c.line);
    EXPECT_EQ(r.command, c.command) << testing::u8(c.line);
  }
}

TEST(RequestParserTest, WordsQuotesAndWhiteSpace) {
  ParsedRequest r;
  ASSERT_EQ(parse(u"LOOKUPA \"two words\" third", r), ParseResult::kOk);
  EXPECT_EQ(r.text(0), "two words");
  EXPECT_EQ(r.text(1), "third");

  ASSERT_EQ(parse(u"SQTABLE \t a\r\n\v\fb", r), ParseResult::kOk);  // every white space
  EXPECT_EQ(r.text(0), "a");
  EXPECT_EQ(r.text(1), "b");

  ASSERT_EQ(parse(u"LOOKUPA \"open to the end", r), ParseResult::kOk);  // no closing quote
  EXPECT_EQ(r.text(0), "open to the end");
  EXPECT_EQ(r.text(1), "");

  ASSERT_EQ(parse(u"LOOKUPA \"\" b", r), ParseResult::kOk);
  EXPECT_EQ(r.text(0), "");
  EXPECT_EQ(r.text(1), "b");

  // Missing arguments: empty texts, 0, an empty list; text after the last
  // argument is ignored.
  ASSERT_EQ(parse(u"THIN a", r), ParseResult::kOk);
  EXPECT_EQ(r.text(0), "a");
  EXPECT_EQ(r.text(1), "");
  EXPECT_EQ(r.number(2), 0);
  ASSERT_EQ(parse(u"OPEN a b c", r), ParseResult::kOk);
  EXPECT_EQ(r.text(0), "a");

  // A second request starts from clean slots.
  ASSERT_EQ(parse(u"OPEN", r), ParseResult::kOk);
  EXPECT_EQ(r.text(0), "");

  // Wide words and lines keep their units; 8-bit ones keep the low byte.
  ASSERT_EQ(parse(u"AKSTAT \u0101bc d\u00e9", r), ParseResult::kOk);
  EXPECT_EQ(r.wide(0), u"\u0101bc");
  EXPECT_EQ(r.wide(1), u"d\u00e9");
  ASSERT_EQ(parse(u"OPEN \u0141b", r), ParseResult::kOk);
  EXPECT_EQ(r.text(0), "Ab");
  ASSERT_EQ(parse(u"SOLVE q   <cql>a  b</cql>  ", r), ParseResult::kOk);
  EXPECT_EQ(r.wide(1), u"<cql>a  b</cql>  ");
  // The wide line skips blanks only; the 8-bit line every white space.
  ASSERT_EQ(parse(u"SOLVE q \t<cql/>", r), ParseResult::kOk);
  EXPECT_EQ(r.wide(1), u"\t<cql/>");
  ASSERT_EQ(parse(u"SCDEF n \t a line  ", r), ParseResult::kOk);
  EXPECT_EQ(r.text(1), "a line  ");
}

TEST(RequestParserTest, LimitsOfEachReader) {
  const std::u16string q(1, u'"');
  const struct {
    std::u16string command;  // the argument follows it
    std::size_t fits;        // the longest argument that is read
    bool word;               // a word (quotes count), else the rest of the line
  } cases[] = {
      {u"LOG ", 19, true},         // code 1
      {u"PWD a ", 19, true},       // code 2
      {u"WORDLIST a ", 19, true},  // code 6
      {u"OPEN ", 79, true},        // code 3
      {u"GETPOS ", 79, true},      // code 12
      {u"TRACE ", 99, true},       // code 4
      {u"GETHEAD a ", 99, true},   // code 10
      {u"SCDEF a ", 1999, false},  // code 5
      {u"FILTER a ", 19, false},   // code 8
      {u"SOLVE a ", 1999, false},  // code 11
  };
  for (const auto& c : cases) {
    ParsedRequest r;
    const std::u16string fits(c.fits, u'7');
    EXPECT_EQ(parse(c.command + fits, r), ParseResult::kOk) << testing::u8(c.command);
    EXPECT_EQ(parse(c.command + fits + u"7", r), ParseResult::kOverflow) << testing::u8(c.command);
    if (c.word) {  // quoted words count the same units
      EXPECT_EQ(parse(c.command + q + fits + q, r), ParseResult::kOk) << testing::u8(c.command);
      EXPECT_EQ(parse(c.command + q + fits + u"7" + q, r), ParseResult::kOverflow)
          << testing::u8(c.command);
    }
  }
}

TEST(RequestParserTest, Integers) {
  const struct {
    std::u16string arg;
    std::int32_t value;
  } cases[] = {
      {u"42", 42},       {u"-17", -17},        {u"+5", 5},
      {u"12abc", 12},    {u"abc", 0},          {u"", 0},
      {u"--3", 0},       {u"99999999999", 2147483647},
      {u"-99999999999", -2147483647 - 1},      {u"\"3 4\"", 3},
  };
  for (const auto& c : cases) {
    ParsedRequest r;
    ASSERT_EQ(parse(u"TRACE " + c.arg, r), ParseResult::kOk);
    EXPECT_EQ(r.number(0), c.value) << testing::u8(c.arg);
  }
}

TEST(RequestParserTest, NumberLists) {
  const struct {
    std::u16string rest;
    std::vector<std::int32_t> numbers;
  } cases[] = {
      {u"3 x7 12", {3, 7, 12}},
      {u"", {}},
      {u"   ", {}},
      {u"1,2", {12}},         // only a blank ends a number
      {u"5 5", {5, 5}},
      {u"4\t5", {45}},
      {u" 8  9 ", {8, 9}},
      {u"x y", {}},
  };
  for (const auto& c : cases) {
    ParsedRequest r;
    ASSERT_EQ(parse(u"SQTABLE a b " + c.rest, r), ParseResult::kOk);
    EXPECT_EQ(r.numbers, c.numbers) << testing::u8(c.rest);
    EXPECT_EQ(r.number(2), static_cast<std::int32_t>(c.numbers.size()));
  }
  // At most 1,000 numbers are kept; the reader never fails.
  std::u16string many;
  for (int i = 0; i < 1200; ++i) many += u16(std::to_string(i)) + u" ";
  ParsedRequest r;
  ASSERT_EQ(parse(u"SQTABLE a b " + many, r), ParseResult::kOk);
  ASSERT_EQ(r.numbers.size(), 1000u);
  EXPECT_EQ(r.numbers.back(), 999);
}

TEST(RequestParserTest, CommandWordForTheLog) {
  std::size_t end = 0;
  EXPECT_EQ(commandWord(u"  pwd user secret", end), "PWD");
  EXPECT_EQ(end, 5u);
}

}  // namespace
}  // namespace vostel
