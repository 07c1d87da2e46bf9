// corpus_model/tests/lemmatiser_test.cpp
#include "corpus_model/lemmatiser.h"

#include <functional>

#include <gtest/gtest.h>

#include "corpus_model/tests/project_fixture.h"
#include "corpus_model/xslt_transform.h"

namespace corpus_model {
namespace {

using testing::ProjectTest;

// Loads small rule files before each test; a test may overwrite or remove one and load again.
class LemmatiserTest : public ProjectTest {
 protected:
  void SetUp() override {
    ProjectTest::SetUp();
    // A tag line starts in the first column, and its rules follow on lines starting with a blank:
    // form, then lemma. The second VVD block is there to show that it has no effect.
    Put("lemwordlist.c6",
        "VVD\n"
        " *Went go\n"
        " x\n"
        "NN1\n"
        " children child\n"
        " x@y wild\n"
        "VVD\n"
        " went wrong-block\n");
    // A rule is a pattern with an optional replacement, or a stem-length condition with an ending.
    // With "CCing C", running loses "ning" and gets back one n, giving run; ">2 ing" leaves sing
    // alone because its stem has one letter.
    Put("lemsuffixlist.c6",
        "VVG\n"
        " CCing C\n"
        " >2 ing\n"
        "VVZ\n"
        " <3 s\n"
        "NNL\n"
        " >3 s\n"
        "NNS\n"
        " <4 s\n"
        "NN0\n"
        " s x\n");
    // The first line ends in CR LF and the last starts with blanks, so both forms pass through
    // every test's load.
    Put("lemtaglist.c6",
        "VVD verb past\r\n"
        "VVG verb -ing\n"
        "AT0 STOP\n"
        "NNS common noun\n"
        "   not a tag line\n");
    // If this fails, GoogleTest skips the test body, so no test runs on tables that did not load.
    ASSERT_TRUE(lem_.Load(Root()));
  }
  // Checks the returned flag and hands back the text for the caller to compare; a wrong flag does
  // not stop the test.
  std::u16string Run(std::u16string_view word, std::u16string_view tag, std::u16string_view mode,
                     int expectedFlag) {
    std::u16string out;
    EXPECT_EQ(lem_.Lemmatise(word, tag, mode, out), expectedFlag)
        << platform::utf16ToUtf8(word) << "/" << platform::utf16ToUtf8(tag);
    return out;
  }
  CRuleLemmatiser lem_;
};

TEST_F(LemmatiserTest, Rules) {
  struct Case {
    const char* why;
    std::u16string word, tag, mode, out;
    int flag;
  };
  // Mode 0 asks for the lemma and mode 1 for the tag's class text. The flag is 0 in these cases
  // just for stop tags and for words beyond Latin-1. In x`Y the grave accent is 0x60 and the
  // rule's @ is 0x40, so they match by the same 32 that separates Y from y.
  const Case cases[] = {
      {"a doubled consonant before -ing", u"Running", u"VVG", u"0", u"run", 1},
      {"the pair must be one letter twice", u"helping", u"VVG", u"0", u"help", 1},
      {"a word rule's form matches ignoring case", u"WENT", u"VVD", u"0", u"go", 1},
      {"a form's bytes 32 apart match, letters or not", u"x`Y", u"NN1", u"0", u"wild", 1},
      {"only the first block of a repeated tag counts", u"went", u"VVD", u"0", u"go", 1},
      {"a one-letter form is its own lemma", u"x", u"VVD", u"0", u"x", 1},
      {"a stem-length condition", u"sing", u"VVG", u"0", u"sing", 1},
      {"a condition on the stem length, below", u"is", u"VVZ", u"0", u"i", 1},
      {"no rule: the word lower-cased", u"Table", u"NN1", u"0", u"table", 1},
      {"an ambiguity tag by its first part", u"children", u"NN1-VVZ", u"0", u"child", 1},
      {"the class text", u"went", u"VVD", u"1", u"verb past", 1},
      {"an unknown tag: the tag as given", u"dog", u"ZZ9-YY", u"1", u"ZZ9-YY", 1},
      {"a stop tag", u"The", u"AT0", u"0", u"the", 0},
      {"a stop tag's class", u"The", u"AT0", u"1", u"STOP", 0},
      {"NULL", u"anything", u"NULL", u"0", u"@", 1},
      {"punctuation tags", u"Word", u".", u"0", u"word", 1},
      {"a stem not longer than the condition", u"cats", u"NNL", u"0", u"cats", 1},
      {"a stem shorter than the condition", u"cats", u"NNS", u"0", u"cat", 1},
      {"a one-letter pattern takes no replacement", u"dogs", u"NN0", u"0", u"dog", 1},
      {"a class text of two words", u"cats", u"NNS", u"1", u"common noun", 1},
      {"an ambiguity tag's class by its first part", u"cats", u"NNS-VVZ", u"1", u"common noun", 1},
      {"a tag from the suffix list alone has an empty class", u"dogs", u"NN0", u"1", u"", 1},
      {"beyond Latin-1", u"λόγος", u"NN1", u"0", u"λόγος", 0},
      {"beyond Latin-1, mode 1", u"λόγος", u"NN1", u"1", u"UNK", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(Run(c.word, c.tag, c.mode, c.flag), c.out) << c.why;
}

TEST_F(LemmatiserTest, NullAndPunctuationTagsStartFresh) {
  // Once these took the class text and flag of the previous look-up's tag.
  EXPECT_EQ(Run(u"The", u"AT0", u"1", 0), u"STOP");
  // Follows a stop tag on purpose: had its result been carried over, this would give STOP and flag
  // 0.
  EXPECT_EQ(Run(u"anything", u"NULL", u"1", 1), u"NULL");
  // Sets the stop state again, so that the punctuation tags below also follow a STOP.
  EXPECT_EQ(Run(u"The", u"AT0", u"1", 0), u"STOP");
  EXPECT_EQ(Run(u"Word", u";", u"1", 1), u";");
  EXPECT_EQ(Run(u"Word", u",", u"0", 1), u"word");
}

TEST_F(LemmatiserTest, HeadWordFallsBackOnTheWord) {
  // HeadWord takes no lemmatiser, so the rules go into the global one; lem_, loaded in SetUp, is a
  // member of this fixture.
  ASSERT_TRUE(CRuleLemmatiser::Global().Load(Root()));
  EXPECT_EQ(HeadWord(u"Running", u"VVG", u"0"), u"run");
  EXPECT_EQ(HeadWord(u"The", u"AT0", u"0"), u"The") << "a stop tag gives the word as given";
  // Lemmatise gives STOP here with flag 0, but HeadWord gives UNK in modes 1 and 2 instead of that
  // class text.
  EXPECT_EQ(HeadWord(u"The", u"AT0", u"1"), u"UNK");
  EXPECT_EQ(HeadWord(u"The", u"AT0", u"2"), u"UNK");
  EXPECT_EQ(HeadWord(u"λόγος", u"NN1", u"0"), u"λόγος");
}

TEST_F(LemmatiserTest, AMissingFileLoadsNothing) {
  std::filesystem::remove(At("lemtaglist.c6"));
  EXPECT_FALSE(lem_.Load(Root()));
  // SetUp had loaded the tables already, so a count of 0 shows that the failed load also drops the
  // earlier ones.
  EXPECT_EQ(lem_.TagCount(), 0u);
  // Without rules each tag is unknown: mode 0 lower-cases the word and mode 1 gives back the tag,
  // both with flag 1.
  EXPECT_EQ(Run(u"Running", u"VVG", u"0", 1), u"running");
  EXPECT_EQ(Run(u"Running", u"VVG", u"1", 1), u"VVG");
}

TEST_F(LemmatiserTest, LongLinesAreCut) {
  // The rule line has 103 characters. Cut at 79, it keeps the leading blank and 78 letters and
  // loses its lemma, so the form stands for itself.
  Put("lemwordlist.c6", "NN1\n " + std::string(100, 'a') + " b\n");
  ASSERT_TRUE(lem_.Load(Root()));
  ASSERT_EQ(lem_.Warnings().size(), 1u);
  EXPECT_EQ(Run(std::u16string(78, u'a'), u"NN1", u"0", 1), std::u16string(78, u'a'));
}

// Tag lines "T0" ... "T<n-1>", each with rules made by rule(i).
std::string Blocks(int n, const std::function<std::string(int)>& rule = {}) {
  // Blocks(2) gives "T0\nT1\n". The test of rule is needed because calling an empty std::function
  // throws.
  std::string out;
  for (int i = 0; i < n; ++i) out += "T" + std::to_string(i) + "\n" + (rule ? rule(i) : "");
  return out;
}

TEST_F(LemmatiserTest, TheTablesAreBoundedAndWhatIsLeftOutIsSaid) {
  std::string suffixes41 = "NN1\n";
  for (int i = 0; i < 41; ++i) suffixes41 += " x" + std::to_string(i) + "y\n";
  suffixes41 += " s\n";  // the 42nd rule: left out, or dogs would give dog
  // Numbers start at 0, so w3999 is the 4000th rule, the last one kept, and w4000 is the first one
  // dropped.
  std::string words4001 = "NN1\n";
  for (int i = 0; i < 4001; ++i) words4001 += " w" + std::to_string(i) + " lemma" + std::to_string(i) + "\n";
  struct Case {
    const char* why;
    const char* file;
    std::string bytes;
    std::size_t tags;
    std::vector<std::string> warnings;
    std::u16string word, tag, mode, want;
  };
  // "NN1 " and 75 letters make 79 characters, and 76 letters make 80; both give the same class
  // text, and only the warning tells them apart. T299 is known and has an empty class, while T300
  // comes back as itself because it is unknown.
  const Case cases[] = {
      {"CR LF ends a line as LF does", "lemtaglist.c6", "NN1 noun\r\nAT0 STOP\r\n", 2, {},
       u"x", u"NN1", u"1", u"noun"},
      {"a line of 79 characters is whole", "lemtaglist.c6", "NN1 " + std::string(75, 'n') + "\n", 1, {},
       u"x", u"NN1", u"1", platform::ascii(std::string(75, 'n'))},
      {"a line of 80 characters is cut and said", "lemtaglist.c6", "NN1 " + std::string(76, 'n') + "\n", 1,
       {"lemtaglist.c6: line of 80 characters cut at 79: NN1 " + std::string(76, 'n')}, u"x", u"NN1", u"1",
       platform::ascii(std::string(75, 'n'))},
      {"the 301st tag is left out", "lemtaglist.c6", Blocks(301), 300,
       {"lemtaglist.c6: more than 300 tags: tag T300 and those after it ignored"}, u"x", u"T300", u"1", u"T300"},
      {"the 300th tag is kept", "lemtaglist.c6", Blocks(301), 300,
       {"lemtaglist.c6: more than 300 tags: tag T300 and those after it ignored"}, u"x", u"T299", u"1", u""},
      {"the 41st suffix rule is left out", "lemsuffixlist.c6", suffixes41, 1,
       {"lemsuffixlist.c6: suffix rule 41 and on of tag NN1 ignored"}, u"dogs", u"NN1", u"0", u"dogs"},
      {"the 4001st word rule is left out", "lemwordlist.c6", words4001, 1,
       {"lemwordlist.c6: word rule 4001 and on of tag NN1 ignored"}, u"w4000", u"NN1", u"0", u"w4000"},
      {"the 4000th word rule is kept", "lemwordlist.c6", words4001, 1,
       {"lemwordlist.c6: word rule 4001 and on of tag NN1 ignored"}, u"w3999", u"NN1", u"0", u"lemma3999"},
  };
  for (const Case& c : cases) {
    // All three files are emptied first, so the tag count and the warnings come from this case's
    // file alone and not from SetUp or the case before.
    Put("lemwordlist.c6", "");
    Put("lemsuffixlist.c6", "");
    Put("lemtaglist.c6", "");
    Put(c.file, c.bytes);
    ASSERT_TRUE(lem_.Load(Root())) << c.why;
    EXPECT_EQ(lem_.TagCount(), c.tags) << c.why;
    // The whole list is compared, so a warning left over from an earlier load would fail here.
    EXPECT_EQ(lem_.Warnings(), c.warnings) << c.why;
    std::u16string out;
    // Called directly and not through Run, because these cases do not state a flag.
    lem_.Lemmatise(c.word, c.tag, c.mode, out);
    EXPECT_EQ(platform::utf16ToUtf8(out), platform::utf16ToUtf8(c.want)) << c.why;
  }
}

}  // namespace
}  // namespace corpus_model
