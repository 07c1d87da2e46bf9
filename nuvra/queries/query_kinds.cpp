// nuvra/queries/query_kinds.cpp
#include "nuvra/queries/query_kinds.h"

#include "nuvra/queries/phrase_rewriter.h"
#include "nuvra/queries/query_document.h"
#include "nuvra/res/string_table.h"
#include "nuvra/shell/archive.h"
#include "nuvra/shell/corpus_desc.h"
#include "nuvra/shell/xml_writer.h"

namespace queries {

using connections::Narrow;
using connections::Widen;

namespace {

// An attribute value in double quotes: '"' as "&quot;" too.
std::u16string EscapeAttribute(const std::u16string& text) {
  std::u16string out;
  // The quote is replaced after EscapeXml has run: done before, the ampersand of its entity would
  // be escaped a second time.
  for (char16_t c : EscapeXml(text)) {
    if (c == u'"') out += u"&quot;";
    else out += c;
  }
  return out;
}

// The count is in UTF-16 units and comes on top of what WriteWideString writes. ReadLengthAndWide
// discards it, but it is part of the archive layout, so the two functions must change together.
void WriteLengthAndWide(shell::ArchiveWriter& ar, const std::u16string& text) {
  ar.WriteInt32(static_cast<std::int32_t>(text.size()));
  ar.WriteWideString(text);
}

bool ReadLengthAndWide(shell::ArchiveReader& ar, std::u16string& text) {
  std::int32_t skipped = 0;
  return ar.ReadInt32(skipped) && ar.ReadWideString(text);
}

// The edit loop of the kinds with a dialog: the dialog on entry, the
// user's values into the query (take may refuse them before the server),
// a run; after a refusal or a failed run the dialog again as the user left
// it, until a run succeeds (1 with hits) or the user cancels (0).
template <typename Entry, typename Show, typename Take>
int EditLoop(CQuery& query, Entry entry, Show show, Take take) {
  // entry lives outside the loop, which is why the dialog reopens on the user's last input. A
  // refusal by take goes straight back to the dialog without a run.
  for (;;) {
    if (!show(entry)) return 0;
    if (!take(entry)) continue;
    // A run that succeeds without hits also ends the loop, with 0, so the caller sees the same
    // result as for a cancel.
    if (query.Run()) return query.m_nHits > 0 ? 1 : 0;
  }
}

}  // namespace

// Meant for element text: quotes pass unchanged, so an attribute value needs EscapeAttribute. Each
// source character is looked at once, which keeps the inserted entities from being escaped again.
// The reserved size is a lower bound, since entities make the result longer.
std::u16string EscapeXml(const std::u16string& text) {
  std::u16string out;
  out.reserve(text.size());
  for (char16_t c : text) {
    if (c == u'&') out += u"&amp;";
    else if (c == u'<') out += u"&lt;";
    else out += c;
  }
  return out;
}

// Takes raw text and escapes it here; a caller that escaped first would get doubled entities. The
// case attribute appears just for a case-sensitive search, while CWildQuery writes it for both
// settings.
std::u16string PhraseToCql(const std::u16string& text, bool caseSensitive) {
  return std::u16string(u"<phrase") + (caseSensitive ? u" case=\"yes\"" : u"") + u">" + EscapeXml(text) +
         u"</phrase>";
}

// Quotes of both sorts get a backslash inside the single-quoted result: it's becomes 'it\'s'. An
// empty word gives a pair of quotes.
std::u16string QuoteQueryTerm(const std::u16string& word) {
  std::u16string out = u"'";
  for (char16_t c : word) {
    if (c == u'\'' || c == u'"') out += u'\\';
    out += c;
  }
  return out + u"'";
}

// --- phrase

PhraseEntry CTextQuery::Entry() const { return {m_wstrPhrase, m_bCaseSensitive ? 0 : 1, m_nTokenise}; }

// The mirror of Entry(): the dialog asks about folding and the query stores the opposite. Folding
// 1 is stored as m_bCaseSensitive 0, and Entry() turns that into folding 1 again. A change to one
// of the two needs the same change in the other.
void CTextQuery::Take(const PhraseEntry& entry) {
  m_wstrPhrase = entry.phrase;
  m_bCaseSensitive = entry.caseFolding ? 0 : 1;
  m_nTokenise = entry.tokenise;
}

int CTextQuery::EditAndRun() {
  // Marks the phrase as coming from the dialog; SetPhraseAndRun sets 1 for a phrase handed in.
  m_bGiven = 0;
  return EditLoop(*this, Entry(), [this](PhraseEntry& e) { return Host().Dialogs().EditPhrase(e); },
                  [this](const PhraseEntry& e) {
                    Take(e);
                    // Fetched anew for each attempt, before EditLoop calls Run.
                    m_strScope = DefaultScope();
                    return true;
                  });
}

// Edits the phrase as one part of a larger query: the caller gets a CQL fragment and no server run
// takes place. On cancel it returns 0 before Take, with the query and *fragment unchanged.
int CTextQuery::EditAsLeaf(std::u16string* fragment) {
  PhraseEntry entry = Entry();
  if (!Host().Dialogs().EditPhrase(entry)) return 0;
  Take(entry);
  *fragment = PhraseToCql(m_wstrPhrase, m_bCaseSensitive != 0);
  return 1;
}

// Sets case and tokenisation itself, so the outcome does not depend on an earlier dialog. It tries
// once and hands back Run's result directly, without the retry and the hit test of EditLoop.
int CTextQuery::SetPhraseAndRun(const std::u16string& phrase) {
  m_wstrPhrase = phrase;
  m_bGiven = 1;
  m_bCaseSensitive = 0;
  m_nTokenise = 0;
  m_strScope = DefaultScope();
  return Run();
}

// The rewritten phrase goes into the CQL only; m_wstrPhrase stays as typed, so the dialog shows
// the user's own text on the next edit. The rules are read from the host at each build.
std::u16string CTextQuery::BuildCql() const {
  const CPhraseRewriter rewriter(Host().RewriteRules());
  return PhraseToCql(rewriter.Rewrite(m_wstrPhrase, m_nTokenise), m_bCaseSensitive != 0);
}

// The CQL is rebuilt at each run, so it follows the current fields. m_bWide 1 goes with text in
// m_wstrCql; CAdvQuery sets 0 because it fills the narrow m_strCql.
int CTextQuery::Run() {
  m_wstrCql = BuildCql();
  m_bWide = 1;
  return CQuery::Run();
}

// A null doc skips the display defaults but is still passed to the base class. A quick phrase gets
// the defaults of an ordinary phrase, as both kinds use this class.
void CTextQuery::SetDocument(CClientDoc* doc) {
  if (doc != nullptr) doc->SetKindDefaults(kKindPhrase);
  CQuery::SetDocument(doc);
}

void CTextQuery::WriteSaved(shell::XMLWriter& writer) const {
  CQuery::WriteSaved(writer);
  writer.Write("<edit type=\"phrase\">\n<text>");
  writer.WriteW(shell::XMLWriter::EscapeW(m_wstrPhrase));
  writer.Write(std::string("</text>\n<casesen>") + (m_bCaseSensitive ? "yes" : "no") + "</casesen>\n</edit>\n");
}

std::unique_ptr<CQuery> CTextQuery::Clone() const {
  auto copy = std::make_unique<CTextQuery>(Host());
  copy->m_wstrPhrase = m_wstrPhrase;
  copy->m_bCaseSensitive = m_bCaseSensitive;
  copy->m_bGiven = m_bGiven;
  return copy;
}

// Base part, phrase, then two 16-bit flags: Load reads in just this order, and an archive written
// earlier depends on it.
void CTextQuery::Serialize(shell::ArchiveWriter& ar) const {
  CQuery::Serialize(ar);
  WriteLengthAndWide(ar, m_wstrPhrase);
  ar.WriteU16(static_cast<std::uint16_t>(m_bCaseSensitive));
  ar.WriteU16(static_cast<std::uint16_t>(m_bGiven));
}

// The flags are read into locals and stored once all reads have succeeded, as 0 or 1 whatever
// non-zero number the archive holds.
bool CTextQuery::Load(shell::ArchiveReader& ar) {
  std::uint16_t caseSensitive = 0, given = 0;
  if (!CQuery::Load(ar) || !ReadLengthAndWide(ar, m_wstrPhrase) || !ar.ReadU16(caseSensitive) || !ar.ReadU16(given))
    return false;
  m_bCaseSensitive = caseSensitive != 0;
  m_bGiven = given != 0;
  m_nTokenise = 0;  // not stored
  return true;
}

// --- additional key

std::u16string CPOSQuery::BuildCql() const {
  // Without a chosen code there is nothing to search for, and the CQL is empty.
  if (!m_pCodes || m_pCodes->empty()) return {};
  // Escaped: a word or code with "&" or "<" would otherwise be a syntax
  // error, and a '"' would end the key attribute.
  const std::u16string word = m_bAnyWord ? std::u16string(u"_") : EscapeXml(m_wstrWord);
  const std::u16string key = EscapeAttribute(Widen(m_strKey));
  // Builds the pos element for one code, repeating the same word and key each time.
  auto one = [&](const std::string& code) {
    return u"<pos><word>" + word + u"</word><poscode key=\"" + key + u"\">" + EscapeXml(Widen(code)) +
           u"</poscode></pos>";
  };
  // One code needs no wrapper. With two codes the result is an or element around two pos elements
  // that differ just in their poscode text.
  if (m_pCodes->size() == 1) return one(m_pCodes->front());
  std::u16string out = u"<or>";
  for (const std::string& code : *m_pCodes) out += one(code);
  return out + u"</or>";
}

AddkeyEntry CPOSQuery::Entry() const { return {m_wstrWord, m_strKey, m_bAnyWord, m_pCodes}; }

// m_pCodes then points to the same list as the entry; the list itself is not copied.
void CPOSQuery::Take(const AddkeyEntry& entry) {
  m_wstrWord = entry.word;
  m_strKey = entry.key;
  m_bAnyWord = entry.anyWord;
  m_pCodes = entry.values;
}

int CPOSQuery::EditAndRun() {
  return EditLoop(*this, Entry(), [this](AddkeyEntry& e) { return Host().Dialogs().EditAddkey(e); },
                  [this](const AddkeyEntry& e) {
                    Take(e);
                    m_strScope = DefaultScope();
                    return true;
                  });
}

// The fragment is what BuildCql would give Run, or element included when several codes were
// chosen. As in the other leaf edits, a cancel returns before anything is taken.
int CPOSQuery::EditAsLeaf(std::u16string* fragment) {
  AddkeyEntry entry = Entry();
  if (!Host().Dialogs().EditAddkey(entry)) return 0;
  Take(entry);
  *fragment = BuildCql();
  return 1;
}

int CPOSQuery::Run() {
  m_wstrCql = BuildCql();
  m_bWide = 1;
  return CQuery::Run();
}

void CPOSQuery::SetDocument(CClientDoc* doc) {
  if (doc != nullptr) doc->SetKindDefaults(kKindAddkey);
  CQuery::SetDocument(doc);
}

void CPOSQuery::WriteSaved(shell::XMLWriter& writer) const {
  CQuery::WriteSaved(writer);
  writer.Write("<edit type=\"addkey\">\n<word>");
  writer.WriteW(shell::XMLWriter::EscapeW(m_wstrWord));
  writer.Write("</word>\n</edit>\n");
}

std::unique_ptr<CQuery> CPOSQuery::Clone() const {
  auto copy = std::make_unique<CPOSQuery>(Host());
  copy->m_wstrWord = m_wstrWord;
  copy->m_pCodes = m_pCodes;
  return copy;
}

void CPOSQuery::Serialize(shell::ArchiveWriter& ar) const {
  CQuery::Serialize(ar);
  // No extra count before the string here, unlike the phrase and pattern queries, so Load calls
  // ReadWideString directly; ReadLengthAndWide would take the string's first bytes for a count.
  ar.WriteWideString(m_wstrWord);
}

bool CPOSQuery::Load(shell::ArchiveReader& ar) { return CQuery::Load(ar) && ar.ReadWideString(m_wstrWord); }

// --- pattern

std::u16string CWildQuery::BuildCql() const {
  // The pattern is passed on as typed apart from XML escaping. A case-insensitive search for
  // colou?r gets the case attribute "no" spelled out.
  return std::u16string(u"<pattern case=\"") + (m_bCaseSensitive ? u"yes" : u"no") + u"\">" +
         EscapeXml(m_wstrPattern) + u"</pattern>";
}

int CWildQuery::EditAndRun() {
  return EditLoop(*this, PatternEntry{m_wstrPattern, m_bCaseSensitive},
                  [this](PatternEntry& e) { return Host().Dialogs().EditPattern(e); },
                  [this](const PatternEntry& e) {
                    m_wstrPattern = e.pattern;
                    m_bCaseSensitive = e.caseSensitive;
                    // Checked here so that a pattern such as "ab cd" never costs a server call:
                    // the message appears, false sends EditLoop back to the dialog, and the dialog
                    // still holds the pattern for correction.
                    if (m_wstrPattern.find(u' ') != std::u16string::npos) {
                      Host().Dialogs().Message(nuvra_res::LoadResString(nuvra_res::kIdsNoBlankInPattern));
                      return false;
                    }
                    m_strScope = DefaultScope();
                    return true;
                  });
}

int CWildQuery::EditAsLeaf(std::u16string* fragment) {
  PatternEntry entry{m_wstrPattern, m_bCaseSensitive};
  if (!Host().Dialogs().EditPattern(entry)) return 0;
  m_wstrPattern = entry.pattern;
  m_bCaseSensitive = entry.caseSensitive;
  *fragment = BuildCql();
  return 1;
}

int CWildQuery::Run() {
  m_wstrCql = BuildCql();
  m_bWide = 1;
  return CQuery::Run();
}

void CWildQuery::SetDocument(CClientDoc* doc) {
  if (doc != nullptr) doc->SetKindDefaults(kKindPattern);
  CQuery::SetDocument(doc);
}

void CWildQuery::WriteSaved(shell::XMLWriter& writer) const {
  CQuery::WriteSaved(writer);
  writer.Write("<edit type=\"pattern\">\n<pattern>");
  writer.WriteW(shell::XMLWriter::EscapeW(m_wstrPattern));
  writer.Write("</pattern>\n</edit>\n");
}

std::unique_ptr<CQuery> CWildQuery::Clone() const {
  auto copy = std::make_unique<CWildQuery>(Host());
  copy->m_wstrPattern = m_wstrPattern;
  return copy;
}

void CWildQuery::Serialize(shell::ArchiveWriter& ar) const {
  CQuery::Serialize(ar);
  WriteLengthAndWide(ar, m_wstrPattern);
}

bool CWildQuery::Load(shell::ArchiveReader& ar) {
  // Reset before reading, so that a reused object does not keep the setting of its previous
  // pattern.
  m_bCaseSensitive = 0;  // not stored
  return CQuery::Load(ar) && ReadLengthAndWide(ar, m_wstrPattern);
}

// --- XML element

std::string CAdvQuery::BuildCql() const {
  const shell::CCorpusDesc* desc = Host().Desc();
  if (desc == nullptr) return {};
  // BuildElementQuery is given lists, not pointers, so an absent list is passed as this shared
  // empty one.
  static const CStringList kNone;
  const std::unique_ptr<CStringList> rows =
      desc->BuildElementQuery(m_strElement, m_strNamespace, m_pConditions ? *m_pConditions : kNone,
                              m_pNames ? *m_pNames : kNone, m_bStartTag, m_bGeneral);
  // A null result from the description becomes empty CQL, as does a missing description above.
  return rows ? shell::CCorpusDesc::JoinAlternatives(*rows) : std::string();
}

int CAdvQuery::Run() {
  // The scope follows from the element searched for, not from DefaultScope. Without a description
  // it keeps its earlier value, and BuildCql returns an empty text.
  if (const shell::CCorpusDesc* desc = Host().Desc()) m_strScope = desc->CheckScopeElement(m_strElement);
  m_strCql = BuildCql();
  m_bWide = 0;
  return CQuery::Run();
}

void CAdvQuery::SetDocument(CClientDoc* doc) {
  if (doc != nullptr) doc->SetKindDefaults(kKindXml);
  CQuery::SetDocument(doc);
}

void CAdvQuery::WriteSaved(shell::XMLWriter& writer) const {
  CQuery::WriteSaved(writer);
  using shell::XMLWriter;
  writer.Write("<edit type=\"xml\">\n<element>" + XMLWriter::Escape(m_strElement) + "</element>\n");
  if (m_pConditions)
    for (const std::string& c : *m_pConditions) writer.Write("<attribute>" + XMLWriter::Escape(c) + "</attribute>\n");
  writer.Write(std::string("<starttag>") + (m_bStartTag ? "true" : "false") + "</starttag>\n</edit>\n");
}

std::unique_ptr<CQuery> CAdvQuery::Clone() const {
  auto copy = std::make_unique<CAdvQuery>(Host());
  copy->m_strElement = m_strElement;
  copy->m_bStartTag = m_bStartTag;
  // The list has a single owner, so the copy gets its own; editing one query's conditions cannot
  // change the other's.
  if (m_pConditions) copy->m_pConditions = std::make_unique<CStringList>(*m_pConditions);
  return copy;
}

void CAdvQuery::Serialize(shell::ArchiveWriter& ar) const {
  CQuery::Serialize(ar);
  ar.WriteString(m_strElement);
  ar.WriteU16(static_cast<std::uint16_t>(m_bStartTag));
  // An absent list is written as a null object and an empty one as a tagged array with count 0.
  // Load restores the same difference, though BuildCql treats both alike.
  if (!m_pConditions) {
    ar.WriteNullObject();
    return;
  }
  // The class library's string array: its count, then each string.
  ar.WriteObjectTag("CStringArray", 1);
  ar.WriteInt32(static_cast<std::int32_t>(m_pConditions->size()));
  for (const std::string& c : *m_pConditions) ar.WriteString(c);
}

bool CAdvQuery::Load(shell::ArchiveReader& ar) {
  std::uint16_t startTag = 0;
  std::string className;
  std::uint16_t schema = 0;
  if (!CQuery::Load(ar) || !ar.ReadString(m_strElement) || !ar.ReadU16(startTag)) return false;
  // The tag tells a null object from an array and fills className, which must be the name
  // Serialize wrote.
  const shell::ArchiveReader::Tag tag = ar.ReadObjectTag(className, schema);
  if (tag == shell::ArchiveReader::Tag::kFail) return false;
  m_bStartTag = startTag != 0;
  // These fields are not in the archive, so they are cleared. The conditions are reset before the
  // null test; otherwise a reused object would keep its old ones when the archive holds none.
  m_strNamespace.clear();
  m_bGeneral = 0;
  m_pNames.reset();
  m_pConditions.reset();
  if (tag == shell::ArchiveReader::Tag::kNull) return true;
  if (className != "CStringArray") return false;
  std::int32_t n = 0;
  if (!ar.ReadInt32(n) || n < 0) return false;
  auto conditions = std::make_unique<CStringList>();
  for (std::int32_t i = 0; i < n; ++i) {
    std::string c;
    if (!ar.ReadString(c)) return false;  // each string needs at least its length byte: n is bounded by the data
    conditions->push_back(std::move(c));
  }
  // Handed over after the last string was read; a list cut short by the end of the data is never
  // stored.
  m_pConditions = std::move(conditions);
  return true;
}

// --- query builder

CCombQuery::CCombQuery(QueryHost& host, std::unique_ptr<QueryBuilderDoc> builder)
    : CQuery(host), m_pBuilder(std::move(builder)) {}

int CCombQuery::EditAndRun() {
  if (!m_pBuilder) return 0;
  // The same loop as EditLoop, but without an entry: the builder holds the user's state itself, so
  // after a failed run it opens again as it was left.
  for (;;) {
    if (!m_pBuilder->RunBuilder()) return 0;
    if (Run()) return m_nHits > 0 ? 1 : 0;
  }
}

int CCombQuery::Run() {
  if (!m_pBuilder) return 0;
  m_wstrCql = m_pBuilder->GetCql();
  m_bWide = 1;
  const std::string scope = m_pBuilder->GetScopeElement();
  const shell::CCorpusDesc* desc = Host().Desc();
  // The builder's element decides the scope only when it named one and a description is there to
  // check it; in the other cases the default scope applies.
  m_strScope = scope.empty() || desc == nullptr ? DefaultScope() : desc->CheckScopeElement(scope);
  return CQuery::Run();
}

void CCombQuery::SetDocument(CClientDoc* doc) {
  if (doc != nullptr) doc->SetKindDefaults(kKindBuilder);
  CQuery::SetDocument(doc);
}

void CCombQuery::WriteSaved(shell::XMLWriter& writer) const {
  CQuery::WriteSaved(writer);
  writer.Write("<edit type=\"qb\">\n");
  if (m_pBuilder) m_pBuilder->WriteText(writer);
  writer.Write("</edit>\n");
}

void CCombQuery::Serialize(shell::ArchiveWriter& ar) const {
  CQuery::Serialize(ar);
  // An object is written in either case, so whatever follows in the archive keeps its place.
  if (m_pBuilder) m_pBuilder->Serialize(ar);
  else ar.WriteNullObject();
}

// The builder must have been passed to the constructor: Load fills an existing one and returns
// false without it. The base part is read first, as Serialize wrote it.
bool CCombQuery::Load(shell::ArchiveReader& ar) { return CQuery::Load(ar) && m_pBuilder && m_pBuilder->Load(ar); }

// --- CQL text

int CScopeQuery::EditAndRun() {
  // Set once before the loop, as nothing the user types in this dialog changes it.
  m_strScope = DefaultScope();
  return EditLoop(*this, m_szText, [this](std::u16string& t) { return Host().Dialogs().EditCql(t); },
                  [this](const std::u16string& t) {
                    // The text would be cut to the buffer and run as another query.
                    if (t.size() > kMaxCqlUnits) {
                      Host().Dialogs().Message("A CQL szöveg legfeljebb " + std::to_string(kMaxCqlUnits) +
                                               " karakter lehet (" + std::to_string(t.size()) + " karaktert írt be).");
                      return false;
                    }
                    m_szText = t;
                    return true;
                  });
}

int CScopeQuery::Run() {
  // The user's text is the CQL itself and is not escaped: its markup has to reach the server as
  // typed.
  m_wstrCql = m_szText;
  m_bWide = 1;
  return CQuery::Run();
}

void CScopeQuery::SetDocument(CClientDoc* doc) {
  if (doc != nullptr) doc->SetKindDefaults(kKindCql);
  CQuery::SetDocument(doc);
}

void CScopeQuery::WriteSaved(shell::XMLWriter& writer) const {
  CQuery::WriteSaved(writer);
  writer.Write("<edit type=\"cql\">\n<cql>");
  writer.WriteW(m_szText);
  writer.Write("</cql>\n</edit>\n");
}

void CScopeQuery::Serialize(shell::ArchiveWriter& ar) const {
  CQuery::Serialize(ar);
  // Here the count matters, unlike the one WriteLengthAndWide adds: the units follow one by one as
  // 16-bit numbers, and Load knows from it how many to read.
  ar.WriteInt32(static_cast<std::int32_t>(m_szText.size()));
  for (char16_t u : m_szText) ar.WriteU16(static_cast<std::uint16_t>(u));
}

bool CScopeQuery::Load(shell::ArchiveReader& ar) {
  std::int32_t n = 0;
  if (!CQuery::Load(ar) || !ar.ReadInt32(n)) return false;
  if (n < 0 || static_cast<std::size_t>(n) > kMaxCqlUnits) return false;  // damaged: the buffer holds 999
  // Allocated after the range check, so a damaged count cannot ask for a huge string. m_szText is
  // replaced only when each unit was read.
  std::u16string text(static_cast<std::size_t>(n), u'\0');
  for (char16_t& u : text) {
    std::uint16_t w = 0;
    if (!ar.ReadU16(w)) return false;
    u = static_cast<char16_t>(w);
  }
  m_szText = std::move(text);
  return true;
}

// --- word or lemma

CLexQuery::CLexQuery(QueryHost& host, std::unique_ptr<LexiconState> lexicon)
    : CQuery(host), m_pLexicon(std::move(lexicon)) {}

int CLexQuery::EditAndRun() {
  if (!m_pLexicon) return 0;
  // RunLexicon writes its CQL straight into m_wstrText. A failed run opens the lexicon again;
  // false from it ends the loop as a cancel.
  while (m_pLexicon->RunLexicon(&m_wstrText)) {
    m_strScope = DefaultScope();
    if (Run()) return m_nHits > 0 ? 1 : 0;
  }
  return 0;
}

int CLexQuery::Run() {
  m_wstrCql = m_wstrText;
  m_bWide = 1;
  return CQuery::Run();
}

void CLexQuery::SetDocument(CClientDoc* doc) {
  if (doc != nullptr) doc->SetKindDefaults(kKindLemma);
  CQuery::SetDocument(doc);
}

void CLexQuery::WriteSaved(shell::XMLWriter& writer) const {
  CQuery::WriteSaved(writer);
  writer.Write("<edit type=\"wordquery\">\n");
  if (m_pLexicon) m_pLexicon->WriteState(writer);
  writer.Write("</edit>\n");
}

std::unique_ptr<CQuery> CLexQuery::Clone() const {
  // A copy without a lexicon can still Run from the copied text, but EditAndRun then returns 0 at
  // once.
  auto copy = std::make_unique<CLexQuery>(Host(), m_pLexicon ? m_pLexicon->Clone() : nullptr);
  copy->m_wstrText = m_wstrText;
  return copy;
}

void CLexQuery::Serialize(shell::ArchiveWriter& ar) const {
  CQuery::Serialize(ar);
  WriteLengthAndWide(ar, m_wstrText);
  if (m_pLexicon) m_pLexicon->Serialize(ar);
  else ar.WriteNullObject();
}

bool CLexQuery::Load(shell::ArchiveReader& ar) {
  // The reads stop at the first failure and follow Serialize: base, text, lexicon. As with the
  // builder, the lexicon object must exist beforehand.
  return CQuery::Load(ar) && ReadLengthAndWide(ar, m_wstrText) && m_pLexicon && m_pLexicon->Load(ar);
}

}  // namespace queries
