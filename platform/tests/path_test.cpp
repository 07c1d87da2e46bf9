/*
 * Pins down how stored paths are read, with either separator, through tables and single calls that
 * compare strings and touch no file. Classification and separator clean-up come first, then
 * joining and resolving against a base, and last the test whether one path lies below another.
 */
#include "platform/path.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

// A leading separator of either kind makes a path absolute. A drive path is a class of its own and
// does not count as absolute.
TEST(PathTest, TheOneRule) {
  struct Case {
    std::u16string_view stored;
    bool absolute;
    bool drive;
    std::u16string_view normalised;
  };
  const Case cases[] = {
      {u"texts", false, false, u"texts"},
      {u"a\\b\\c.xml", false, false, u"a/b/c.xml"},
      {u"/corpora/demo", true, false, u"/corpora/demo"},
      {u"\\texts", true, false, u"/texts"},
      {u"C:\\x", false, true, u"C:/x"},
      {u"d:/y", false, true, u"d:/y"},
      {u"", false, false, u""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isAbsolutePath(c.stored), c.absolute) << std::string(c.stored.begin(), c.stored.end());
    EXPECT_EQ(isDrivePath(c.stored), c.drive);
    EXPECT_EQ(normalizeSeparators(c.stored), c.normalised);
  }
}

TEST(PathTest, JoinAndResolve) {
  EXPECT_EQ(joinPath(u"/c/demo/", u"texts"), u"/c/demo/texts");
  EXPECT_EQ(joinPath(u"/c/demo", u"texts"), u"/c/demo/texts");
  EXPECT_EQ(joinPath(u"", u"x.xml"), u"x.xml");
  EXPECT_EQ(joinPath(u"\\c\\demo\\", u"sub\\x.xml"), u"/c/demo/sub/x.xml");
  // An absolute second argument replaces the base altogether, while an empty one gives the base
  // back unchanged.
  EXPECT_EQ(resolvePath(u"/c/demo/", u"/abs/texts"), u"/abs/texts");
  EXPECT_EQ(resolvePath(u"/c/demo/", u"\\abs"), u"/abs");
  EXPECT_EQ(resolvePath(u"/c/demo/", u""), u"/c/demo/");
  EXPECT_EQ(directoryOf(u"/a/b/c.xml"), u"/a/b/");
  EXPECT_EQ(directoryOf(u"c.xml"), u"");
  EXPECT_EQ(fileNameOf(u"a\\b\\c.xml"), u"c.xml");
  EXPECT_EQ(fsPath(u"a\\\u00E9.xml").string(), "a/\xC3\xA9.xml");
}

// An empty result and nullopt differ: the first means the path is the root itself, the second that
// it lies outside. In the clean-up case, /data//corp/./a/../b.xml first becomes /data/corp/b.xml,
// which leaves b.xml below the root.
TEST(PathTest, RelativeBelowComparesWholeComponents) {
  struct Case {
    const char* why;
    std::u16string_view path, root;
    std::optional<std::u16string> rest;
  };
  const Case cases[] = {
      {"a file in a subfolder", u"/data/corp/texts/a.xml", u"/data/corp/", u"texts/a.xml"},
      {"a root typed without its closing separator", u"/data/corp/texts", u"/data/corp", u"texts"},
      {"a sibling whose name begins like the root", u"/data/corpus2/x", u"/data/corp", std::nullopt},
      {"letter case counts", u"/Data/Corp/x", u"/data/corp", std::nullopt},
      {"the root itself", u"/data/corp/", u"/data/corp", u""},
      {"steps and repeated separators are cleaned", u"/data//corp/./a/../b.xml", u"/data/corp/", u"b.xml"},
      {"a step out of the root", u"/data/corp/../other/x", u"/data/corp", std::nullopt},
      {"backslashes read as separators", u"\\data\\corp\\t\\a.xml", u"/data/corp", u"t/a.xml"},
      {"a path above the root", u"/data", u"/data/corp", std::nullopt},
      {"the file system root holds everything", u"/x/y", u"/", u"x/y"},
  };
  for (const Case& c : cases) EXPECT_EQ(relativeBelow(c.path, c.root), c.rest) << c.why;
}

}  // namespace
}  // namespace platform
