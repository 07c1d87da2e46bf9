// nuvra/app/corpus_document.cpp
#include "nuvra/app/corpus_document.h"

#include "nuvra/shell/persistent_data.h"

namespace nuvra_app {

// Keeps the register of open query documents and turns changes to it, to the columns and to the
// base font into the one signal hint(). The register methods look a document up with Find() and
// report through Send(); hints raised by the session leave by the same signal. AddQuery() has to
// come first for a document, since the other register calls send nothing for one they do not find.
CClien2Doc::CClien2Doc(shell::CorpusSession::Host host, Links links)
    : host_(host), links_(std::move(links)), session_(std::make_unique<shell::CorpusSession>(std::move(host))) {
  qRegisterMetaType<nuvra_app::CdHint>();
  session_->sendHint = [this](const CdHint& h) { emit hint(h); };
}

CClien2Doc::~CClien2Doc() = default;

bool CClien2Doc::OnOpenDocument(const std::string& path) {
  if (!session_->Open(path)) return false;
  path_ = path;
  return true;
}

void CClien2Doc::SetPathName(const std::string& path, bool addToRecent) {
  path_ = path;
  if (addToRecent && links_.addToRecent) links_.addToRecent(path);
}

CClien2Doc::_qc* CClien2Doc::Find(const QueryDocument* doc) {
  for (_qc& q : queries_)
    if (q.doc == doc) return &q;
  return nullptr;
}

const CClien2Doc::_qc* CClien2Doc::Find(const QueryDocument* doc) const {
  for (const _qc& q : queries_)
    if (q.doc == doc) return &q;
  return nullptr;
}

// Hints made here carry no partition, so the last field is null.
void CClien2Doc::Send(int kind, int index, int value, std::string heading) {
  emit hint(CdHint{kind, index, value, std::move(heading), nullptr});
}

void CClien2Doc::AddQuery(QueryDocument* doc) {
  _qc* q = Find(doc);
  // A document added again keeps its index and done flag and causes hint 1 only.
  if (q == nullptr) {
    const int index = static_cast<int>(queries_.size());
    queries_.push_back({doc, index, false});
    Send(0, index, 0, doc->QueryName());
    q = &queries_.back();
  }
  Send(1, q->index);
}

// The hint goes out while the entry is still registered, so receivers can match the old index.
// Then the higher indexes close the gap: of 0, 1 and 2, removing 1 turns 2 into 1.
void CClien2Doc::RemoveQuery(QueryDocument* doc) {
  const _qc* q = Find(doc);
  if (q == nullptr) return;
  const int index = q->index;
  Send(3, index);
  for (auto it = queries_.begin(); it != queries_.end();) {
    if (it->doc == doc) {
      it = queries_.erase(it);
      continue;
    }
    if (it->index > index) --it->index;
    ++it;
  }
}

void CClien2Doc::QueryDone(QueryDocument* doc) {
  _qc* q = Find(doc);
  if (q == nullptr) return;
  // Set before the hint, so a receiver that asks IsQueryDone() already gets true.
  q->done = true;
  Send(5, q->index);
}

void CClien2Doc::ShowHitTexts(QueryDocument* doc) {
  if (const _qc* q = Find(doc)) Send(6, q->index);
}

void CClien2Doc::CountHitText(const std::string& textNumber, QueryDocument* doc) {
  // atoi() gives 17 for "17" and 0 for text that does not begin with a number.
  if (const _qc* q = Find(doc)) Send(2, q->index, std::atoi(textNumber.c_str()));
}

int CClien2Doc::QueryIndex(const QueryDocument* doc) const {
  const _qc* q = Find(doc);
  return q != nullptr ? q->index : -1;
}

bool CClien2Doc::IsQueryDone(const QueryDocument* doc) const {
  const _qc* q = Find(doc);
  return q != nullptr && q->done;
}

void CClien2Doc::NotifyColumnAdded() { Send(7, 0); }
void CClien2Doc::NotifyColumnRemoved(int column) { Send(8, column); }
void CClien2Doc::NotifyColumnRenamed(int column, const std::string& heading) { Send(9, column, 0, heading); }

bool CClien2Doc::ChooseBaseFont(BaseFontChooser& chooser) {
  // The chooser edits a copy, so Cancel leaves the session's font as it was.
  shell::BaseFont font = session_->m_baseFont;
  if (!chooser.Choose(font)) return false;
  session_->m_baseFont = font;
  // The height is stored with its sign reversed: -16 is kept as 16.
  host_.persist.SetInt("tagdisplay", "fontsize", -font.height, false);
  host_.persist.SetString("tagdisplay", "fontface", font.face, false);
  if (links_.updateQueryViews) links_.updateQueryViews(3);
  Send(10, 0);
  return true;
}

}  // namespace nuvra_app
