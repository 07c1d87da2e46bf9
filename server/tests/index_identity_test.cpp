// An index is opened only when nvid.xml names it, and a damaged lemma table
// is refused with a message, never read into a wrong answer.
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "index_core/lemma_format.h"
#include "platform/system.h"
#include "platform/text.h"
#include "server/include/nuvro_owned_error.h"
#include "server/nuvro_server.h"
#include "server/tests/test_support.h"

namespace server {
namespace {

namespace fs = std::filesystem;
using NUVRO_NAMESPACE::CNuvroIError;
using NUVRO_NAMESPACE::OwnedError;
using NUVRO_NAMESPACE::CNuvroIParameters;
using server::testing::RecordingMonitor;
using server::testing::ScratchDir;

// An empty program name gives the bin directory itself with a trailing slash, which open() passes
// on as the program path.
std::string bin(const char* program) { return std::string(MF_BINARY_DIR) + "/bin/" + program; }

// The corpus is indexed once for the suite and the index is shared through the static dir_, while
// each test has its own temp_ and monitor_. A test that changes the index therefore has to put it
// back.
class IndexIdentityTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new ScratchDir();
    fs::copy(fs::path(MF_SOURCE_DIR) / "samples" / "demo", corpus(), fs::copy_options::recursive);
    const std::string command = "cd '" + corpus().string() + "' && '" + bin("nuvra-indexer") +
                                "' -p corpus_parameters.xml > indexer.txt 2>&1";
    platform::ProcessResult r = platform::runProcess({"/bin/sh", "-c", command});
    ASSERT_TRUE(r.started && r.exitCode == 0);
    // Taken before any server has opened the index. Without the recursive option only the files
    // directly in index/ are copied, not those in subdirectories; the same goes for restore().
    fs::copy(corpus() / "index", dir_->path() / "clean");
  }
  static void TearDownTestSuite() { delete dir_; }
  static fs::path corpus() { return dir_->path() / "corpus"; }
  static fs::path index() { return corpus() / "index"; }
  // The index as it was written.
  static void restore() {
    // The old directory has to go first: fs::copy with its default options fails on a file that
    // already exists, and files a test had added would stay.
    fs::remove_all(index());
    fs::copy(dir_->path() / "clean", index());
  }

  // Null when Init refuses; the reasons are then in monitor_. The paths are named strings because
  // p holds only pointers into them, which must stay valid during Init.
  std::unique_ptr<CNuvroServer> open() {
    const std::string params = (corpus() / "corpus_parameters.xml").string();
    const std::string program = bin("");
    const std::string temp = temp_.path().string();
    const CNuvroIParameters p{params.c_str(), &monitor_, nullptr, temp.c_str(), program.c_str()};
    std::unique_ptr<CNuvroServer> s(CNuvroServer::getServer());
    if (!s->Init(p)) s.reset();
    return s;
  }

  static ScratchDir* dir_;
  ScratchDir temp_;
  RecordingMonitor monitor_;
};

ScratchDir* IndexIdentityTest::dir_ = nullptr;

TEST_F(IndexIdentityTest, TheIdentificationFileMustNameThisVersion) {
  struct Case {
    const char* why;
    const char* bytes;  // null: no file
    const char* message;
  };
  const Case cases[] = {
      {"missing", nullptr, "The file nvid.xml is missing"},
      {"another version", "<nuvro_index ver=\"25\"/>", "Bad index version 25 in nvid.xml"},
      {"not an identification", "<nuvro_index/>", "The file nvid.xml does not identify an index"},
  };
  // Each case starts from a whole index, so nvid.xml is the only thing wrong with it. Clearing the
  // messages keeps a refusal from matching the text of the case before.
  for (const Case& c : cases) {
    restore();
    fs::remove(index() / "nvid.xml");
    if (c.bytes != nullptr) std::ofstream(index() / "nvid.xml", std::ios::binary) << c.bytes;
    monitor_.messages.clear();
    EXPECT_FALSE(open()) << c.why;
    EXPECT_NE(monitor_.all8().find(c.message), std::string::npos) << c.why << ": " << monitor_.all8();
  }
  restore();
  // The restored index opens, which shows that the refusals above came from nvid.xml and nothing
  // else.
  EXPECT_TRUE(open()) << monitor_.all8();
}

