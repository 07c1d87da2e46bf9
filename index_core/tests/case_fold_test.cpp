// index_core/tests/case_fold_test.cpp
#include "index_core/case_fold.h"

#include <string>

#include <gtest/gtest.h>

namespace indexer {
namespace {

// Writes each UTF-16 unit as a decimal number after a space, so a failed comparison shows the
// exact units. U+10400 becomes " 55297 56320". A lone surrogate, which has no valid UTF-8 form,
// can be compared and printed this way too.
std::string units(const std::u16string& text) {
  std::string out;
  for (char16_t c : text) out += " " + std::to_string(static_cast<unsigned>(c));
  return out;
}

TEST(CaseFoldTest, FoldsAsFullDefaultUnicodeFolding) {
  const struct {
    const char* why;
    std::u16string text, folded;
  } cases[] = {
      {"ASCII: the letters only", u"Hello, World 42!", u"hello, world 42!"},
      {"nothing", u"", u""},
      {"sharp s expands", u"Straße", u"strasse"},
      {"capital sharp s", u"STRA\u1E9EE", u"strasse"},
      {"Latin-1 beside ASCII", u"\u00C0\u00C9\u00CE\u00D5\u00DC ABC", u"\u00E0\u00E9\u00EE\u00F5\u00FC abc"},
      {"Greek: final and other sigma fold alike", u"\u03A3\u038A\u03A3\u03A5\u03A6\u039F\u03A3",
       u"\u03C3\u03AF\u03C3\u03C5\u03C6\u03BF\u03C3"},
      {"small final sigma", u"\u03C2", u"\u03C3"},
      {"dotted capital I keeps its dot (no Turkish rule)", u"\u0130stanbul", u"i\u0307stanbul"},
      {"the fi ligature expands", u"\uFB01nal", u"final"},
      {"a title-case digraph", u"\u01C5", u"\u01C6"},
      {"Cyrillic", u"\u041C\u041E\u0421\u041A\u0412\u0410", u"\u043C\u043E\u0441\u043A\u0432\u0430"},
      {"the micro sign folds to mu", u"\u00B5", u"\u03BC"},
      {"outside the BMP (Deseret)", u"\U00010400", u"\U00010428"},
      {"a lone surrogate passes unchanged", std::u16string(1, char16_t{0xD800}) + u"A",
       std::u16string(1, char16_t{0xD800}) + u"a"},
  };
  // Both sides go through units, so equality here means equal unit for unit.
  for (const auto& c : cases) EXPECT_EQ(units(foldCase(c.text)), units(c.folded)) << c.why;
}

}  // namespace
}  // namespace indexer
