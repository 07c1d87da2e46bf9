// End to end on the indexed sample corpus, through the legacy library in
// process and through the object API: a partition made from a header
// column of a taxonomy's values is saved, read back by a session opened
// afresh, a class of it is activated, and a query then counts only the
// hits in that class's texts.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "nuvra/analysis/text_list_model.h"
#include "nuvra/connections/client_context.h"
#include "nuvra/connections/legacy_library.h"
#include "nuvra/connections/local_server.h"
#include "nuvra/shell/corpus_desc.h"
#include "nuvra/shell/corpus_session.h"
#include "nuvra/shell/persistent_data.h"
#include "nuvra/shell/server_choice.h"
#include "nuvra/shell/tests/support/shell_fixture.h"
#include "platform/file.h"
#include "server/tests/support/sample_corpus.h"

namespace analysis {
namespace {

namespace fs = std::filesystem;
using server::testing::SampleCorpus;
using shell::testing::Scratch;

// The parameter is the protocol name written into the corpus file, so the test body runs once for
// each of the two values at the end. Both sessions of a run share the scratch directory, the
// settings and the server list kept here; that is how a file written by the first can be read by
// the second.
class PartitionRoadTest : public ::testing::TestWithParam<std::string> {
 protected:
  // Location() builds its path from scratch_, so scratch_ has to stay declared before persist_:
  // members are constructed in the order of their declaration.
  PartitionRoadTest() : persist_(Location()) {}
  // The client and the shell are process-wide, so they are put back to their default state for the
  // next parameter's run.
  ~PartitionRoadTest() override {
    connections::TheClient() = {};
    shell::TheShell() = {};
  }
  shell::SettingsLocation Location() const { return shell::SettingsLocation::InDirectory(scratch_ / "settings"); }

  // Each call writes the same small corpus file again and opens a new session on it. The file name
  // contains the protocol, so the two runs do not share one.
  std::unique_ptr<shell::CorpusSession> Open() {
    const fs::path file = SampleCorpus::get().root() / ("demo-e2e-" + GetParam() + ".nvcorpus");
    EXPECT_TRUE(platform::replaceFileContents(
        file, "<?xml version=\"1.0\"?>\n<nvcorpus name=\"Demo\"><protocol>" + GetParam() + "</protocol></nvcorpus>"));
    shell::ServerChoice servers = shell::LegacyServers(connections::VostelLibrary());
    servers.local = [this](const CServerEntry&, connections::ClientUi& ui) -> std::unique_ptr<CServer> {
      auto s = std::make_unique<CLocalServer>(ui, connections::VostelLibrary());
      s->SetTempDirectory(scratch_.path());
      return s;
    };
    auto session = std::make_unique<shell::CorpusSession>(
        shell::CorpusSession::Host{ui_, windows_, persist_, serverList_, servers, Location(), false});
    EXPECT_TRUE(session->Open(file.string())) << ::testing::PrintToString(ui_.MessageTexts());
    return session;
  }

  long Hits(shell::CorpusSession& s, const std::u16string& cql) {
    CServer& server = *s.Server();
    // Starts at -1 so that a count which Solve never filled in cannot pass for a query without
    // hits.
    long hits = -1;
    int texts = -1;
    const std::string name = server.NewQueryName();
    EXPECT_EQ(server.Solve(name, cql, &hits, &texts), "OK");
    server.RemoveQuery(name);
    return hits;
  }

  Scratch scratch_;
  connections::testing::RecordingUi ui_;
  shell::CorpusWindows windows_;
  shell::CPersistentData persist_;
  CServerList serverList_{scratch_.path()};
};

TEST_P(PartitionRoadTest, PartitionFromAColumnRoundTrips) {
  ASSERT_TRUE(SampleCorpus::get().indexed());
  const std::u16string cql = u"<cql><phrase>the</phrase></cql>";
  const std::string path = (scratch_ / "bygenre.sc").string();
  long inVerse = 0;
  std::vector<int> written;
  {
    auto session = Open();
    // The model copies the session's columns when it is constructed, so the column has to be added
    // before that.
    ASSERT_TRUE(session->Desc()->AddColumn("Genre", "Genre", "text", "class", "genre"));
    // The model keeps a reference to the session. Declared after it, it is destroyed first when
    // the block ends.
    TextListModel model(*session, ui_);
    TextListModel::NewPartition spec;
    spec.name = "bygenre";
    spec.description = "By genre";
    spec.path = path;
    spec.xmlPath = (scratch_ / "bygenre.nvsc").string();
    spec.mode = 1;
    // Counts header columns only: 0 is the first one after the list's own Text and Class columns.
    spec.column = 0;
    ASSERT_EQ(model.CreatePartition(spec), TextListModel::Made::kMade) << ::testing::PrintToString(ui_.MessageTexts());
    shell::_scd* p = session->FindPartition("bygenre");
    ASSERT_NE(p, nullptr);
    const CStringList names = session->GetClassNames(*p);
    ASSERT_NE(std::find(names.begin(), names.end(), "Verse"), names.end()) << ::testing::PrintToString(names);
    // Each text is in the class of its genre, as the server partition has it.
    const shell::_scd* genre = session->FindPartition("genre");
    // Starts at 2 because texts 0 and 1 are filed under "Header" whatever their genre. The two
    // sides compare as booleans, since the column's value is "Verse" while the taxonomy's class is
    // named "verse".
    for (int t = 2; t < session->m_nTexts; ++t)
      EXPECT_EQ(names[static_cast<std::size_t>(p->classes[static_cast<std::size_t>(t)])] == "Verse",
                genre->parts[static_cast<std::size_t>(genre->classes[static_cast<std::size_t>(t)])].name == "verse")
          << t;
    written = p->classes;
    session->ActivatePartition("genre");
    ASSERT_EQ(session->ActivateClassByName("verse"), 1);
    // Counted through the taxonomy's own class, this is the number that the partition read back
    // from the file has to reproduce.
    inVerse = Hits(*session, cql);
  }
  // A fresh session, as after a restart, reads the file back.
  auto session = Open();
  // Taken before a partition is loaded or a class activated, so it is the count for the whole
  // corpus.
  const long everywhere = Hits(*session, cql);
  shell::_scd* read = session->LoadPartition(path);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->name, "bygenre");
  EXPECT_EQ(read->classes, written);
  ASSERT_EQ(session->ActivateClassByName("Verse"), 1);
  EXPECT_EQ(session->StatusLabel(), "Demo:Verse");
  const long inClass = Hits(*session, cql);
  EXPECT_GT(inClass, 0);
  // Strictly less: a class that was activated but did not restrict the query would give the same
  // count as the whole corpus.
  EXPECT_LT(inClass, everywhere);
  EXPECT_EQ(inClass, inVerse) << "the class restricts the query as the taxonomy's verse class does";
  // Class 0 lifts the restriction, so the count has to return to that of the whole corpus.
  session->ActivateClass(0);
  EXPECT_EQ(Hits(*session, cql), everywhere);
}

INSTANTIATE_TEST_SUITE_P(BothRoads, PartitionRoadTest, ::testing::Values("tarv", "nuvra"));

}  // namespace
}  // namespace analysis
