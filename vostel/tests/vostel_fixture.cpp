// vostel/tests/vostel_fixture.cpp
#include "vostel/tests/vostel_fixture.h"

#include <memory>

#include <gtest/gtest.h>

#include "platform/file.h"
#include "platform/system.h"
#include "platform/text.h"

namespace vostel::testing {

namespace {

// Prepares on disk what the tests need: indexed corpora, hit files and small binary or UTF-16
// files. Each corpus is a directory that is copied or generated first and then indexed by a child
// process, whose output is kept beside it for the failure message. The two shared corpora are
// built on first use and handed out by const reference, so a test that changes one works on a copy
// and, if its sources changed, reindexes that copy. The file helpers go through readBytes and
// writeBytes, and integers are put together byte by byte, independent of the host's byte order.
std::string bin(const char* program) { return std::string(MF_BINARY_DIR) + "/bin/" + program; }

// Indexes root with the real indexer; its console output in root/indexer.txt.
void runIndexer(const fs::path& root) {
  // The shell changes directory, so the relative parameter file and indexer.txt resolve under root
  // while the test program's own working directory stays as it is.
  const std::string command = "cd '" + root.string() + "' && '" + bin("nuvra-indexer") +
                              "' -p corpus_parameters.xml > indexer.txt 2>&1";
  platform::ProcessResult r = platform::runProcess({"/bin/sh", "-c", command});
  // A failed ASSERT returns from this function only. The test is marked as failed, but the caller
  // goes on and still hands out the corpus.
  ASSERT_TRUE(r.started) << r.error;
  // 0, or 7 for the sample corpus's deliberate XML errors: both index.
  ASSERT_TRUE(r.exitCode == 0 || r.exitCode == 6 || r.exitCode == 7)
      << "indexer exit " << r.exitCode << ": " << readBytes(root / "indexer.txt");
}

// Corpora that live until the test program ends.
struct Kept {
  ScratchDir dir;
  IndexedCorpus corpus;
};

}  // namespace

std::string u8(std::u16string_view text) { return platform::utf16ToUtf8(text); }
std::u16string u16(std::string_view text) { return platform::utf8ToUtf16(text); }

// EXPECT rather than ASSERT, because a fatal assertion returns from its function, which a
// constructor does not allow.
ScratchDir::ScratchDir() {
  platform::Status s =
      platform::makeTempDirectory(platform::systemTempDirectory(), "vostel-test-", path_);
  EXPECT_TRUE(s) << s.message();
}

ScratchDir::~ScratchDir() {
  // The error_code overload reports a failed removal here instead of throwing out of the
  // destructor; the result is ignored.
  std::error_code ec;
  fs::remove_all(path_, ec);
}

namespace {
// The letter's postscript (samples/demo/README.md).
std::vector<IncludedEntity> sampleEntities() { return {{"texts/letter.xml", "&postscript;"}}; }
}  // namespace

const IndexedCorpus& sampleCorpus() {
  // The static initialiser runs once, on the first call. Destroying the pointer at program exit
  // runs the ScratchDir destructor, which deletes the corpus.
  static std::unique_ptr<Kept> kept = [] {
    auto k = std::make_unique<Kept>();
    k->corpus.root = k->dir / "demo";
    k->corpus.entities = sampleEntities();
    // The indexer writes into the corpus directory, so it gets a copy and the source tree stays
    // unchanged.
    fs::copy(fs::path(MF_SOURCE_DIR) / "samples" / "demo", k->corpus.root,
             fs::copy_options::recursive);
    runIndexer(k->corpus.root);
    return k;
  }();
  return kept->corpus;
}

const IndexedCorpus& generatedCorpus() {
  static std::unique_ptr<Kept> kept = [] {
    auto k = std::make_unique<Kept>();
    k->corpus.root = k->dir / "generated";
    platform::ProcessResult gen = platform::runProcess({bin("mf_corpus_gen"), "--out",
                                                        k->corpus.root.string(), "--seed", "3",
                                                        "--words", "120000", "--texts", "12"});
    EXPECT_TRUE(gen.started && gen.exitCode == 0) << gen.error;
    runIndexer(k->corpus.root);
    return k;
  }();
  return kept->corpus;
}

void reindex(const IndexedCorpus& corpus) {
  std::error_code ec;
  // Starts from an empty index directory, so no file of the earlier index can survive into the new
  // one.
  fs::remove_all(corpus.index(), ec);
  fs::create_directories(corpus.index());
  runIndexer(corpus.root);
}

IndexedCorpus copyCorpus(const IndexedCorpus& from, const fs::path& dir) {
  IndexedCorpus c;
  c.root = dir;
  c.entities = from.entities;
  // The index lies below root and is copied too, so no indexer run is needed. The parent of dir
  // must exist already, and files already in dir make the copy throw.
  fs::copy(from.root, dir, fs::copy_options::recursive);
  return c;
}

IndexedCorpus sampleWithTexts(const fs::path& dir, const std::vector<ExtraText>& texts) {
  IndexedCorpus c;
  c.root = dir;
  c.entities = sampleEntities();
  fs::copy(fs::path(MF_SOURCE_DIR) / "samples" / "demo", dir, fs::copy_options::recursive);
  std::u16string list = u"<file_index>\n";
  for (const char* f : {"harbour.xml", "letter.xml", "essay.xml", "fieldnotes.xml",
                        "verse/tideline.xml", "thalassa.xml"})
    list += u"<file>" + u16(f) + u"</file>\n";
  // Paths go into the XML unescaped, so they must not contain characters such as & or <.
  for (const ExtraText& t : texts) {
    writeBytes(dir / "texts" / t.path, t.bytes);
    list += u"<file>" + u16(t.path) + u"</file>\n";
  }
  list += u"</file_index>";
  writeUtf16Lines(dir / "etc" / "file_index.xml", {list});
  runIndexer(dir);
  return c;
}

void writeHits(const fs::path& file, const std::vector<Hit>& hits) {
  std::string bytes;
  for (const Hit& h : hits)
    for (std::int32_t v : {h.thread, h.word, h.position, h.extent, h.lastOffset, h.length,
                           h.reserved, h.followingToken})
      for (int k = 0; k < 4; ++k)
        bytes.push_back(static_cast<char>((static_cast<std::uint32_t>(v) >> (8 * k)) & 0xFF));
  writeBytes(file, bytes);
}

// Reads whole 32-byte records only: a file of 70 bytes gives two hits and its last 6 bytes are
// ignored.
std::vector<Hit> readHits(const fs::path& file) {
  const std::string bytes = readBytes(file);
  std::vector<Hit> out;
  auto at = [&](std::size_t o) {
    std::uint32_t v = 0;
    // Starts at the highest byte. The unsigned char cast stops a byte such as 0xFF from being
    // sign-extended over the bytes already gathered.
    for (int k = 3; k >= 0; --k) v = v << 8 | static_cast<unsigned char>(bytes[o + static_cast<std::size_t>(k)]);
    return static_cast<std::int32_t>(v);
  };
  for (std::size_t o = 0; o + 32 <= bytes.size(); o += 32)
    out.push_back({at(o), at(o + 4), at(o + 8), at(o + 12), at(o + 16), at(o + 20), at(o + 24),
                   at(o + 28)});
  return out;
}

std::vector<Hit> numberedHits(int n, int perThread) {
  std::vector<Hit> out;
  // perThread must not be 0. With perThread 10, i = 23 gives thread 2, word 23, position 230,
  // extent 2, length 1 and followingToken 24.
  for (int i = 0; i < n; ++i) out.push_back({i / perThread, i, 10 * i, i % 7, 0, 1, 0, i + 1});
  return out;
}

std::string readBytes(const fs::path& file) {
  std::string bytes;
  (void)platform::readWholeFile(file, bytes);
  return bytes;
}

void writeBytes(const fs::path& file, std::string_view bytes) {
  // Lets callers name a file in a subdirectory that does not exist yet.
  fs::create_directories(file.parent_path());
  platform::Status s = platform::replaceFileContents(file, bytes);
  ASSERT_TRUE(s) << s.message();
}

void writeUtf16Lines(const fs::path& file, const std::vector<std::u16string>& lines) {
  std::string bytes = "\xFF\xFE";
  for (const auto& line : lines)
    for (char16_t c : line + u"\n") {
      // Low byte first, to match the mark above: U+0041 becomes 41 00.
      bytes.push_back(static_cast<char>(c & 0xFF));
      bytes.push_back(static_cast<char>(c >> 8));
    }
  writeBytes(file, bytes);
}

void setI32(const fs::path& file, std::uint64_t offset, std::int32_t value) {
  std::string bytes = readBytes(file);
  // An integer that would reach past the end fails the test before anything is written, so the
  // file never grows.
  ASSERT_GE(bytes.size(), offset + 4);
  for (int k = 0; k < 4; ++k)
    bytes[offset + static_cast<std::size_t>(k)] =
        static_cast<char>((static_cast<std::uint32_t>(value) >> (8 * k)) & 0xFF);
  writeBytes(file, bytes);
}

std::int32_t getI32(const fs::path& file, std::uint64_t offset) {
  const std::string bytes = readBytes(file);
  // A file too short for the integer gives 0, the same as a stored 0. In 10 bytes, offset 6 is the
  // last that can be read.
  if (bytes.size() < offset + 4) return 0;
  std::uint32_t v = 0;
  for (int k = 3; k >= 0; --k) v = v << 8 | static_cast<unsigned char>(bytes[offset + static_cast<std::size_t>(k)]);
  return static_cast<std::int32_t>(v);
}

}  // namespace vostel::testing
