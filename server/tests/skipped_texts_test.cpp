// Texts the indexer skips, whatever the reason, leave an index the server
// opens, in which the other texts answer as in an index without them.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "platform/system.h"
#include "platform/text.h"
#include "server/nuvro_server.h"
#include "server/nuvro_solution.h"
#include "server/tests/test_support.h"

namespace server {
namespace {

namespace fs = std::filesystem;
using NUVRO_NAMESPACE::CNuvroIParameters;
using server::testing::RecordingMonitor;
using server::testing::ScratchDir;

std::string bin(const char* program) { return std::string(MF_BINARY_DIR) + "/bin/" + program; }

// Runs the indexer through a shell from inside root, because the parameter file is named relative
// to it and the console output lands there as indexer.txt. Gives the program's exit code, or -1
// when the shell itself could not be started, so -1 matches neither code the test expects.
int runIndexer(const fs::path& root) {
  const std::string command = "cd '" + root.string() + "' && '" + bin("nuvra-indexer") +
                              "' -p corpus_parameters.xml > indexer.txt 2>&1";
  platform::ProcessResult r = platform::runProcess({"/bin/sh", "-c", command});
  return r.started ? r.exitCode : -1;
}

// A file that is missing or cannot be opened reads as an empty string, so a later search in it
// fails as an expectation with its message.
std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// What a hit says about the text it lies in (positions differ between the
// two indexes: a skipped text still has its file marker).
using Place = std::tuple<std::int32_t, std::int32_t, std::int32_t, std::int32_t>;

// One server over one index, with a scratch directory and a message monitor of its own. A failed
// Init leaves no server, so check ok() before solve(), which uses the pointer unchecked;
// messages() still works then and tells why.
class Opened {
 public:
  explicit Opened(const fs::path& root) {
    const std::string params = (root / "corpus_parameters.xml").string();
    const std::string program = bin("");
    const std::string temp = temp_.path().string();
    // These are bare pointers into the local strings above, which must therefore outlive the Init
    // call below.
    const CNuvroIParameters p{params.c_str(), &monitor_, nullptr, temp.c_str(), program.c_str()};
    server_.reset(CNuvroServer::getServer());
    if (!server_->Init(p)) server_.reset();
  }
  bool ok() const { return server_ != nullptr; }
  std::string messages() const { return monitor_.all8(); }
  // Solves the query and reads its hits back from the solution's temporary file. No solution gives
  // an empty list, just as no hits would, so a caller must check for emptiness itself.
  std::vector<Place> solve(const std::u16string& query) {
    std::vector<Place> out;
    std::unique_ptr<CNuvroISolution> sol(server_->solve((u"<cql>" + query + u"</cql>").c_str()));
    if (!sol) return out;
    auto* s = static_cast<CNuvroSolution*>(sol.get());
    sol->serialize();  // the file is named, so it holds the records
    // The name comes from the file's number padded to seven digits: 42 gives x0000042.tmp.
    std::ifstream in(temp_.path() / platform::format8("x%07d.tmp", s->File().number()), std::ios::binary);
    unsigned char b[kHitRecordSize];
    // Takes whole records only: a read that comes up short ends the loop.
    while (in.read(reinterpret_cast<char*>(b), sizeof b)) {
      const HitRecord h = decodeHitRecord(b);
      out.emplace_back(h.entity, h.byteOffset, h.byteLength, h.ordinal);
    }
    return out;
  }

