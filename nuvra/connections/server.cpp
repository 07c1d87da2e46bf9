// nuvra/connections/server.cpp
//
// CServer's own part: the raw command conversions, the base Connect, the
// "INFO" reading, the lemma-scheme lists and the operations whose base
// form does nothing (they exist for the object-API adapter).
#include "nuvra/connections/server.h"

#include <ctime>

#include "nuvra/connections/client_context.h"
#include "nuvra/connections/client_ui.h"
#include "nuvra/connections/reply_scan.h"
#include "nuvra/connections/server_list.h"
#include "nuvra/res/string_table.h"
#include "platform/text.h"

namespace connections {

std::u16string Widen(const std::string& narrow) { return platform::utf8ToUtf16(narrow); }

std::string Narrow(const std::u16string& wide) { return platform::utf16ToUtf8(wide); }

// At most size - 1 bytes of text go in, followed by the NUL. With "aé" (three bytes) and size 3, n
// starts at 2; text[2] is a continuation byte, so the cut moves back to 1 and the buffer holds
// just "a".
void CopyToBuffer(const std::string& text, char* buffer, int size) {
  if (buffer == nullptr || size < 1) return;
  std::size_t n = text.size();
  if (n > static_cast<std::size_t>(size - 1)) {
    n = static_cast<std::size_t>(size - 1);
    // Back off over continuation bytes to the start of the cut sequence.
    std::size_t start = n;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    n = start;
  }
  text.copy(buffer, n);
  buffer[n] = '\0';
}

void CopyToBuffer(const std::u16string& text, char16_t* buffer, int size) {
  if (buffer == nullptr || size < 1) return;
  std::size_t n = text.size();
  if (n > static_cast<std::size_t>(size - 1)) {
    n = static_cast<std::size_t>(size - 1);
    // A high surrogate as the last unit kept would lose its partner.
    if (n > 0 && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF) --n;
  }
  // One character made of a surrogate pair, copied with size 2, leaves n at 1 on the high
  // surrogate; n then drops to 0 and the buffer receives an empty text.
  text.copy(buffer, n);
  buffer[n] = u'\0';
}

}  // namespace connections

using connections::ReplyScan;

CServer::CServer(connections::ClientUi& ui) : ui_(ui) {}

// The client context keeps a plain pointer to the current server and Current() dereferences it, so
// it must not outlive this object. When another server is current, the pointer is left alone.
CServer::~CServer() {
  connections::ClientContext& client = connections::TheClient();
  if (client.currentServer == this) client.currentServer = nullptr;
}

CServer& CServer::Current() {
  CServer* current = connections::TheClient().currentServer;
  return current != nullptr ? *current : *this;
}

// The three conversions all end in Transact, the one operation a subclass has to supply. A failure
// such as "NO EXIT" therefore comes back as ordinary reply text, which the caller has to test.
std::string CServer::CommandW2A(const std::u16string& command, bool wait, bool urgent) {
  return connections::Narrow(Transact(command, wait, urgent));
}

std::string CServer::Command(const std::string& command, bool wait, bool urgent) {
  return connections::Narrow(Transact(connections::Widen(command), wait, urgent));
}

std::u16string CServer::CommandA2W(const std::string& command, bool wait, bool urgent) {
  return Transact(connections::Widen(command), wait, urgent);
}

bool CServer::Connect(CServerEntry* entry, bool /*logging*/) {
  ResetLemmaSchemes();
  // The corpus name is copied from the member, so the "INFO" reply must have been parsed before
  // this runs. A null entry is accepted and simply gets no stamp.
  if (entry != nullptr) {
    entry->corpusName = m_strCorpusName;
    entry->lastAccess = static_cast<std::int64_t>(std::time(nullptr));
  }
  m_pEntry = entry;
  m_bBusy = false;
  const std::string reply = Command("WEB", true, false);
  // A refused "WEB" keeps the address held before and does not fail the connection.
  if (connections::StartsOk(reply)) m_strWebAddress = connections::FromFourth(reply);
  return true;
}

void CServer::ParseInfoReply(const std::string& reply) {
  m_nServerVersion = 0;
  m_nInfoFifth = 0;
  ReplyScan<char> scan(reply);
  int skipped = 0;
  // "OK 3 7 12 5 2 My corpus" skips 3 and stores 7, 12, 5 and 2 in turn, leaving "My corpus" as
  // the name. The chain stops at the first piece missing, but numbers already stored stay. AtBlank
  // is needed because a blank in Literal also matches nothing: without it "2x" would give the name
  // "x".
  const bool all = scan.Literal("OK ") && scan.Int(skipped) && scan.Literal(" ") && scan.Int(m_nInfoSecond) &&
                   scan.Literal(" ") && scan.Int(m_nServerVersion) && scan.Literal(" ") &&
                   scan.Int(m_nMinClientVersion) && scan.Literal(" ") && scan.Int(m_nInfoFifth) && scan.AtBlank() &&
                   scan.Literal(" ");
  m_strCorpusName = all ? std::string(scan.Rest()) : std::string("<unnamed>");
}

// The two lists run in parallel, so index 0 is "no lemmatisation" in both, and AddLemmaScheme must
// append to both to keep the indexes matched.
void CServer::ResetLemmaSchemes() {
  m_lstLemmaSchemes.assign(1, kNoLemmaScheme);
  m_lstLemmaSchemeDescs.assign(1, nuvra_res::LoadResString(nuvra_res::kIdsNoLemmatisation));
  SelectLemmaScheme(kNoLemmaScheme);
}

void CServer::AddLemmaScheme(const std::string& scheme, const std::string& description) {
  m_lstLemmaSchemes.push_back(scheme);
  m_lstLemmaSchemeDescs.push_back(description);
}

void CServer::SelectLemmaScheme(const std::string& scheme) {
  SetLemmaScheme(scheme);
  m_strLemmaScheme = scheme;
  // The pane is refreshed last, after the new scheme has been stored.
  ui_.RefreshServerPane();
}

std::string CServer::GetLemmaScheme() { return m_strLemmaScheme; }
const CStringList& CServer::GetLemmaSchemeNames() { return m_lstLemmaSchemes; }
const CStringList& CServer::GetLemmaSchemeDescriptions() { return m_lstLemmaSchemeDescs; }

CStringList CServer::GetLemmaSchemeColumns() {
  return CStringList{nuvra_res::LoadResString(nuvra_res::kIdsWord)};
}

void CServer::ApplyAddkeyFilter() {}
void CServer::PrepareClassCounts(const std::string&, const std::string&) {}
int CServer::GetClassWordTotal(const std::string&, const std::string&, int) { return 0; }
int CServer::GetFormCount(int) { return -1; }
int CServer::OpenAddkeyValues(const std::string&) { return 0; }
int CServer::GetAddkeyValue(int, std::string*, int*) { return 0; }
void CServer::SelectAddkeyFilter(const std::string&, int) {}
