// index_core/tests/case_fold_test.cpp
#include "index_core/case_fold.h"

#include <string>

#include <gtest/gtest.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace indexer {
namespace {

std::u16string icuFold(const std::u16string& text) {
  icu::UnicodeString s(text.data(), static_cast<int32_t>(text.size()));
  s.foldCase(U_FOLD_CASE_DEFAULT);
  return std::u16string(s.getBuffer(), static_cast<std::size_t>(s.length()));
}

TEST(CaseFoldTest, FoldsAsFullDefaultUnicodeFolding) {
  std::u16string ascii;
  for (char16_t c = 1; c < 0x80; ++c) ascii += c;
  // ASCII takes a path of its own; the rest goes through ICU.
  for (const std::u16string& text : {ascii, std::u16string(u"Straße"), std::u16string(u"ΣΊΣΥΦΟΣ"),
                                     std::u16string(u"İstanbul"), std::u16string(u"")})
    EXPECT_TRUE(foldCase(text) == icuFold(text)) << text.size() << " units";
}

}  // namespace
}  // namespace indexer
