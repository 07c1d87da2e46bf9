// The query document against the recording server: the run and its reply
// words, the too-many-hits step and the thinning sequences, editing under
// a fresh name, hit masks with bookmarks, the thinning text, and the
// accounting of solution names (every name made is dropped but the live
// ones).
#include "nuvra/queries/query_document.h"

#include <gtest/gtest.h>

#include <set>

#include "nuvra/queries/query_kinds.h"
#include "nuvra/queries/tests/support/scripted_host.h"
#include "nuvra/res/string_table.h"

namespace queries {
namespace {

using testing::RecordingServer;
using testing::ScriptedHost;
using Reply = RecordingServer::SolveReply;

// Makes a script for one showing of the phrase dialog: it fills in the phrase, leaves the other
// fields as the query set them, and returns true for OK. Only the pointer is captured, so the text
// must be a literal or live as long.
std::function<bool(PhraseEntry&)> Phrase(const char16_t* text) {
  return [text](PhraseEntry& e) {
    e.phrase = text;
    return true;
  };
}

// A script for one showing of the thinning dialog. A test that queues none has the dialog
// cancelled.
std::function<bool(ThinRequest&)> Thin(int choice, int count, int onePerText) {
  return [=](ThinRequest& r) {
    r.choice = choice;
    r.count = count;
    r.onePerText = onePerText;
    return true;
  };
}

// The solution names a document still owns: its current one and, once thinned, the one the
// thinning started from. The tests pass this set to Undropped, which must then find nothing else
// left on the server.
std::set<std::string> Live(const CClientDoc& doc) {
  std::set<std::string> live{doc.m_strSolution};
  if (doc.m_bThinned) live.insert(doc.m_strPreThinSolution);
  return live;
}

class QueryDocumentTest : public ::testing::Test {
 protected:
  // Queues the reply and the dialog script first, because OnNewDocument shows the dialog and runs
  // the query in one call. Returns null when the document does not open, so the tests assert on it
  // before use.
  std::unique_ptr<CClientDoc> NewPhrase(const char16_t* text, Reply reply) {
    host_.server.replies.push_back(reply);
    host_.dialogs.phrase.push_back(Phrase(text));
    auto doc = std::make_unique<CClientDoc>(host_);
    // Set before the run: the query takes its name from the title.
    doc->SetTitle("Query1");
    if (!doc->OnNewDocument(kKindPhrase)) return nullptr;
    return doc;
  }
  // A fixture member, so it outlives the documents the tests hold as locals and can still record
  // the names they drop on closing.
  ScriptedHost host_;
};

TEST_F(QueryDocumentTest, AMaximumReachedIsNotThinnedOneMoreAsks) {
  // 100 hits equal the maximum, so no dialog appears; the 101 further down is the first count that
  // asks.
  auto doc = NewPhrase(u"sea", {"OK", 100, 9});
  ASSERT_TRUE(doc);
  EXPECT_TRUE(host_.dialogs.thinRequests.empty());
  EXPECT_EQ(doc->m_nHits, 100);
  EXPECT_EQ(doc->m_hitMask.size(), 100u);
  EXPECT_EQ(doc->Query()->GetName(), "Query1");
  EXPECT_EQ(host_.server.Calls("SOLVE"), std::vector<std::string>{"SOLVE q0 <cql><phrase>sea</phrase></cql>"});

  // Queued before the run, since the dialog opens inside it and an empty queue would cancel it.
  host_.dialogs.thin.push_back(Thin(kThinFirst, 100, 0));
  auto more = NewPhrase(u"sea", {"OK", 101, 9});
  ASSERT_TRUE(more);
  ASSERT_EQ(host_.dialogs.thinRequests.size(), 1u);
  EXPECT_EQ(host_.dialogs.thinRequests[0].hits, 101);
  EXPECT_EQ(host_.dialogs.thinRequests[0].texts, 9);
  EXPECT_EQ(host_.dialogs.thinRequests[0].maximum, 100);
  EXPECT_EQ(more->m_nHits, 100);
  // The pair reads as hits kept out of hits found. The blank at the end belongs to the text.
  EXPECT_EQ(more->GetThinningText(), "Thinned: INIT(100/101) ");
}

TEST_F(QueryDocumentTest, ReplyWordsBecomeMessagesWithTheQueryText) {
  // The first word of a reply selects the message and the rest becomes the detail: SYNTAX bad
  // element at 3 gives the syntax message with bad element at 3. A plain 0, no hits, is reported
  // the same way as a refusal.
  struct Case {
    std::string reply;
    unsigned id;
    std::string detail;
  } cases[] = {
      {"0", nuvra_res::kIdsNoHits, ""},
      {"SYNTAX bad element at 3", nuvra_res::kIdsSyntaxError, "bad element at 3"},
      {"SPACE", nuvra_res::kIdsNoSpace, ""},
      {"ABORT", nuvra_res::kIdsAborted, ""},
      {"STREAMS 9", nuvra_res::kIdsStreams, "9"},
      {"COMMAND", nuvra_res::kIdsProtocolError, ""},
      {"UNKNOWN what", nuvra_res::kIdsUnknownServerError, "what"},
  };
  for (const Case& c : cases) {
    // A new host for each reply, so that the counts of dialogs and reports start from zero.
    ScriptedHost host;
    host.server.replies.push_back({c.reply});
    host.dialogs.phrase.push_back(Phrase(u"a<b"));
    CClientDoc doc(host);
    // The dialog comes back after the refusal; cancelling it ends.
    EXPECT_FALSE(doc.OnNewDocument(kKindPhrase)) << c.reply;
    ASSERT_EQ(host.dialogs.noSolutions.size(), 1u) << c.reply;
    EXPECT_EQ(host.dialogs.noSolutions[0].id, c.id) << c.reply;
    EXPECT_EQ(host.dialogs.noSolutions[0].detail, c.detail) << c.reply;
    // The report shows the phrase escaped once and without the surrounding cql element that is
    // sent to the server.
    EXPECT_EQ(connections::Narrow(host.dialogs.noSolutions[0].text), "<phrase>a&lt;b</phrase>");
    // The second showing finds no script left and counts as cancelled, which ends the loop.
    EXPECT_EQ(host.dialogs.shown, (std::vector<std::string>{"phrase", "phrase"}));
    EXPECT_EQ(doc.Query()->m_nHits, 0);
    // An id without text in the string table would give the user an empty report.
    EXPECT_FALSE(nuvra_res::LoadResString(c.id)[0] == '\0');
  }
  // EXIT: the connection ended; no message and no dialog again, and the
  // document does not open.
  ScriptedHost host;
  host.server.replies.push_back({"EXIT"});
  host.dialogs.phrase.push_back(Phrase(u"sea"));
  CClientDoc doc(host);
  EXPECT_FALSE(doc.OnNewDocument(kKindPhrase));
  EXPECT_TRUE(host.dialogs.noSolutions.empty());
  EXPECT_EQ(host.dialogs.shown.size(), 1u);
}

TEST_F(QueryDocumentTest, ThinningSequencesOnTheServer) {
  // The calls read source, target, mode, count, seed. q0 is the solved query and q1 the document's
  // new name. When two steps are needed, q2 holds the result between them and is removed once the
  // second step has read it.
  struct Case {
    int choice, onePerText;
    std::vector<std::string> calls;
    int hits;
  } cases[] = {
      // The first N, then random N, with the clock's low 32 bits as seed.
      {kThinFirst, 0, {"THIN q0 q1 0 50 878082192"}, 50},
      {kThinRandom, 0, {"THIN q0 q1 1 50 878082192"}, 50},
      // One per text alone: straight to the document's new name.
      {kThinKeepAll, 1, {"THIN q0 q1 2 0 0"}, 30},
      // One per text, then random: two thinnings, the one between dropped.
      {kThinRandom, 1, {"THIN q0 q2 2 0 0", "THIN q2 q1 1 20 878082192", "REMOVE q2"}, 20},
      // All hits, not one per text: nothing to do.
      {kThinKeepAll, 0, {}, 500},
  };
  for (const Case& c : cases) {
    ScriptedHost host;
    host.server.replies.push_back({"OK", 500, 30});
    host.dialogs.phrase.push_back(Phrase(u"the"));
    // With one hit per text 30 remain, so the random step asks for 20 to have something to cut;
    // the other cases take 50 of the 500 hits. The next line gives the keep-all case its own count
    // of 30.
    host.dialogs.thin.push_back(Thin(c.choice, c.onePerText ? 20 : 50, c.onePerText));
    if (c.choice == kThinKeepAll && c.onePerText) host.dialogs.thin.back() = Thin(c.choice, 30, 1);
    auto doc = std::make_unique<CClientDoc>(host);
    ASSERT_TRUE(doc->OnNewDocument(kKindPhrase));
    std::vector<std::string> calls;
    // Only lines that begin with THIN or REMOVE are kept, in log order, so the comparison also
    // proves that q2 is removed after its last use.
    for (const std::string& line : host.server.log)
      if (line.rfind("THIN", 0) == 0 || line.rfind("REMOVE", 0) == 0) calls.push_back(line);
    EXPECT_EQ(calls, c.calls) << c.choice << " " << c.onePerText;
    EXPECT_EQ(doc->m_nHits, c.hits);
    EXPECT_EQ(host.onePerText, c.onePerText);  // remembered for the next dialog
    // Checked twice: while the document is open only its live names may remain, and after the
    // reset none at all.
    EXPECT_TRUE(host.server.Undropped(Live(*doc)).empty());
    doc.reset();
    EXPECT_TRUE(host.server.Undropped().empty());
  }
}

TEST_F(QueryDocumentTest, ThinningCancelledFailsTheRunAndShowsTheDialogAgain) {
  // The first reply is above the maximum and leads to the thinning dialog; the second, with 5
  // hits, is below it and opens the document without asking.
  host_.server.replies = {{"OK", 500, 30}, {"OK", 5, 1}};
  host_.dialogs.phrase = {Phrase(u"the"), Phrase(u"rare")};
  CClientDoc doc(host_);
  EXPECT_TRUE(doc.OnNewDocument(kKindPhrase));  // the thinning script is empty: cancelled
  EXPECT_EQ(host_.dialogs.shown, (std::vector<std::string>{"phrase", "thin", "phrase"}));
  EXPECT_EQ(doc.m_nHits, 5);
  EXPECT_FALSE(doc.m_bThinned);
}

TEST_F(QueryDocumentTest, EditsRunUnderAFreshNameAndKeepTheOldOnFailure) {
  auto doc = NewPhrase(u"sea", {"OK", 40, 4});
  ASSERT_TRUE(doc);
  doc->AddBookmark("b", 3);
  // A copy, because the edit replaces the document's own string and the old name is needed to ask
  // the server about it.
  const std::string first = doc->m_strSolution;

  // Accepted: the new name is swapped in, the old dropped, bookmarks go.
  host_.server.replies.push_back({"OK", 7, 2});
  host_.dialogs.phrase.push_back(Phrase(u"ship"));
  ASSERT_TRUE(doc->OnEditQuery());
  EXPECT_NE(doc->m_strSolution, first);
  // The server answers -1 for a name it no longer holds.
  EXPECT_EQ(host_.server.HitsOf(first), -1);
  EXPECT_EQ(doc->m_nHits, 7);
  EXPECT_TRUE(doc->m_bookmarks.empty());

  // Cancelled in the thinning dialog, then in the phrase dialog: the
  // document keeps its solution, hits and text; the edit's name is dropped.
  const std::string second = doc->m_strSolution;
  doc->AddBookmark("c", 1);
  // 900 hits open the thinning dialog, which has no script and is cancelled. The phrase dialog
  // then returns, also without a script, and that ends the edit.
  host_.server.replies.push_back({"OK", 900, 20});
  host_.dialogs.phrase.push_back(Phrase(u"the"));
  EXPECT_FALSE(doc->OnEditQuery());
  EXPECT_EQ(doc->m_strSolution, second);
  EXPECT_EQ(host_.server.HitsOf(second), 7);
  EXPECT_EQ(doc->m_nHits, 7);
  // The query keeps a hit count of its own, which must be restored along with the document's.
  EXPECT_EQ(doc->Query()->m_nHits, 7);
  EXPECT_EQ(doc->m_bookmarks.size(), 1u);
  EXPECT_EQ(connections::Narrow(doc->Query()->GetDescriptionW()), "<phrase>ship</phrase>");

  // Refused by the server, then cancelled.
  host_.server.replies.push_back({"SYNTAX x"});
  host_.dialogs.phrase.push_back(Phrase(u"<"));
  EXPECT_FALSE(doc->OnEditQuery());
  EXPECT_EQ(doc->m_strSolution, second);
  EXPECT_TRUE(host_.server.Undropped(Live(*doc)).empty());
}

TEST_F(QueryDocumentTest, NamesAreAccountedAcrossThinningEditsMasksAndClose) {
  // Queued ahead of NewPhrase, which supplies only the reply and the phrase.
  host_.dialogs.thin.push_back(Thin(kThinRandom, 100, 1));
  auto doc = NewPhrase(u"the", {"OK", 5000, 40});
  ASSERT_TRUE(doc);
  ASSERT_TRUE(doc->m_bThinned);
  // An edit that thins again supersedes both names of the first run.
  host_.server.replies.push_back({"OK", 3000, 30});
  host_.dialogs.phrase.push_back(Phrase(u"and"));
  host_.dialogs.thin.push_back(Thin(kThinFirst, 100, 0));
  ASSERT_TRUE(doc->OnEditQuery());
  EXPECT_TRUE(host_.server.Undropped(Live(*doc)).empty());
  // Copied now, to show after two masks that the thinning still starts from the same solution.
  const std::string preThin = doc->m_strPreThinSolution;

  // Two masks: the first's intermediate name is dropped, the pre-thinning
  // solution stays.
  std::vector<std::uint8_t> mask(static_cast<std::size_t>(doc->m_nHits), 1);
  mask[0] = 0;
  ASSERT_TRUE(doc->ApplyHitMask(mask, false, true));
  const std::string afterFirst = doc->m_strSolution;
  // Sized again from the new count, as a mask is numbered by the hits left after the previous one.
  // Entry 5 alone is then set, which leaves one hit.
  mask.assign(static_cast<std::size_t>(doc->m_nHits), 0);
  mask[5] = 1;
  ASSERT_TRUE(doc->ApplyHitMask(mask, false, true));
  EXPECT_EQ(host_.server.HitsOf(afterFirst), -1);
  EXPECT_EQ(doc->m_strPreThinSolution, preThin);
  EXPECT_EQ(doc->m_nHits, 1);
  EXPECT_TRUE(host_.server.Undropped(Live(*doc)).empty());
  doc.reset();
  EXPECT_TRUE(host_.server.Undropped().empty());
  // Each registration a document made with the host must have been undone when it closed.
  EXPECT_EQ(host_.registered, 0);
}

TEST_F(QueryDocumentTest, HitMasksRenumberAndBoundTheBookmarks) {
  auto doc = NewPhrase(u"sea", {"OK", 6, 2});
  ASSERT_TRUE(doc);
  doc->AddBookmark("on-removed", 1);
  doc->AddBookmark("after-two", 4);
  doc->AddBookmark("first", 0);
  doc->AddBookmark("past-the-end", 40);
  // Hits 0, 3, 4 and 5 stay and become 0, 1, 2 and 3. The bookmark on 4 therefore moves to 2, the
  // one on 1 goes with its hit, and the one on 40 goes because there is no such hit.
  const std::vector<std::uint8_t> mask{1, 0, 0, 1, 1, 1};
  ASSERT_TRUE(doc->ApplyHitMask(mask, false, true));
  // The server is told which hits to keep by their numbers in the solution being masked.
  EXPECT_EQ(host_.server.Calls("SQTABLE"), std::vector<std::string>{"SQTABLE q0 q1 0 3 4 5"});
  EXPECT_EQ(doc->m_bookmarks.size(), 2u);
  EXPECT_EQ(doc->m_bookmarks.at("first").hit, 0);
  EXPECT_EQ(doc->m_bookmarks.at("after-two").hit, 2);
  EXPECT_EQ(doc->m_nHits, 4);
  // The document's mask covers the hits from before the thinning, so it keeps six entries while
  // the hit count falls to 4.
  EXPECT_EQ(doc->m_hitMask, (std::vector<std::uint8_t>{1, 0, 0, 1, 1, 1}));
  EXPECT_EQ(doc->GetThinningText(), "Thinned: SEL(4/6)");
  EXPECT_EQ(doc->m_bMaskApplied, 1);

  // Inverted, over the kept hits only; a mask longer than them is cut,
  // one shorter selects none past its end.
  const std::vector<std::uint8_t> longer{1, 0, 1, 1, 1, 1, 1, 1, 1};
  ASSERT_TRUE(doc->ApplyHitMask(longer, true, true));
  EXPECT_EQ(doc->m_nHits, 1);
  EXPECT_EQ(doc->m_hitMask, (std::vector<std::uint8_t>{0, 0, 0, 1, 0, 0}));
  EXPECT_TRUE(doc->m_bookmarks.empty());
  const std::vector<std::uint8_t> shorter{};
  // An empty mask selects nothing, and the call still succeeds: a document with no hits is a valid
  // result.
  ASSERT_TRUE(doc->ApplyHitMask(shorter, false, false));
  EXPECT_EQ(doc->m_nHits, 0);
}

TEST_F(QueryDocumentTest, AMaskKeepingEveryHitStillThins) {
  auto doc = NewPhrase(u"sea", {"OK", 3, 1});
  ASSERT_TRUE(doc);
  // Nothing is removed, yet the document moves to a new name and keeps q0 as the solution it
  // started from.
  const std::vector<std::uint8_t> all{1, 1, 1};
  ASSERT_TRUE(doc->ApplyHitMask(all, false, false));
  EXPECT_TRUE(doc->m_bThinned);
  EXPECT_EQ(doc->m_strPreThinSolution, "q0");
  EXPECT_EQ(doc->m_strSolution, "q1");
  EXPECT_EQ(doc->GetThinningText(), "Thinned: SEL(3/3)");
}

TEST_F(QueryDocumentTest, ThinningTexts) {
  CClientDoc doc(host_);
  EXPECT_EQ(doc.GetThinningText(), "");
  // The fields are set by hand, because the text is built from them alone and needs no run.
  doc.m_bThinned = 1;
  doc.m_nPreThinHits = 5000;
  doc.m_nPreThinTexts = 40;
  doc.m_nThinCount = 100;
  doc.m_nThinMode = kThinRandom;
  doc.m_nHits = 100;
  EXPECT_EQ(doc.GetThinningText(), "Thinned: RAND(100/5000) ");
  doc.m_bOnePerText = 1;
  doc.m_nHits = 20;
  // Each part starts from what the one before left: 40 texts out of 5000 hits, then 100 against
  // those 40, then 20 against 100. SEL appears only now because the hit count differs from the
  // thinning count; at 100 hits above they were equal.
  EXPECT_EQ(doc.GetThinningText(), "Thinned: OPT(40/5000) RAND(100/40) SEL(20/100)");
}

TEST_F(QueryDocumentTest, QuickPhraseAndCollocationAreNotEditable) {
  host_.server.replies.push_back({"OK", 4, 1});
  CClientDoc quick(host_);
  ASSERT_TRUE(quick.OnNewDocument(kKindQuickPhrase, u"open sea"));
  EXPECT_FALSE(quick.CanEditQuery());
  EXPECT_TRUE(host_.dialogs.shown.empty());
  EXPECT_EQ(quick.Query()->KindName(), std::string("qphrase"));

  // The request brings its own solution name, the document it came from and the words. The new
  // document runs under q77 instead of taking a fresh name.
  CClientDoc::CollocationRequest request{"q77", &quick, {u"sea", u"ship"}};
  host_.server.replies.push_back({"OK", 2, 1});
  CClientDoc colloc(host_);
  ASSERT_TRUE(colloc.OnNewDocument(kKindCollocation, {}, &request));
  EXPECT_FALSE(colloc.CanEditQuery());
  EXPECT_EQ(colloc.m_strSolution, "q77");
  EXPECT_EQ(host_.server.Calls("SOLVE").back(), "SOLVE q77 <cql><this/></cql>");
  // Made up of the source document's phrase and the words of the request, since the CQL sent says
  // nothing about either.
  EXPECT_EQ(colloc.Query()->GetDescription(), "<phrase>open sea</phrase> -> sea, ship");
  EXPECT_FALSE(colloc.OnEditQuery());
}

TEST_F(QueryDocumentTest, AnEditInAnotherSubcorpusAsksWhichToUse) {
  // Set before the document is made, as it takes the active partition and class when it is
  // created.
  host_.partition = "genre";
  host_.cls = 2;
  auto doc = NewPhrase(u"sea", {"OK", 4, 1});
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->m_strPartition, "genre");
  EXPECT_EQ(doc->m_nClass, 2);
  // Nothing changed: no prompt.
  host_.server.replies.push_back({"OK", 3, 1});
  host_.dialogs.phrase.push_back(Phrase(u"ship"));
  ASSERT_TRUE(doc->OnEditQuery());
  EXPECT_TRUE(host_.subcorpusPrompts.empty());
  // Cancel ends the command before the dialog.
  host_.partition = "period";
  host_.cls = 0;
  host_.subcorpusChoice = -1;
  EXPECT_FALSE(doc->OnEditQuery());
  // The query's own subcorpus comes first, then the active one. Class 2 is labelled genre#1, and
  // class 0 gives an empty label.
  EXPECT_EQ(host_.subcorpusPrompts, std::vector<std::string>{"genre:genre#1 | period:"});
  // Still the two showings from the creation and the first edit: after a cancel the phrase dialog
  // does not open.
  EXPECT_EQ(host_.dialogs.shown.size(), 2u);
  // The query's own subcorpus activated again, partition and class.
  host_.subcorpusChoice = 1;
  host_.server.replies.push_back({"OK", 3, 1});
  host_.dialogs.phrase.push_back(Phrase(u"ship"));
  ASSERT_TRUE(doc->OnEditQuery());
  EXPECT_EQ(host_.partition, "genre");
  EXPECT_EQ(host_.cls, 2);
  // Or the query takes the current one.
  host_.partition = "period";
  host_.cls = 1;
  host_.subcorpusChoice = 0;
  host_.server.replies.push_back({"OK", 3, 1});
  host_.dialogs.phrase.push_back(Phrase(u"ship"));
  ASSERT_TRUE(doc->OnEditQuery());
  EXPECT_EQ(doc->m_strPartition, "period");
  EXPECT_EQ(doc->m_nClass, 1);
}

TEST_F(QueryDocumentTest, KindDefaultsOfTheDisplay) {
  CClientDoc doc(host_);
  host_.context = 3;
  doc.SetKindDefaults(kKindAddkey);
  EXPECT_EQ(doc.m_nAdjust, 2);
  EXPECT_EQ(doc.m_nContext, 3);
  doc.SetKindDefaults(kKindXml);
  EXPECT_EQ(doc.m_nStyleKind, 2);
  EXPECT_EQ(doc.m_nAdjust, 1);
  // Called again on the same document, which must take the adjustment back to 0 and not leave the
  // 1 of the XML kind.
  doc.SetKindDefaults(kKindCql);
  EXPECT_EQ(doc.m_nAdjust, 0);
  EXPECT_EQ(std::string(KindName(kKindCollocation)), "collocation");
}

}  // namespace
}  // namespace queries