// Every field of the forms of many lemmas changed in turn: the server
// refuses (at open or with code 0 naming the file) or answers as before.
TEST_F(IndexIdentityTest, ADamagedLemmaTableIsRefusedNotBelieved) {
  restore();
  // A query that reads the base lemma table (patterns find their keys in
  // the word list).
  const std::u16string every = u"<cql><lemma>the</lemma></cql>";
  // The number of hits on the intact index, against which each damaged one is measured.
  std::int32_t want = 0;
  {
    std::unique_ptr<CNuvroServer> s = open();
    ASSERT_TRUE(s) << monitor_.all8();
    std::unique_ptr<CNuvroISolution> sol(s->solve(every.c_str()));
    ASSERT_TRUE(sol);
    want = sol->getCount();
  }
  const fs::path table = index() / "nvdblemma0";
  std::string clean;
  {
    std::ifstream in(table, std::ios::binary);
    clean.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  const auto* bytes = reinterpret_cast<const unsigned char*>(clean.data());
  const indexer::LemmaTableHeader h = indexer::decodeLemmaTableHeader(bytes, indexer::ByteOrder::kLittle);
  // The offset of each form field of every fortieth lemma.
  std::vector<std::size_t> fields;
  std::size_t at = indexer::kLemmaHeaderSize;
  // Walks the records as they lie in the file: a fixed head, 4 bytes for each column, then the
  // forms. Of lemmas 0, 40, 80 and so on, three offsets are noted for each form, at 0, 4 and 8
  // bytes into it.
  for (std::int32_t l = 0; l < h.lemmas; ++l) {
    const indexer::LemmaRecordHead r = indexer::decodeLemmaRecordHead(bytes + at, indexer::ByteOrder::kLittle);
    at += indexer::kLemmaRecordFixedSize + 4 * static_cast<std::size_t>(h.columns);
    for (std::int32_t f = 0; f < r.forms; ++f, at += indexer::kLemmaFormSize)
      if (l % 40 == 0)
        for (std::size_t k = 0; k < 3; ++k) fields.push_back(at + 4 * k);
  }
  // Ending exactly at the end of the file shows that the walk followed the real layout; otherwise
  // the offsets could point at other data.
  ASSERT_EQ(at, clean.size());
  ASSERT_GT(fields.size(), 20u);
  int refused = 0;
  for (std::size_t offset : fields) {
    for (int delta : {1}) {
      std::string damaged = clean;
      // Changes the lowest byte of a little-endian field: 0x41 becomes 0x42, while 0xFF wraps to
      // 0x00 and so lowers the field by 255.
      damaged[offset] = static_cast<char>(static_cast<unsigned char>(damaged[offset]) + delta);
      std::ofstream(table, std::ios::binary | std::ios::trunc) << damaged;
      monitor_.messages.clear();
      std::unique_ptr<CNuvroServer> s = open();
      if (!s) {
        EXPECT_NE(monitor_.all8().find("nvdblemma0"), std::string::npos) << monitor_.all8();
        ++refused;
        continue;
      }
      try {
        std::unique_ptr<CNuvroISolution> sol(s->solve(every.c_str()));
        // Damage may go unnoticed only if the answer stays the same; a null solution counts as 0
        // hits.
        EXPECT_EQ(sol ? sol->getCount() : 0, want) << "byte " << offset << " changed by " << delta;
      } catch (CNuvroIError* thrown) {
        const OwnedError e(thrown);
        EXPECT_EQ(e->getCode(), 0) << platform::utf16ToUtf8(e->getMessage());
        EXPECT_NE(platform::utf16ToUtf8(e->getMessage()).find("nvdblemma0"), std::string::npos)
            << platform::utf16ToUtf8(e->getMessage());
        ++refused;
      }
    }
  }
  // Without this, the test would also pass if no damage were ever refused.
  EXPECT_GT(refused, 0);
  // The other tests share this index, so the intact table goes back.
  std::ofstream(table, std::ios::binary | std::ios::trunc) << clean;
}

}  // namespace
}  // namespace server
