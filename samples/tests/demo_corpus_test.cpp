// The bundled sample corpus: consistent with its own header, and showing
// the features it exists to show.
#include <filesystem>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/file.h"
#include "platform/system.h"
#include "platform/text.h"
#include "samples/tests/corpus_check.h"

namespace samples {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::IsSupersetOf;

// Runs checkCorpus over the bundled sample in two ways: on the sample as it stands, and on copies
// that each carry one deliberate fault. The first two tests read the sample in place and want an
// empty problem list, the second also testing the collected CorpusFacts. The last test edits a
// fresh temporary copy per table row and looks for the matching problem line, so the sample itself
// is never written to.
const std::filesystem::path kDemo = std::filesystem::path(MF_SOURCE_DIR) / "samples" / "demo";

TEST(DemoCorpusTest, IsConsistentWithItsHeader) {
  CorpusFacts facts;
  EXPECT_THAT(checkCorpus(kDemo, facts), IsEmpty());
}

TEST(DemoCorpusTest, ShowsWhatItPromises) {
  CorpusFacts facts;
  // A fatal assertion, so the feature checks below run only on facts from a corpus that passed.
  ASSERT_THAT(checkCorpus(kDemo, facts), IsEmpty());
  EXPECT_EQ(facts.texts.size(), 6u);
  // operator[] adds an empty string for a missing name, so an absent parameter shows up as a
  // mismatch.
  EXPECT_EQ(facts.values["name"], "Demo");
  EXPECT_THAT(facts.languages, IsSupersetOf({"en", "de", "fr", "el", "hi"}));
  EXPECT_THAT(facts.scripts, IsSupersetOf({"Latin", "Greek", "Devanagari"}));
  EXPECT_THAT(facts.encodings, IsSupersetOf({"UTF-8", "ISO-8859-1", "UTF-8 with signature"}));
  EXPECT_GT(facts.internalEntities, 0u);
  EXPECT_GT(facts.externalEntities, 0u);
  EXPECT_GT(facts.wordElements, 50u);
  EXPECT_EQ(facts.taxonomies, 2u);
  EXPECT_THAT(facts.classes, IsSupersetOf({"fiction", "letters", "essay", "verse", "c19", "c20", "c21"}));
  EXPECT_THAT(facts.elementPolicies, IsSupersetOf({"all", "none", "content"}));
  EXPECT_THAT(facts.attributePolicies, IsSupersetOf({"none", "taxonomy", "joinfrom", "jointo"}));
  EXPECT_GE(facts.maxDepth, 6u);  // text/body/div/p/s/q or .../s/w
}

// The checker must see the faults it exists to catch; each row damages one
// file of a copy of the sample.
TEST(DemoCorpusTest, CheckerFindsDamage) {
  // The text in from must occur in the file, written as UTF-8 even where the file is UTF-16. Only
  // its first occurrence is replaced, and an empty to deletes it. The text in expected need only
  // be part of one reported line.
  struct Case {
    const char* why;
    const char* file;
    std::string from, to;
    const char* expected;
  };
  const Case cases[] = {
      {"a class code no taxonomy holds", "texts/harbour.xml", "fiction c21", "fiction c22",
       "class code c22 is in no taxonomy"},
      {"an element the header does not declare", "texts/harbour.xml", "<hi rend=\"it\">Tuesday</hi>",
       "<em>Tuesday</em>", "undeclared element em"},
      {"a language the header does not list", "texts/verse/tideline.xml", "xml:lang=\"hi\"", "xml:lang=\"sa\"",
       "language sa is not in the header"},
      {"a value outside its code book", "texts/fieldnotes.xml", "pos=\"NUM\"", "pos=\"NUMERAL\"",
       "not in its code book"},
      {"a Latin-1 declaration the text reader cannot see", "texts/essay.xml", "encoding=\"ISO-8859-1\"",
       "encoding='ISO-8859-1'", "reads the text as UTF-8"},
      {"the internal DTD misses an element", "texts/letter.xml", "<!ELEMENT q (#PCDATA)>", "",
       "no declaration found for element 'q'"},
      {"a carriage return in a line file", "corpus_parameters.xml", "<corpus_parameters>\n",
       "<corpus_parameters>\r\n", "carriage return"},
      {"an index policy on an undeclared attribute", "corpushdr.xml", "attributePolicy ident=\"target\"",
       "attributePolicy ident=\"href\"", "policy for undeclared attribute ref/@href"},
      {"a bibliography entry too few", "bib.xml",
       "<nuvra:bibliography><title>Tideline</title><author>Anna Selkirk</author><date>1934</date>"
       "</nuvra:bibliography>\n",
       "", "5 entries for 6 texts"},
  };
  std::filesystem::path temp;
  ASSERT_TRUE(platform::makeTempDirectory(platform::systemTempDirectory(), "mf-demo-", temp));
  for (const Case& c : cases) {
    const std::filesystem::path copy = temp / "demo";
    // Clears the previous row's damage so that faults do not add up; on the first row there is
    // nothing to remove, which is not an error.
    std::filesystem::remove_all(copy);
    std::filesystem::copy(kDemo, copy, std::filesystem::copy_options::recursive);
    std::string bytes;
    ASSERT_TRUE(platform::readWholeFile(copy / c.file, bytes)) << c.why;
    const bool utf16 = bytes.compare(0, 2, "\xff\xfe") == 0;
    std::u16string wide;
    if (utf16) {  // edit the line files in their own encoding
      // Starts after the two-byte mark and joins pairs low byte first, so 15 09 becomes U+0915.
      // The unsigned casts keep bytes above 7F from sign-extending into the high bits.
      for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
        wide += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                      static_cast<unsigned char>(bytes[i + 1]) << 8);
      bytes = platform::utf16ToUtf8(wide);
    }
    const std::size_t at = bytes.find(c.from);
    // Stops a row whose text is no longer in the sample; replace would throw on npos.
    ASSERT_NE(at, std::string::npos) << c.why;
    bytes.replace(at, c.from.size(), c.to);
    if (utf16) {
      wide = platform::utf8ToUtf16(bytes);
      // The decoding loop skipped the mark, so it is put back before the units, each written low
      // byte first.
      bytes = "\xff\xfe";
      for (char16_t u : wide) bytes += {static_cast<char>(u & 0xff), static_cast<char>(u >> 8)};
    }
    ASSERT_TRUE(platform::replaceFileContents(copy / c.file, bytes)) << c.why;
    CorpusFacts facts;
    // Contains rather than an exact list, because one edit may cause further problems.
    EXPECT_THAT(checkCorpus(copy, facts), Contains(HasSubstr(c.expected))) << c.why;
  }
  std::filesystem::remove_all(temp);
}

}  // namespace
}  // namespace samples
