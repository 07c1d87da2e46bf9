// indexer/store/tests/word_table_test.cpp
#include "indexer/store/word_table.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "indexer/errors.h"
#include "indexer/store/tests/store_fixture.h"
#include "index_core/wordlist_format.h"
#include "platform/format.h"

namespace indexer {
namespace {

// The id a reader finds for text by hashing and walking nvdbwl's chains.
std::int32_t lookupInFile(const std::string& f, std::u16string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(f.data());
  const WordListHeader h = decodeWordListHeader(p, ByteOrder::kLittle);
  const std::uint64_t heads = wordListBucketsOffset(h), words = wordListWordsOffset(h);
  // The file stores lengths but no text offsets, so each start is the sum of the lengths before
  // it, at two bytes per unit. Lengths 0, 2 and 8 give starts 0, 0 and 4 within the text section.
  std::vector<std::uint64_t> textAt(static_cast<std::size_t>(h.words));
  std::uint64_t at = wordListTextsOffset(h);
  for (std::int32_t id = 0; id < h.words; ++id) {
    textAt[static_cast<std::size_t>(id)] = at;
    at += 2 * static_cast<std::uint64_t>(getI32(p + words + 12 * id));
  }
  // Hashing uses the parameters from the header rather than constants, so a table that has grown
  // is searched with its own bucket count.
  const std::uint32_t b = wordListHash(text, static_cast<std::uint32_t>(h.hashedChars),
                                       static_cast<std::uint32_t>(h.shift), static_cast<std::uint32_t>(h.buckets));
  // A word record has 12 bytes, with the length at 0 and the next id of the chain at 4. A negative
  // id ends the chain, and an empty bucket ends the search at once.
  for (std::int32_t id = getI32(p + heads + 4 * b); id >= 0; id = getI32(p + words + 12 * id + 4)) {
    std::u16string t;
    for (std::int32_t i = 0; i < getI32(p + words + 12 * id); ++i)
      t += static_cast<char16_t>(getU16(p + textAt[static_cast<std::size_t>(id)] + 2 * i));
    // Different texts can share a bucket, for instance when their first six units agree, so the
    // whole text decides.
    if (t == text) return id;
  }
  return -1;
}

TEST(CWordTableTest, InternNumbersTextsInFirstSeenOrder) {
  CWordTable table;
  struct Case {
    const char* why;
    std::u16string text;
    std::int32_t id;
  };
  // The order of the cases matters, as all of them go into one table and the ids depend on what
  // came before. The text with a NUL is built with its length of 12, since otherwise the literal
  // would already end at the NUL.
  const Case cases[] = {
      {"the empty text is a text like any other", u"", 0},
      {"a new text takes the next id", u"abcdefX", 1},
      {"the same first six units, told apart by the whole text", u"abcdefY", 2},
      {"a text seen before keeps its id", u"abcdefX", 1},
      {"the text ends at its first NUL", std::u16string(u"abcdefY\0tail", 12), 2},
      {"case matters", u"ABCDEFX", 3},
      {"a unit above U+FFFF is two units of one text", u"\U00010400", 4},
  };
  for (const Case& c : cases) EXPECT_EQ(table.Intern(c.text), c.id) << c.why;
  EXPECT_EQ(table.Text(2), u"abcdefY");
  EXPECT_EQ(table.Find(u"abcdefX"), 1);
  EXPECT_EQ(table.Find(u"absent"), -1);
  EXPECT_EQ(table.Count(), 5) << "Find adds nothing";
  // The five texts have 23 units, and one more is counted for each of them, which gives 28.
  EXPECT_EQ(table.TotalLength(), 0 + 7 + 7 + 7 + 2 + 5);
}

TEST(CWordTableTest, WritesTheWordListByteForByte) {
  CWordTable table;
  table.Intern(u"");
  table.Intern(u"ab");
  table.Intern(u"abcdefgh");
  // Shows up below as the third field of the record of word 1; the words without a first entry
  // have -1 there.
  table.SetFirstEntry(1, 7);
  auto dir = makeScratchDirectory("wl-test");
  table.Write(dir / "nvdbwl", {{1, 1, 0}}, {{2, 4}}, 1, 0);
  const std::string f = fileBytes(dir / "nvdbwl");

  std::string expected;
  auto i32 = [&](std::int32_t v) {
    // Writes the low byte first whatever the byte order of the machine.
    for (int b = 0; b < 4; ++b) expected += static_cast<char>((static_cast<std::uint32_t>(v) >> (8 * b)) & 0xFF);
  };
  // Begins with the signature, the version, 3 words, 100000 buckets, 6 hashed units and a shift of
  // 5.
  for (std::int32_t v : {27000, 26, 3, 100000, 6, 5, 1, 0, 1, 1}) i32(v);
  for (std::int32_t v : {1, 1, 0}) i32(v);  // additional key
  for (std::int32_t v : {2, 4}) i32(v);     // taxonomy
  std::vector<std::int32_t> heads(100000, -1);
  heads[0] = 0;          // "" hashes to 0
  heads[3233] = 1;       // 'a' + ('b' << 5)
  heads[39649] = 2;      // 3531839649 mod 100000: six units hashed
  for (std::int32_t v : heads) i32(v);
  // Three records of length, next id in the chain and first entry. No two of these words share a
  // bucket, so each next id is -1.
  for (std::int32_t v : {0, -1, -1, 2, -1, 7, 8, -1, -1}) i32(v);
  // The texts follow one another without terminators: the empty one, "ab" and "abcdefgh", each
  // unit as two bytes with the low byte first.
  for (char c : std::string("ababcdefgh")) {
    expected += c;
    expected += '\0';
  }
  EXPECT_TRUE(f == expected) << "file of " << f.size() << " bytes, expected " << expected.size();
  std::filesystem::remove_all(dir);
}

TEST(CWordTableTest, GrowsBeforeInterningWhenFullEvenForAKnownText) {
  CWordTable table;
  // Fills the table to the brim with texts whose numbers equal their ids, so "w17" has id 17.
  for (int i = 0; i < kWordTableStep; ++i) table.Intern(platform::format(u"w%d", i));
  EXPECT_EQ(table.BucketCount(), 100000);
  EXPECT_EQ(table.Intern(u"w17"), 17) << "ids stay";
  // The lookup of a known text was enough to add another step of buckets.
  EXPECT_EQ(table.BucketCount(), 200000);
  // Growing used up no ids: the next new text follows directly on 99999.
  EXPECT_EQ(table.Intern(u"new"), 100000);
  auto dir = makeScratchDirectory("wl-grow");
  table.Write(dir / "nvdbwl", {}, {}, 0, 0);
  const std::string f = fileBytes(dir / "nvdbwl");
  // The bucket count is the fourth field of the header, at offset 12.
  EXPECT_EQ(getI32(reinterpret_cast<const unsigned char*>(f.data()) + 12), 200000);
  // The words were chained for 100000 buckets at first, so finding them under 200000 shows that
  // the chains were rebuilt when the table grew.
  for (const char16_t* w : {u"w0", u"w17", u"w99999", u"new"}) EXPECT_GE(lookupInFile(f, w), 0) << "found through the grown chains";
  EXPECT_EQ(lookupInFile(f, u"w99999"), 99999);
  EXPECT_EQ(lookupInFile(f, u"w100000"), -1);
  std::filesystem::remove_all(dir);
}

TEST(CWordTableTest, AFullDiskFailsTheWriteNamingTheFile) {
  CWordTable table;
  table.Intern(u"x");
  auto dir = makeScratchDirectory("wl-full");
  platform::fault::ScopedWriteFault fault([](const std::filesystem::path& p) { return p.filename() == "nvdbwl"; });
  try {
    // The error has to come out of Write itself, so that a file cut short cannot pass for a
    // finished one.
    table.Write(dir / "nvdbwl", {}, {}, 0, 0);
    ADD_FAILURE() << "no error";
  } catch (const CDiskWriteErr& e) {
    EXPECT_EQ(e.label, "nvdbwl");
    EXPECT_NE(e.detail.find((dir / "nvdbwl").string()), std::string::npos) << e.detail;
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace indexer
