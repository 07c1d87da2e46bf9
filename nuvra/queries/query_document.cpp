// nuvra/queries/query_document.cpp
#include "nuvra/queries/query_document.h"

#include "nuvra/queries/query_kinds.h"
#include "platform/format.h"

namespace queries {

// Kind numbers index kNames directly, so the table has to keep the order of QueryKind: 4 gives
// "qb" and 7 gives "lemma". The bound 9 is the table's length and must change with it.
const char* KindName(int kind) {
  static constexpr const char* kNames[] = {"phrase", "addkey", "pattern", "xml",        "qb",
                                           "cql",    "qphrase", "lemma",  "collocation"};
  return kind >= 0 && kind < 9 ? kNames[kind] : "";
}

CClientDoc::CClientDoc(QueryHost& host) : host_(host) {
  if (CServer* server = host_.Server()) m_strSolution = server->NewQueryName();
  m_bConcordance = host_.ViewType();
  m_nContext = host_.ContextOption();
}

// The server's names go first, then the host is told while Query() still answers, and the query is
// freed in the body while the other members still exist. registered_ is false for a document that
// OnNewDocument gave up before AddQueryDoc, and RemoveQueryDoc is then skipped.
CClientDoc::~CClientDoc() {
  DropLive();
  if (m_pQuery) host_.CorpusQueryRemoved(this);
  if (registered_) host_.RemoveQueryDoc(this);
  DeleteBookmarks();
  m_pQuery.reset();
}

void CClientDoc::DropLive() {
  CServer* server = host_.Server();
  if (server == nullptr) return;
  if (!m_strSolution.empty()) server->RemoveQuery(m_strSolution);
  // The comparison keeps one name from being removed twice. The members keep their text, so a
  // caller that goes on using the document must overwrite them, as OnEditQuery does through
  // Restore.
  if (m_bThinned && !m_strPreThinSolution.empty() && m_strPreThinSolution != m_strSolution)
    server->RemoveQuery(m_strPreThinSolution);
}

// A null result makes OnNewDocument give up before the document is registered: for the builder and
// lemma kinds, for a collocation without a request and for a number out of range.
std::unique_ptr<CQuery> CClientDoc::MakeQuery(int kind, const CollocationRequest* collocation) {
  switch (kind) {
    case kKindPhrase:
    case kKindQuickPhrase: return std::make_unique<CTextQuery>(host_);
    case kKindAddkey: return std::make_unique<CPOSQuery>(host_);
    case kKindPattern: return std::make_unique<CWildQuery>(host_);
    case kKindXml: return std::make_unique<CAdvQuery>(host_);
    case kKindCql: return std::make_unique<CScopeQuery>(host_);
    case kKindCollocation:
      if (collocation == nullptr) return nullptr;
      return std::make_unique<CNullQuery>(host_, collocation->source, collocation->words);
    default: return nullptr;  // the builder and the word query bring their own state
  }
}

bool CClientDoc::OnNewDocument(int kind, const std::u16string& quickPhrase, const CollocationRequest* collocation) {
  m_nKind = kind;
  m_bEditable = 1;
  m_strPartition = host_.ActivePartition();
  m_nClass = host_.ActiveClass();
  m_pQuery = MakeQuery(kind, collocation);
  if (!m_pQuery) return false;
  if (kind == kKindCollocation) {
    // The solution of the chosen collocates replaces the name made for
    // this document, which nothing else holds.
    if (CServer* server = host_.Server(); server != nullptr && !m_strSolution.empty())
      server->RemoveQuery(m_strSolution);
    // From here on DropLive removes this name: the document has taken over the request's solution.
    m_strSolution = collocation->solution;
    m_bEditable = 0;
  }
  m_pQuery->SetDocument(this);
  host_.AddQueryDoc(this);
  registered_ = true;
  int ran = 0;
  if (kind == kKindQuickPhrase) {
    // The cast holds because MakeQuery returns a CTextQuery for this kind.
    ran = static_cast<CTextQuery*>(m_pQuery.get())->SetPhraseAndRun(quickPhrase);
    m_bEditable = 0;
  } else {
    ran = m_pQuery->EditAndRun();
  }
  // The document is already registered at this point; its destructor undoes that and drops its
  // names.
  if (!ran) return false;
  m_strDescription = m_pQuery->GetDescription();
  m_nHits = m_pQuery->m_nHits;
  m_nTexts = m_pQuery->m_nTexts;
  modified_ = true;
  return true;
}

CClientDoc::SolutionState CClientDoc::Save() const {
  SolutionState s;
  s.solution = m_strSolution;
  s.preThinSolution = m_strPreThinSolution;
  s.thinned = m_bThinned;
  s.hits = m_nHits;
  s.texts = m_nTexts;
  s.preThinHits = m_nPreThinHits;
  s.preThinTexts = m_nPreThinTexts;
  s.queryHits = m_pQuery ? m_pQuery->m_nHits : 0;
  s.queryTexts = m_pQuery ? m_pQuery->m_nTexts : 0;
  s.thinMode = m_nThinMode;
  s.thinCount = m_nThinCount;
  s.onePerText = m_bOnePerText;
  s.seed = m_nSeed;
  s.hitMask = m_hitMask;
  return s;
}

void CClientDoc::Restore(SolutionState s) {
  m_strSolution = std::move(s.solution);
  m_strPreThinSolution = std::move(s.preThinSolution);
  m_bThinned = s.thinned;
  m_nHits = s.hits;
  m_nTexts = s.texts;
  m_nPreThinHits = s.preThinHits;
  m_nPreThinTexts = s.preThinTexts;
  if (m_pQuery) {
    m_pQuery->m_nHits = s.queryHits;
    m_pQuery->m_nTexts = s.queryTexts;
  }
  m_nThinMode = s.thinMode;
  m_nThinCount = s.thinCount;
  m_bOnePerText = s.onePerText;
  m_nSeed = s.seed;
  m_hitMask = std::move(s.hitMask);
}

bool CClientDoc::OnEditQuery() {
  CServer* server = host_.Server();
  if (!m_bEditable || !m_pQuery || server == nullptr) return false;
  // Kept because the dialog's input goes into the query; a failed edit hands this text back at the
  // end.
  const std::u16string text = m_pQuery->GetDescriptionW();
  // The subcorpus the query was made in, when another one is active now.
  const std::string partition = host_.ActivePartition();
  const int cls = host_.ActiveClass();
  // With both classes 0 no subcorpus is involved and differing partition names do not matter. With
  // class 2 then and class 3 now the user is asked. Classes count from 1 but ClassName from 0,
  // hence the minus 1.
  if ((cls != 0 || m_nClass != 0) && (partition != m_strPartition || cls != m_nClass)) {
    const std::string current = partition + ":" + (cls > 0 ? host_.ClassName(partition, cls - 1) : std::string());
    const std::string mine = m_strPartition + ":" + (m_nClass > 0 ? host_.ClassName(m_strPartition, m_nClass - 1) : std::string());
    const int choice = host_.AskSubcorpusChanged(mine, current);
    if (choice < 0) return false;
    if (choice == 0) {
      m_strPartition = partition;
      m_nClass = cls;
    } else {
      host_.ActivateSubcorpus(m_strPartition, m_nClass);
    }
  }
  SolutionState before = Save();
  // The edit runs under a name of its own: a run that is then cancelled
  // (in the thinning dialog, say) must not have replaced the solution the
  // views still show.
  m_strSolution = server->NewQueryName();
  // With the old thinning cleared, DropLive after a failure reaches the names this edit made and
  // not the saved ones.
  m_strPreThinSolution.clear();
  m_bThinned = 0;
  if (m_pQuery->EditAndRun()) {
    server->RemoveQuery(before.solution);
    if (before.thinned && !before.preThinSolution.empty()) server->RemoveQuery(before.preThinSolution);
    modified_ = true;
    m_strDescription = m_pQuery->GetDescription();
    m_nHits = m_pQuery->m_nHits;
    m_nTexts = m_pQuery->m_nTexts;
    // Bookmarks are indexes into the solution just replaced.
    DeleteBookmarks();
    UpdateAllViews(0);
    m_bMaskApplied = 0;
    return true;
  }
  // The order matters: after Restore the members hold the old names again, and DropLive would
  // remove the solution the views show.
  DropLive();
  Restore(std::move(before));
  m_pQuery->SetCqlText(text);
  return false;
}

// Returns the name to read from; the caller then fills the new m_strSolution from it. The counts
// passed in are those before thinning, which GetThinningText later uses as its bases.
std::string CClientDoc::BeginThinning(long hits, int texts) {
  const std::string source = m_strSolution;
  m_strPreThinSolution = source;
  m_nPreThinHits = static_cast<int>(hits);
  m_nPreThinTexts = texts;
  m_bThinned = 1;
  CServer* server = host_.Server();
  m_strSolution = server != nullptr ? server->NewQueryName() : std::string();
  return source;
}

bool CClientDoc::ApplyHitMask(std::span<const std::uint8_t> mask, bool invert, bool renumberBookmarks) {
  CServer* server = host_.Server();
  if (server == nullptr) return false;
  auto keeps = [&](std::size_t i) {
    // A mask shorter than the solution selects none of the hits past it.
    const bool selected = i < mask.size() && mask[i] != 0;
    return invert ? !selected : selected;
  };
  // The hits of the current solution are the ones of the hit mask; the
  // walk stops at the end of both.
  std::vector<int> kept;
  std::size_t i = 0;
  // j walks the hits of the last run, i just those still kept, which is how mask counts. With
  // m_hitMask 1,0,1,1 and mask 0,1,1 (not inverted), i takes 0, 1, 2, kept becomes {1, 2} and
  // m_hitMask 0,0,1,1.
  for (std::size_t j = 0; j < m_hitMask.size(); ++j) {
    if (m_hitMask[j] == 0) continue;
    const bool stays = keeps(i);
    m_hitMask[j] = stays ? 1 : 0;
    if (stays) kept.push_back(static_cast<int>(i));
    ++i;
  }
  const std::size_t current = i;
  std::string source;
  // A second selection leaves the pre-thinning name and counts as they are; BeginThinning here
  // would overwrite them with an already thinned solution.
  if (m_bThinned) {
    source = m_strSolution;
    m_strSolution = server->NewQueryName();
  } else {
    source = BeginThinning(m_nHits, m_nTexts);
  }
  m_nTexts = server->SelectHits(source, m_strSolution, kept);
  // After a first thinning source is the pre-thinning solution, which stays live. After a later
  // one it is an intermediate result that no member names any more.
  if (source != m_strPreThinSolution) server->RemoveQuery(source);
  m_nHits = static_cast<int>(kept.size());
  if (m_pQuery) m_pQuery->m_nHits = m_nHits;
  if (renumberBookmarks) {
    for (auto it = m_bookmarks.begin(); it != m_bookmarks.end();) {
      const int p = it->second.hit;
      // A bookmark past the hits of the solution has no hit to follow.
      if (p < 0 || static_cast<std::size_t>(p) >= current || !keeps(static_cast<std::size_t>(p))) {
        it = m_bookmarks.erase(it);
        continue;
      }
      // The new index is the number of kept hits before the old one: with hits 1 and 2 kept, a
      // bookmark on hit 2 moves to 1.
      int before = 0;
      for (int q = 0; q < p; ++q)
        if (keeps(static_cast<std::size_t>(q))) ++before;
      it->second.hit = before;
      ++it;
    }
  }
  UpdateAllViews(4);
  m_bMaskApplied = 1;
  return true;
}

// For 500 hits in 40 texts, one per text, 25 drawn at random and 20 left after a selection, the
// text is "Thinned: OPT(40/500) RAND(25/40) SEL(20/25)". Without a count, 20 selected hits give
// "Thinned: SEL(20/500)".
std::string CClientDoc::GetThinningText() const {
  if (!m_bThinned) return {};
  std::string s = "Thinned: ";
  if (m_nThinCount != 0) {
    long base = m_nPreThinHits;
    if (m_bOnePerText) {
      s += platform::format8("OPT(%d/%ld) ", m_nPreThinTexts, static_cast<long>(m_nPreThinHits));
      base = m_nPreThinTexts;
    }
    if (m_nThinMode == kThinFirst) s += platform::format8("INIT(%d/%ld) ", m_nThinCount, base);
    else if (m_nThinMode == kThinRandom) s += platform::format8("RAND(%d/%ld) ", m_nThinCount, base);
    if (m_nHits < m_nThinCount) s += platform::format8("SEL(%d/%d)", m_nHits, m_nThinCount);
  } else {
    s += platform::format8("SEL(%d/%ld)", m_nHits, static_cast<long>(m_nPreThinHits));
  }
  return s;
}

void CClientDoc::SetKindDefaults(int kind) {
  if (kind == kKindXml) {
    m_nStyleKind = 2;
    m_pStyleSheet = nullptr;
    m_nAdjust = 1;
  } else {
    host_.DefaultDisplay(&m_nStyleKind, &m_pStyleSheet);
    m_nAdjust = kind == kKindAddkey ? 2 : 0;
  }
  m_nContext = host_.ContextOption();
}

void CClientDoc::CopyDisplaySettings(const CClientDoc& source) {
  m_nStyleKind = source.m_nStyleKind;
  m_pStyleSheet = source.m_pStyleSheet;
  m_nScope = source.m_nScope;
  m_nAdjust = source.m_nAdjust;
}

}  // namespace queries
