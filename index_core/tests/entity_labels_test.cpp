// index_core/tests/entity_labels_test.cpp
#include "index_core/entity_labels.h"

#include <gtest/gtest.h>

namespace indexer {
namespace {

TEST(EntityLabelsTest, AttachValues) {
  std::int32_t f[3] = {};
  EXPECT_TRUE(parseAttach(u"2-118-9", f));
  EXPECT_EQ(f[0], 2);
  EXPECT_EQ(f[1], 118);
  EXPECT_EQ(f[2], 9);
  // The first minus is a sign and the later ones are separators.
  EXPECT_TRUE(parseAttach(u"-1-0-0", f));
  EXPECT_EQ(f[0], -1);
  // The refused values include missing and surplus parts, trailing characters, a non-ASCII digit
  // and a number beyond 32 bits.
  for (std::u16string_view bad :
       {u"/", u"", u"1-2", u"1-2-3-", u"a-b-c", u"1-2-3x", u"1-2-3 ", u"1-\u0662-3", u"99999999999-0-0"})
    EXPECT_FALSE(parseAttach(bad, f)) << bad.size();
}

}  // namespace
}  // namespace indexer
