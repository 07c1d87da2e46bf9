/*
 * Exercises OutputFile, InputFile, readWholeFile and replaceFileContents on real files, mostly by
 * writing and then comparing the exact bytes read back. The fixture gives each test a fresh
 * temporary directory and removes it afterwards, so tests share nothing on disk. Write failures
 * are injected through fault::ScopedWriteFault, whose predicate picks the paths that fail for as
 * long as the object lives.
 */
#include "platform/file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "platform/system.h"

namespace platform {
namespace {

class FileTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(makeTempDirectory(systemTempDirectory(), "mf-file-", dir_)); }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path dir_;
};

TEST_F(FileTest, WritesLittleEndianAndSeeks) {
  OutputFile f;
  ASSERT_TRUE(f.open(dir_ / "a.bin"));
  ASSERT_TRUE(f.writeU32le(0x01020304));
  ASSERT_TRUE(f.writeUtf16le(u"A\u00E9"));
  // Four bytes of the 32-bit value plus two UTF-16 units of two bytes each.
  EXPECT_EQ(f.tell(), 8u);
  ASSERT_TRUE(f.seek(0));
  ASSERT_TRUE(f.writeU16le(0xFFFE));
  ASSERT_TRUE(f.close());
  std::string bytes;
  ASSERT_TRUE(readWholeFile(dir_ / "a.bin", bytes));
  // The seek overwrote only the first two bytes: 04 03 02 01 became FE FF 02 01. The literal is
  // split before A, which would otherwise be read as another digit of the \x01 escape, and the
  // length is given because the data holds NULs.
  EXPECT_EQ(bytes, std::string("\xFE\xFF\x02\x01" "A\0\xE9\0", 8));
}

// Room set aside never lengthens the file: a reader sees only what was
// written (a longer file would read as more records).
TEST_F(FileTest, ReservedRoomIsNoPartOfTheFile) {
  OutputFile f;
  ASSERT_TRUE(f.open(dir_ / "r.bin"));
  ASSERT_TRUE(f.write("ab"));
  f.reserve(std::uint64_t{8} << 20);
  ASSERT_TRUE(f.write("cd"));
  ASSERT_TRUE(f.close());
  std::string bytes;
  ASSERT_TRUE(readWholeFile(dir_ / "r.bin", bytes));
  EXPECT_EQ(bytes, "abcd");
}

TEST_F(FileTest, ExclusiveCreationRefusesExistingFilesAndSymlinks) {
  OutputFile f;
  ASSERT_TRUE(f.open(dir_ / "x", OutputFile::Mode::kExclusive));
  ASSERT_TRUE(f.close());
  EXPECT_FALSE(f.open(dir_ / "x", OutputFile::Mode::kExclusive));
  // The link dangles: an open that followed it would create target, which the check below would
  // notice.
  std::filesystem::create_symlink(dir_ / "target", dir_ / "link");
  EXPECT_FALSE(f.open(dir_ / "link", OutputFile::Mode::kExclusive));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "target"));
  struct stat st{};
  ASSERT_EQ(::stat((dir_ / "x").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(FileTest, FailedWriteIsReportedAndReplaceKeepsTheOldFile) {
  ASSERT_TRUE(replaceFileContents(dir_ / "doc.xml", "old contents"));
  {
    fault::ScopedWriteFault fault([](const std::filesystem::path& p) {
      // Matching by prefix also fails writes to a file whose name merely begins with doc.xml, such
      // as a temporary one beside it.
      return p.filename().string().rfind("doc.xml", 0) == 0;
    });
    Status s = replaceFileContents(dir_ / "doc.xml", "new contents");
    EXPECT_FALSE(s);
    EXPECT_NE(s.message().find("doc.xml"), std::string::npos) << s.message();
  }
  std::string bytes;
  ASSERT_TRUE(readWholeFile(dir_ / "doc.xml", bytes));
  EXPECT_EQ(bytes, "old contents");
  // No temporary file is left beside it.
  int n = 0;
  for (auto& e : std::filesystem::directory_iterator(dir_)) (void)e, ++n;
  EXPECT_EQ(n, 1);
  ASSERT_TRUE(replaceFileContents(dir_ / "doc.xml", "new contents"));
  ASSERT_TRUE(readWholeFile(dir_ / "doc.xml", bytes));
  EXPECT_EQ(bytes, "new contents");
}

TEST_F(FileTest, ErrorsAreStickyUntilClose) {
  OutputFile f;
  ASSERT_TRUE(f.open(dir_ / "b.bin"));
  // Set only after the open, so that the failure first shows in a write.
  fault::ScopedWriteFault fault([](const std::filesystem::path&) { return true; });
  std::string big(1 << 17, 'x');
  EXPECT_FALSE(f.write(big));
  EXPECT_FALSE(f.write("y"));
  EXPECT_FALSE(f.close());
}

TEST_F(FileTest, ShortReadIsCorruption) {
  ASSERT_TRUE(replaceFileContents(dir_ / "c", "abc"));
  InputFile in;
  ASSERT_TRUE(in.open(dir_ / "c"));
  char buf[8];
  EXPECT_TRUE(in.readAt(1, buf, 2));
  // Only two bytes remain after offset 1, so the read above ends exactly at the end of the file
  // and this one runs past it.
  Status s = in.readAt(1, buf, 8);
  EXPECT_EQ(s.code(), Status::Code::kCorruption);
  EXPECT_EQ(InputFile().open(dir_ / "missing").code(), Status::Code::kNotFound);
}

}  // namespace
}  // namespace platform
