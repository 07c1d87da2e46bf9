// nuvra/queries/query_document.h
//
// CClientDoc: one query window's document. It owns its query (query.h)
// and the name of the query's solution on the server, the hit and text
// counts, the display settings its hit view starts from, the state of
// thinning, the hit mask (which hits of the solution as the query last ran
// are still in the document's solution) and the named bookmarks. Every
// solution name the document makes is dropped on the server when it is no
// longer the live one: the live names are m_strSolution and, once the
// solution was thinned, m_strPreThinSolution.
//
// Views observe the document through one signal, hint(), carrying the
// hint number and the view that sent it (null: none):
//   0  everything changed (a successful edit)
//   2  the note changed (sent by the note pane)
//   3  the hit alignment or the base font changed (the fonts are re-made)
//   4  the hit mask was applied (the hit views compact themselves)
// Only the model: no widget is included here. Used on the user-interface
// thread only.
#pragma once

#include <QObject>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "nuvra/queries/query.h"

namespace queries {

// A bookmark: one hit index into the document's solution.
struct CLoc {
  int hit = 0;
};

// Query kinds, as the next-query kind and in saved files.
enum QueryKind : int {
  kKindPhrase = 0,
  kKindAddkey = 1,
  kKindPattern = 2,
  kKindXml = 3,
  kKindBuilder = 4,
  kKindCql = 5,
  kKindQuickPhrase = 6,
  kKindLemma = 7,
  kKindCollocation = 8,
};
// "phrase", "addkey", ... ("" for a number outside 0 to 8).
const char* KindName(int kind);

class CClientDoc : public QObject {
  Q_OBJECT

 public:
  // What a collocation query is made from (the collocation dialog's
  // solution of the chosen collocates).
  struct CollocationRequest {
    std::string solution;
    CClientDoc* source = nullptr;
    std::vector<std::u16string> words;
  };

  // Takes a fresh solution name from the host's server.
  explicit CClientDoc(QueryHost& host);
  // Drops the live solutions on the server and leaves the registers.
  ~CClientDoc() override;

  // The title ("Query1"); the query's name is its part before the first ".".
  void SetTitle(const std::string& title) { title_ = title; }
  const std::string& Title() const { return title_; }

  // Makes the query of kind, binds it and lets the user edit and run it
  // (kind 6 runs quickPhrase without a dialog; kind 8 takes collocation).
  // False when the query did not run: the document is to be discarded.
  bool OnNewDocument(int kind, const std::u16string& quickPhrase = {},
                     const CollocationRequest* collocation = nullptr);
  // Runs the query's dialog again until it runs or the user cancels. The
  // edit solves under a fresh name, swapped in on success; on failure or
  // cancel the document keeps its solution, hits, thinning and bookmarks.
  bool OnEditQuery();
  bool CanEditQuery() const { return m_bEditable != 0; }

  // Keeps the hits that mask (one byte per hit of the current solution)
  // selects, on the server under a fresh name. False, with nothing
  // changed, when the mask does not fit the solution.
  bool ApplyHitMask(std::span<const std::uint8_t> mask, bool invert, bool renumberBookmarks);
  // The current name becomes the pre-thinning name; a fresh name is made.
  std::string BeginThinning(long hits, int texts);
  // "Thinned: ..." for the query text pane; empty when not thinned.
  std::string GetThinningText() const;
  // The hit mask of n hits, every hit kept.
  void ResetHitMask(int n) { m_hitMask.assign(static_cast<std::size_t>(n < 0 ? 0 : n), 1); }

  // Display defaults of a kind; a collocation query copies its source's.
  void SetKindDefaults(int kind);
  void CopyDisplaySettings(const CClientDoc& source);

  // Bookmarks: a new name replaces the bookmark held under it.
  void AddBookmark(const std::string& name, int hit) { m_bookmarks[name] = CLoc{hit}; }
  void DeleteBookmarks() { m_bookmarks.clear(); }

  CQuery* Query() const { return m_pQuery.get(); }
  QueryHost& Host() const { return host_; }
  bool IsModified() const { return modified_; }
  void SetModified(bool modified) { modified_ = modified; }
  // Sends hint to every view (sender excluded by the views themselves).
  void UpdateAllViews(int hintNumber, const QObject* sender = nullptr) { emit hint(hintNumber, sender); }

  int m_nTexts = 0;
  std::string m_strPartition;
  int m_nClass = 0;
  std::map<std::string, CLoc> m_bookmarks;
  int m_nHits = 0;
  int m_nPreThinHits = 0;
  int m_nPreThinTexts = 0;
  int m_bConcordance = 0;
  int m_nAlign = 0;
  int m_nScope = 0;
  int m_nContext = 0;
  int m_nStyleKind = 0;
  const void* m_pStyleSheet = nullptr;  // not owned
  int m_nAdjust = 0;
  std::string m_strSolution;
  std::string m_strPreThinSolution;
  int m_bThinned = 0;
  std::vector<std::uint8_t> m_hitMask;
  std::string m_strDescription;
  std::unique_ptr<CQuery> m_pQuery;
  int m_nKind = 0;
  int m_bEditable = 0;
  int m_bMaskApplied = 0;
  int m_nThinMode = 2;
  int m_nThinCount = 0;
  int m_bOnePerText = 0;
  int m_bThinStored = 0;
  std::uint32_t m_nSeed = 0;

 signals:
  void hint(int hint, const QObject* sender);

 private:
  // The solution state an edit may have to give back.
  struct SolutionState {
    std::string solution, preThinSolution;
    int thinned = 0, hits = 0, texts = 0, preThinHits = 0, preThinTexts = 0;
    int queryHits = 0, queryTexts = 0;
    int thinMode = 2, thinCount = 0, onePerText = 0;
    std::uint32_t seed = 0;
    std::vector<std::uint8_t> hitMask;
  };
  SolutionState Save() const;
  void Restore(SolutionState state);
  // Drops the live names of the current state on the server.
  void DropLive();
  std::unique_ptr<CQuery> MakeQuery(int kind, const CollocationRequest* collocation);

  QueryHost& host_;
  std::string title_;
  bool modified_ = false;
  bool registered_ = false;
};

}  // namespace queries
