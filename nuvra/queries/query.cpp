// nuvra/queries/query.cpp
#include "nuvra/queries/query.h"

#include <ctime>

#include "nuvra/connections/client_context.h"
#include "nuvra/queries/query_document.h"
#include "nuvra/res/string_table.h"
#include "nuvra/shell/archive.h"
#include "nuvra/shell/corpus_desc.h"
#include "nuvra/shell/xml_writer.h"

namespace queries {

using connections::Narrow;
using connections::Widen;

// Runs a query's CQL on the server and records the result in the attached document. SetDocument
// has to come before Run, which sends the text, turns a failed reply into a message and, with more
// hits than may be downloaded, goes through AskAndThin and ThinSolution before it stores the final
// counts. The CQL is held in one of two strings, and m_bWide tells which one counts. CNullQuery
// uses the same path with a fixed text.
std::int64_t QueryHost::Now() { return static_cast<std::int64_t>(std::time(nullptr)); }

// The match is exact, including case. An id of 0 is no message: Run takes it to mean that the
// connection ended. Words not in the table get the unknown error.
unsigned ReplyWordMessage(const std::string& word) {
  struct Row {
    const char* word;
    unsigned id;
  };
  static constexpr Row kRows[] = {
      {"0", nuvra_res::kIdsNoHits},          {"SYNTAX", nuvra_res::kIdsSyntaxError},
      {"SPACE", nuvra_res::kIdsNoSpace},     {"ABORT", nuvra_res::kIdsAborted},
      {"STREAMS", nuvra_res::kIdsStreams},   {"COMMAND", nuvra_res::kIdsProtocolError},
      {"EXIT", 0},
  };
  for (const Row& r : kRows)
    if (word == r.word) return r.id;
  return nuvra_res::kIdsUnknownServerError;
}

// Cuts at the first blank only: "SYNTAX near x" gives "SYNTAX" and "near x". Without a blank the
// whole reply is the word and the detail is empty.
void SplitReply(const std::string& reply, std::string* word, std::string* detail) {
  const std::size_t blank = reply.find(' ');
  *word = reply.substr(0, blank);
  *detail = blank == std::string::npos ? std::string() : reply.substr(blank + 1);
}

CQuery::CQuery(QueryHost& host) : host_(host) {}

CQuery::~CQuery() = default;

std::string CQuery::GetDescription() const { return m_bWide ? Narrow(m_wstrCql) : m_strCql; }

std::u16string CQuery::GetDescriptionW() const { return m_bWide ? m_wstrCql : Widen(m_strCql); }

// Writes only the string that m_bWide selects, so the flag has to be right before the call; the
// other string keeps its old text.
void CQuery::SetCqlText(const std::u16string& text) {
  if (m_bWide) m_wstrCql = text;
  else m_strCql = Narrow(text);
}

void CQuery::SetDocument(CClientDoc* doc) {
  m_pDoc = doc;
  if (doc == nullptr) return;
  const std::string& title = doc->Title();
  // The name ends before the first dot, so "q1.a.b" gives "q1". A title without a dot is taken
  // whole.
  m_strName = title.substr(0, title.find('.'));
  const shell::CCorpusDesc* desc = host_.Desc();
  if (doc->m_nStyleKind == 1 && desc != nullptr && desc->m_bNoPosIndex) doc->m_nStyleKind = 0;
}

std::string CQuery::DefaultScope() const {
  const shell::CCorpusDesc* desc = host_.Desc();
  return desc != nullptr ? desc->GetDefaultScope() : std::string();
}

int CQuery::Run() {
  CServer* server = host_.Server();
  if (server == nullptr || m_pDoc == nullptr) return 0;
  host_.SetStatusText("Searching...(<esc> to stop)");
  host_.BeginWaitCursor();
  // Set only around the Solve call and cleared before any dialog can open.
  g_bInterruptible = true;
  m_nHits = 0;
  // The text goes in as markup and is not escaped, because it may hold elements, as the one that
  // CNullQuery sends.
  const std::u16string request = u"<cql>" + (m_bWide ? m_wstrCql : Widen(m_strCql)) + u"</cql>";
  long hits = 0;
  int texts = 0;
  const std::string reply = server->Solve(m_pDoc->m_strSolution, request, &hits, &texts);
  host_.EndWaitCursor();
  g_bInterruptible = false;
  host_.SetStatusId(nuvra_res::kIdsIdleMessage);
  if (reply != "OK") {
    std::string word, detail;
    SplitReply(reply, &word, &detail);
    m_nHits = 0;
    const unsigned id = ReplyWordMessage(word);
    if (id == 0) return 1;  // the connection ended: no message, no dialog again
    ShowNoSolutions(id, detail);
    return 0;
  }
  m_nTexts = texts;
  m_pDoc->m_bThinned = 0;
  const int maximum = host_.MaxDownloads();
  // A count equal to the maximum passes without a question. When thinning is cancelled, m_nHits is
  // still 0 from the start of the run.
  if (hits > maximum && !AskAndThin(&hits, &texts, maximum)) return 0;
  m_nHits = static_cast<int>(hits);
  m_nTexts = texts;
  // The mask has to fit the final number of hits, so it is reset after thinning.
  m_pDoc->ResetHitMask(m_nHits);
  return 1;
}

void CQuery::ShowNoSolutions(unsigned messageId, const std::string& detail) {
  host_.Dialogs().ShowNoSolutions(messageId, GetDescriptionW(), detail);
}

int CQuery::AskAndThin(long* hits, int* texts, int maximum) {
  CClientDoc& doc = *m_pDoc;
  // Stored settings are used again without asking and with the stored seed, so the server gets the
  // same thinning request as before.
  if (doc.m_bThinStored)
    return ThinSolution(doc.m_nThinMode, doc.m_bOnePerText, doc.m_nThinCount, hits, texts, doc.m_nSeed);
  // The clock's low 32 bits.
  doc.m_nSeed = static_cast<std::uint32_t>(static_cast<std::uint64_t>(host_.Now()) & 0xFFFFFFFFu);
  ThinRequest request;
  request.hits = *hits;
  request.texts = *texts;
  request.maximum = maximum;
  request.onePerText = host_.OnePerTextChoice();
  request.count = maximum;
  if (!host_.Dialogs().AskThinning(request)) return 0;
  // The host hands out a reference, so this keeps the choice for the next time the dialog is
  // shown.
  host_.OnePerTextChoice() = request.onePerText;
  doc.m_nThinMode = request.choice;
  doc.m_nThinCount = request.count;
  doc.m_bOnePerText = request.onePerText;
  return ThinSolution(request.choice, request.onePerText, request.count, hits, texts, doc.m_nSeed);
}

int CQuery::ThinSolution(int choice, int onePerText, int count, long* hits, int* texts, std::uint32_t seed) {
  // Nothing to reduce, so the solution stays as it is and the server is not called.
  if (choice == kThinKeepAll && !onePerText) return 1;
  CServer* server = host_.Server();
  if (server == nullptr) return 0;
  const std::string source = m_pDoc->BeginThinning(*hits, *texts);
  // Read after BeginThinning, which has returned the name to thin from, so that the target is the
  // document's name as it stands after that call.
  const std::string target = m_pDoc->m_strSolution;
  std::string perText;
  // One hit per text comes first and the chosen reduction works on what it leaves. From 5000 hits
  // in 300 texts with a count of 100, the first step leaves up to 300 and the second picks from
  // those. Each call writes the counts anew, so the last one decides what Run records.
  if (onePerText) {
    perText = choice == kThinKeepAll ? target : server->NewQueryName();
    server->Thin(source, perText, kServerThinOnePerText, 0, 0, hits, texts);
  }
  if (choice != kThinKeepAll) {
    server->Thin(onePerText ? perText : source, target, choice, count, static_cast<long>(seed), hits, texts);
    // Only a temporary result is removed. With kThinKeepAll the result per text is the target
    // itself and has to stay.
    if (onePerText) server->RemoveQuery(perText);
  }
  return 1;
}

void CQuery::WriteSaved(shell::XMLWriter& writer) const {
  writer.Write("<cql>");
  if (m_bWide) writer.WriteW(m_wstrCql);
  else writer.Write(m_strCql);
  writer.Write("</cql>\n");
  // The note is the user's text: escaped, so that "&" or "<" in it leaves
  // the companion well-formed.
  writer.Write("<note>" + shell::XMLWriter::Escape(m_strNote) + "</note>\n");
}

void CQuery::WriteXml(shell::XMLWriter& writer) const {
  writer.Write("<query>" + GetDescription() + "</query>\n");
  // An empty note is left out here, while WriteSaved writes its note element in any case.
  if (!m_strNote.empty()) writer.Write("<note>" + shell::XMLWriter::Escape(m_strNote) + "</note>\n");
}

// Load reads these fields in the same order, so a change here needs the same change there. The
// length is stored as size plus one, and Load reads it only to step over it.
void CQuery::Serialize(shell::ArchiveWriter& ar) const {
  ar.WriteString(m_strNote);
  ar.WriteString(m_strScope);
  ar.WriteInt32(m_bWide);
  ar.WriteInt32(static_cast<std::int32_t>(m_strCql.size() + 1));
  if (m_bWide == 1) ar.WriteWideString(m_wstrCql);
  else ar.WriteString(m_strCql);
}

bool CQuery::Load(shell::ArchiveReader& ar) {
  std::int32_t wide = 0, skipped = 0;
  // A short or damaged archive stops at the first failed read, and the fields read up to then keep
  // their new values.
  if (!ar.ReadString(m_strNote) || !ar.ReadString(m_strScope) || !ar.ReadInt32(wide) || !ar.ReadInt32(skipped))
    return false;
  m_bWide = wide == 1 ? 1 : 0;
  return m_bWide ? ar.ReadWideString(m_wstrCql) : ar.ReadString(m_strCql);
}

// The descriptions are copied now and do not follow later changes to the source's query. The
// source document is kept as a pointer that SetDocument still uses, so it has to exist until then.
CNullQuery::CNullQuery(QueryHost& host, CClientDoc* source, std::vector<std::u16string> words)
    : CQuery(host), m_pSourceDoc(source), m_pWords(std::move(words)) {
  if (source != nullptr && source->Query() != nullptr) {
    m_strSourceDesc = source->Query()->GetDescription();
    m_wstrSourceDesc = source->Query()->GetDescriptionW();
  }
}

int CNullQuery::Run() {
  // The base Run picks the string by this flag, so it has to be 0 for the fixed text to be sent.
  m_bWide = 0;
  m_strCql = "<this/>";
  return CQuery::Run();
}

// Run also returns 1 when the connection ended, with no hits, so the hit count is tested as well.
int CNullQuery::EditAndRun() { return Run() != 0 && m_nHits > 0 ? 1 : 0; }

std::u16string CNullQuery::JoinWords() const {
  std::u16string out;
  for (std::size_t i = 0; i < m_pWords.size(); ++i) {
    if (i > 0) out += u", ";
    out += m_pWords[i];
  }
  return out;
}

// Names the source query and the chosen words, since the fixed CQL would tell the user nothing.
std::string CNullQuery::GetDescription() const { return m_strSourceDesc + " -> " + Narrow(JoinWords()); }

std::u16string CNullQuery::GetDescriptionW() const { return m_wstrSourceDesc + u" -> " + JoinWords(); }

void CNullQuery::SetDocument(CClientDoc* doc) {
  if (doc != nullptr) {
    // The copy comes first so that it cannot replace the context set from the host's option. The
    // base call comes last so that its check of the style kind sees the copied settings.
    if (m_pSourceDoc != nullptr) doc->CopyDisplaySettings(*m_pSourceDoc);
    doc->m_nContext = Host().ContextOption();
  }
  CQuery::SetDocument(doc);
}

}  // namespace queries