 private:
  // Members are destroyed in reverse order, so the server goes before the monitor and the
  // directory it was given.
  ScratchDir temp_;
  RecordingMonitor monitor_;
  std::unique_ptr<CNuvroServer> server_;
};

// Indexes two copies of the sample, one untouched and one with unreadable entries added to its
// file list, then compares the answers of both.
TEST(SkippedTextsTest, TheOtherTextsStayQueryable) {
  ScratchDir dir;
  const fs::path demo = fs::path(MF_SOURCE_DIR) / "samples" / "demo";
  const fs::path clean = dir / "clean", skipping = dir / "skipping";
  fs::copy(demo, clean, fs::copy_options::recursive);
  fs::copy(demo, skipping, fs::copy_options::recursive);

  // Each kind of text that cannot be read, before, between and after the
  // sample's own texts.
  const fs::path texts = skipping / "texts";
  fs::create_directories(texts / "adir");
  fs::create_symlink("nowhere.xml", texts / "broken.xml");
  // The link points at itself, so resolving it can never end at a file.
  fs::create_symlink("loop.xml", texts / "loop.xml");
  // With no writer, a plain blocking open of a fifo for reading would wait forever, so an indexer
  // that tried it would hang the test.
  ASSERT_EQ(::mkfifo((texts / "fifo.xml").c_str(), 0600), 0);
  fs::create_symlink("/dev/null", texts / "device.xml");
  // Unlike the others this one opens; it fails on its declared encoding, hence the separate log
  // check further down.
  testing::writeBytes(texts / "encoding.xml",
                      "<?xml version=\"1.0\" encoding=\"x-no-such-code\"?><text>lost</text>");
  std::vector<std::u16string> lines = {u"<file_index>",
                                       u"<file>nosuch.xml</file>",
                                       u"<file>adir</file>",
                                       u"<file>harbour.xml</file>",
                                       u"<file>broken.xml</file>",
                                       u"<file>loop.xml</file>",
                                       u"<file>letter.xml</file>",
                                       u"<file>fifo.xml</file>",
                                       u"<file>essay.xml</file>",
                                       u"<file>device.xml</file>",
                                       u"<file>fieldnotes.xml</file>",
                                       u"<file>encoding.xml</file>",
                                       u"<file>verse/tideline.xml</file>",
                                       u"<file>C:\\drive\\letter.xml</file>",
                                       u"<file>thalassa.xml</file>"};
  // Root reads a file whatever its mode bits say.
  const bool unreadable = ::geteuid() != 0;
  if (unreadable) {
    testing::writeBytes(texts / "closed.xml", "<text>closed</text>");
    fs::permissions(texts / "closed.xml", fs::perms::none);
    lines.push_back(u"<file>closed.xml</file>");
  }
  lines.push_back(u"</file_index>");
  testing::writeUtf16Lines(skipping / "etc" / "file_index.xml", lines);

  ASSERT_EQ(runIndexer(clean), 0) << readAll(clean / "indexer.txt");
  // Skipping texts shows in the exit code, 6 in place of 0, though the index is still written and
  // must open below.
  ASSERT_EQ(runIndexer(skipping), 6) << readAll(skipping / "indexer.txt");
  const std::string console = readAll(skipping / "indexer.txt");
  for (const char* name : {"nosuch.xml", "adir", "broken.xml", "loop.xml", "fifo.xml", "device.xml",
                           "encoding.xml", "C:\\drive\\letter.xml"})
    EXPECT_NE(console.find(std::string("Skipped ") + name + " (see log)"), std::string::npos)
        << name << "\n" << console;
  if (unreadable) {
    EXPECT_NE(console.find("Skipped closed.xml (see log)"), std::string::npos);
  }
  const std::string log = readAll(skipping / "etc" / "corpuslog.xml");
  // The log names the full path, where the console gives the name as listed.
  for (const char* name : {"fifo.xml", "device.xml", "adir"})
    EXPECT_NE(log.find(std::string("Cannot open file ") + (texts / name).string()), std::string::npos)
        << name << "\n" << log;
  EXPECT_NE(log.find("Bad encoding "), std::string::npos) << log;

  Opened a(clean), b(skipping);
  ASSERT_TRUE(a.ok()) << a.messages();
  ASSERT_TRUE(b.ok()) << b.messages();
  for (const std::u16string& q :
       {std::u16string(u"<phrase>the</phrase>"), std::u16string(u"<phrase>Water</phrase>"),
        std::u16string(u"<element name=\"p\"/>"), std::u16string(u"<phrase>ardle</phrase>")}) {
    const std::vector<Place> want = a.solve(q);
    // Without this, two empty answers would compare equal and prove nothing.
    EXPECT_FALSE(want.empty()) << platform::utf16ToUtf8(q);
    EXPECT_EQ(b.solve(q), want) << platform::utf16ToUtf8(q);
  }
}

}  // namespace
}  // namespace server
