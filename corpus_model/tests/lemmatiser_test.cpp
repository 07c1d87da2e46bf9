// corpus_model/tests/lemmatiser_test.cpp
#include "corpus_model/lemmatiser.h"

#include <gtest/gtest.h>

#include "corpus_model/tests/project_fixture.h"
#include "corpus_model/xslt_transform.h"

namespace corpus_model {
namespace {

using testing::ProjectTest;

class LemmatiserTest : public ProjectTest {
 protected:
  void SetUp() override {
    ProjectTest::SetUp();
    Put("lemwordlist.c6",
        "VVD\n"
        " *Went go\n"
        " x\n"
        "NN1\n"
        " children child\n"
        "VVD\n"
        " went wrong-block\n");
    Put("lemsuffixlist.c6",
        "VVG\n"
        " CCing C\n"
        " >2 ing\n"
        "VVZ\n"
        " <3 s\n");
    Put("lemtaglist.c6",
        "VVD verb past\r\n"
        "VVG verb -ing\n"
        "AT0 STOP\n"
        "   not a tag line\n");
    ASSERT_TRUE(lem_.Load(Root()));
  }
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
  const Case cases[] = {
      {"a doubled consonant before -ing", u"Running", u"VVG", u"0", u"run", 1},
      {"the pair must be one letter twice", u"helping", u"VVG", u"0", u"help", 1},
      {"a word rule's form matches ignoring case", u"WENT", u"VVD", u"0", u"go", 1},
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
      {"beyond Latin-1", u"λόγος", u"NN1", u"0", u"λόγος", 0},
      {"beyond Latin-1, mode 1", u"λόγος", u"NN1", u"1", u"UNK", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(Run(c.word, c.tag, c.mode, c.flag), c.out) << c.why;
}

TEST_F(LemmatiserTest, HeadWordFallsBackOnTheWord) {
  ASSERT_TRUE(CRuleLemmatiser::Global().Load(Root()));
  EXPECT_EQ(HeadWord(u"Running", u"VVG", u"0"), u"run");
  EXPECT_EQ(HeadWord(u"The", u"AT0", u"0"), u"The") << "a stop tag gives the word as given";
  EXPECT_EQ(HeadWord(u"The", u"AT0", u"1"), u"UNK");
  EXPECT_EQ(HeadWord(u"The", u"AT0", u"2"), u"UNK");
  EXPECT_EQ(HeadWord(u"λόγος", u"NN1", u"0"), u"λόγος");
}

TEST_F(LemmatiserTest, AMissingFileLoadsNothing) {
  std::filesystem::remove(At("lemtaglist.c6"));
  EXPECT_FALSE(lem_.Load(Root()));
  EXPECT_EQ(lem_.TagCount(), 0u);
  EXPECT_EQ(Run(u"Running", u"VVG", u"0", 1), u"running");
  EXPECT_EQ(Run(u"Running", u"VVG", u"1", 1), u"VVG");
}

TEST_F(LemmatiserTest, LongLinesAreCut) {
  Put("lemwordlist.c6", "NN1\n " + std::string(100, 'a') + " b\n");
  ASSERT_TRUE(lem_.Load(Root()));
  ASSERT_EQ(lem_.Warnings().size(), 1u);
  EXPECT_EQ(Run(std::u16string(78, u'a'), u"NN1", u"0", 1), std::u16string(78, u'a'));
}

}  // namespace
}  // namespace corpus_model
