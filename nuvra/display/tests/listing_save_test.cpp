// The listing save dialog's rules without its window: the path's
// extension following the format, the separator of each kind, and the
// stored choices with their defaults.
#include "nuvra/display/listing_save.h"

#include <gtest/gtest.h>

#include "nuvra/shell/tests/support/shell_fixture.h"

namespace display {
namespace {

TEST(ListingSaveTest, ExtensionFollowsTheFormat) {
  struct Case {
    const char* why;
    const char* path;
    int format;
    const char* result;
  };
  // Only the exact extensions txt and xml are swapped, in any case of letters, and only after the
  // last dot of the last path component. "/u/my.txt/l.txt" therefore changes at its end alone, and
  // "/u/my.txt/listing" has no extension to change.
  const Case cases[] = {
      {"txt in capitals becomes xml", "/u/listing.TXT", kListingXml, "/u/listing.xml"},
      {"xml becomes txt for the header format", "/u/listing.xml", kListingWithHeader, "/u/listing.txt"},
      {"Xml in mixed case becomes txt", "/u/listing.Xml", kListingWithoutHeader, "/u/listing.txt"},
      {"another extension stays for XML", "/u/listing.csv", kListingXml, "/u/listing.csv"},
      {"another extension stays for text", "/u/listing.csv", kListingWithoutHeader, "/u/listing.csv"},
      {"xml stays xml for XML", "/u/a.xml", kListingXml, "/u/a.xml"},
      {"no dot: the path stays", "/u/listing", kListingXml, "/u/listing"},
      {"the only dot in a folder name", "/u/my.txt/listing", kListingXml, "/u/my.txt/listing"},
      {"a dot in a folder and one in the name", "/u/my.txt/l.txt", kListingXml, "/u/my.txt/l.xml"},
      {"an extension that only begins with txt", "/u/l.txts", kListingXml, "/u/l.txts"},
      {"a trailing dot", "/u/l.", kListingXml, "/u/l."},
  };
  for (const Case& c : cases) EXPECT_EQ(AdjustListingExtension(c.path, c.format), c.result) << c.why;
}

TEST(ListingSaveTest, SeparatorOfEachKind) {
  struct Case {
    const char* why;
    int kind;
    const char* other;
    const char* separator;
  };
  // The text in other counts for the last kind only, so comma and tab are given ";" to show that
  // it is ignored. The last case holds a two-byte UTF-8 character and an x: the result must be
  // both bytes, as the first alone would not be valid text.
  const Case cases[] = {
      {"comma", kSeparatorComma, ";", ","},
      {"tab", kSeparatorTab, ";", "\t"},
      {"other: its text", kSeparatorOther, ";", ";"},
      {"other, empty: a blank", kSeparatorOther, "", " "},
      {"other, two characters: the first", kSeparatorOther, "|;", "|"},
      {"other, a character beyond ASCII is kept whole", kSeparatorOther, "\xC2\xA7x", "\xC2\xA7"},
  };
  for (const Case& c : cases) {
    ListingSaveChoice choice;
    choice.separatorKind = c.kind;
    choice.otherSeparator = c.other;
    EXPECT_EQ(choice.Separator(), c.separator) << c.why;
  }
}

TEST(ListingSaveTest, StoredChoicesAndDefaults) {
  // Declared before persist, so the folder with the settings outlives the object that uses it.
  shell::testing::Scratch scratch;
  shell::CPersistentData persist(shell::SettingsLocation::InDirectory(scratch / "settings"),
                                 [] { return std::string("Demo"); });
  // Nothing is stored yet, so every field is a default, and the path is built from the given
  // folder, "listing" and the extension of the default format.
  ListingSaveChoice first = ReadListingSaveChoice(persist, "/home/u/Demo");
  EXPECT_EQ(first.format, kListingWithoutHeader);
  EXPECT_EQ(first.separatorKind, kSeparatorTab);
  EXPECT_EQ(first.otherSeparator, " ");
  EXPECT_EQ(first.path, "/home/u/Demo/listing.txt");

  // The copy keeps first's path, which ends in .txt, although the format becomes XML. Reading it
  // back shows that ReadListingSaveChoice does not run a stored path through the extension rule.
  ListingSaveChoice xml = first;
  xml.format = kListingXml;
  xml.separatorKind = kSeparatorOther;
  xml.otherSeparator = ";";
  StoreListingSaveChoice(persist, xml);
  ListingSaveChoice back = ReadListingSaveChoice(persist, "/home/u/Demo");
  EXPECT_EQ(back.format, kListingXml);
  EXPECT_EQ(back.separatorKind, kSeparatorOther);
  EXPECT_EQ(back.otherSeparator, ";");
  EXPECT_EQ(back.path, "/home/u/Demo/listing.txt") << "a stored path is kept as it was stored";

  // With the XML format stored and no path, the default path is an XML file.
  shell::testing::Scratch other;
  shell::CPersistentData fresh(shell::SettingsLocation::InDirectory(other / "settings"),
                               [] { return std::string("Demo"); });
  // Stores the format alone, under the section and key that ReadListingSaveChoice reads; going
  // through StoreListingSaveChoice would have stored a path as well.
  fresh.SetInt("ftsave", "fmt", kListingXml, false);
  EXPECT_EQ(ReadListingSaveChoice(fresh, "/d").path, "/d/listing.xml");
}

}  // namespace
}  // namespace display
