// nuvra/connections/new_server.cpp
//
// CNewServer's frame (connection, error box, solution register, text count,
// lemma-scheme argument) and its queries, hits and texts.
#include "nuvra/connections/new_server.h"

#include <algorithm>

#include "nuvra/connections/client_context.h"
#include "nuvra/connections/client_ui.h"
#include "nuvra/connections/corpus_facts.h"
#include "nuvra/connections/description_text.h"
#include "nuvra/connections/server_list.h"
#include "nuvra/connections/transport.h"
#include "nuvra/connections/update.h"
#include "platform/format.h"
#include "platform/namespaces.h"
#include "platform/system.h"

namespace api = NUVRO_NAMESPACE;
using connections::Narrow;
using connections::Widen;

namespace {

// Turns legacy operations into object-API calls and their results back into legacy words, counts
// and hit lines. Connect opens a server and Attach takes it over; Solve, SelectHits and Thin then
// put solutions into register_ under query names, where the hit and count methods look them up.
// RunCall, used directly or through Guard, moves work on an in-process server to the worker thread
// and holds error boxes back until that work ends. The text methods go by an index into the corpus
// text list, which FindText gets from an identifier.
constexpr const char* kCategories[] = {"UNK",      "INT",       "CQL",    "XMLRPC", "MEMORY",   "NOKEY", "FILTER",
                                       "REGEXP",   "NULLKEY",   "GRAMMARID", "NOTEXT", "ENCODING", "LIMIT"};

constexpr std::u16string_view kHitStart = u"<hns:hit-start/>";
constexpr std::u16string_view kHitEnd = u"<hns:hit-end/>";
constexpr std::size_t kWrapperEnd = 16;  // "</hns:nuvra-hit>"

// A position of a find, with a missing mark at -1, plus a length, clamped
// to the text.
std::size_t Clamp(std::size_t found, std::size_t add, std::size_t size) {
  // Signed arithmetic lets a missing mark count as -1: with add 1 the result is 0, so nothing is
  // cut, and with add 0 it is -1, which the clamp raises to 0.
  const long long p = (found == std::u16string::npos ? -1LL : static_cast<long long>(found)) + static_cast<long long>(add);
  return static_cast<std::size_t>(std::clamp<long long>(p, 0, static_cast<long long>(size)));
}

}  // namespace

bool CNuvraInterruptHandler::IsInterrupted() {
  // Tested before Take, so that an Esc pressed while nothing may be interrupted is not used up
  // here.
  if (!g_bInterruptible.load()) return false;
  return connections::EscapeKey::Take();
}

CNewServer::CNewServer(connections::ClientUi& ui) : CServer(ui), worker_(ui) {}

CNewServer::CNewServer(connections::ClientUi& ui, Opener opener)
    : CServer(ui), opener_(std::move(opener)), worker_(ui) {}

bool CNewServer::RunCall(const std::function<void()>& call) {
  // A transport marks a remote server, which stays on the calling thread. A call nested in a
  // worker call also runs directly and shows no boxes itself; they wait for the outermost call.
  if (transport_ != nullptr || worker_.OnWorkerThread()) {
    call();
    return true;
  }
  // Shows the errors that ShowApiError queued on the worker. Being a destructor, it also does so
  // when worker_.Run throws the call's exception again.
  struct ShowDeferred {
    CNewServer& self;
    ~ShowDeferred() {
      std::vector<std::pair<std::string, std::string>> shown;
      // Emptied before the first box opens, so that a RunCall made while a box is up does not show
      // the same errors twice.
      shown.swap(self.deferredErrors_);
      for (const auto& [caption, text] : shown)
        self.Ui().CaptionedMessageBox(caption, text, connections::ClientUi::Buttons::kOk, 0);
    }
  } show{*this};
  return worker_.Run(call);
}

CNewServer::~CNewServer() {
  // Every result object goes before the server that made it.
  register_.clear();
  currentWord_.reset();
  wordList_.reset();
  collocationTable_.reset();
  attributeValues_.reset();
  addkeyValues_.reset();
  textFilter_.reset();
  addkeyFilter_.reset();
  server_.reset();
  // Last, because a remote server_ was opened on a raw pointer to this transport and closes it as
  // it goes.
  transport_.reset();
}

std::u16string CNewServer::Transact(const std::u16string&, bool, bool) { return u"NO INTERNAL"; }

void CNewServer::SetTransport(std::unique_ptr<CTransport> transport) { transport_ = std::move(transport); }

bool CNewServer::Connect(CServerEntry* entry, bool /*logging*/) {
  CNuvraBootMonitor monitor;
  api::CNuvroInterface* opened = nullptr;
  if (entry != nullptr) {
    // A given opener takes precedence over both built-in ways, whatever the entry says about being
    // local.
    if (opener_) {
      opened = opener_(*this, *entry, monitor);
    } else if (entry->local) {
      parameterFile_ = entry->address;
      tempPath_ = (tempDirectory_.empty() ? platform::systemTempDirectory() : tempDirectory_).string();
      // The directory is handed over with a closing slash: "/tmp" becomes "/tmp/".
      if (tempPath_.empty() || tempPath_.back() != '/') tempPath_ += '/';
      programPath_ = platform::programDirectory().string();
      // Holds bare pointers into the member strings, so changing one of them later would leave the
      // server with a dangling path.
      const api::CNuvroIParameters parameters{parameterFile_.c_str(), &monitor, &interruptHandler_, tempPath_.c_str(),
                                              programPath_.c_str()};
      RunCall([&] { opened = api::CNuvroImplementation::getServer(&parameters); });
    } else {
      connections::ClientUi& ui = Ui();
      auto transport = std::make_unique<CTransport>(entry->address, entry->port, ui, [&ui](const std::string& url) {
        return DownloadAndRunInstaller(url, ui, connections::DefaultUpdateSettings());
      });
      transport->clientApiVersion = api::CNuvroProxyImplementation::getAPIVersion();
      CTransport* raw = transport.get();
      // Stored before the proxy opens, so that the transport has an owner whatever the outcome;
      // from here on RunCall stays on the calling thread.
      transport_ = std::move(transport);
      opened = api::CNuvroProxyImplementation::getCustomServer(raw, &monitor);
    }
  }
  if (opened != nullptr) {
    Attach(std::unique_ptr<api::CNuvroInterface>(opened), entry);
    m_pEntry = entry;
    return true;
  }
  const std::string message = Narrow(monitor.Message());
  if (message == "XXX") {
    Ui().PostCloseMainWindow();
    return false;
  }
  ShowConnectFailure(message);
  return false;
}

void CNewServer::Attach(std::unique_ptr<api::CNuvroInterface> server, const CServerEntry* entry) {
  server_ = std::move(server);
  if (entry != nullptr) m_strUserDir = entry->userDir;
  // A null server or a null name leaves the corpus name empty; a null entry leaves the user
  // directory as it was.
  const char16_t* name = server_ ? server_->getCorpusName() : nullptr;
  m_strCorpusName = name != nullptr ? Narrow(name) : std::string();
  ResetLemmaSchemes();
}

void CNewServer::ShowConnectFailure(const std::string& text) { Ui().ShowBootLogDialog(text); }

const char* CNewServer::ErrorCategory(int code) {
  // The code is the index into kCategories, so the table's order must follow the API's error
  // codes: 2 gives "CQL", while -1 and 13, outside the thirteen entries, give "UNK".
  return code >= 0 && code < static_cast<int>(std::size(kCategories)) ? kCategories[code] : kCategories[0];
}

void CNewServer::ShowApiError(const api::CNuvroIError* error, const std::string& caption) {
  if (error == nullptr) return;
  const std::string text = platform::format8("%s (%S)", error->getMessage(), ErrorCategory(error->getCode()));
  // The worker must not open a box itself. The finished text is queued rather than the error,
  // which its owner may release as soon as this returns.
  if (worker_.OnWorkerThread()) {
    deferredErrors_.emplace_back(caption, text);
    return;
  }
  Ui().CaptionedMessageBox(caption, text, connections::ClientUi::Buttons::kOk, 0);
}

std::string CNewServer::NewQueryName() {
  std::string name = platform::format8("q%d", queryCounter_++);
  // The name is registered at once without a solution, so Record finds it while SolutionOf answers
  // null until Store fills it.
  SolutionRecord& record = register_[name];
  record = SolutionRecord{name, nullptr, -1};
  return name;
}

void CNewServer::RemoveQuery(const std::string& query) { register_.erase(query); }

CNewServer::SolutionRecord* CNewServer::Record(const std::string& query) {
  auto it = register_.find(query);
  // The pointer survives the adding of other names, since unordered_map does not move its elements
  // when it grows, but not the removal of this one.
  return it == register_.end() ? nullptr : &it->second;
}

api::CNuvroISolution* CNewServer::SolutionOf(const std::string& query) const {
  auto it = register_.find(query);
  return it == register_.end() ? nullptr : it->second.solution.get();
}

void CNewServer::Store(const std::string& query, Solution solution) {
  SolutionRecord& record = register_[query];
  record.name = query;
  // Releases the solution the name held before. When a thinning has the same source and target,
  // that is the source itself, so no pointer to it may be used afterwards.
  record.solution = std::move(solution);
  // Keeps the region column in force now; later changes to regionColumn_ do not touch solutions
  // already stored.
  record.regionColumn = regionColumn_;
}

int CNewServer::GetTextCount() {
  // -1 means not asked yet. Without a server it is answered as 0 but not stored, so the count is
  // still asked for once a server is attached.
  if (textCount_ >= 0 || !server_) return std::max(textCount_, 0);
  std::unique_ptr<api::CNuvroICorpusTextList> list(server_->getCorpusTextList());
  textCount_ = list ? list->getCount() : 0;
  return textCount_;
}

std::u16string CNewServer::LemmaSchemeArgument() const {
  return lemmaScheme_ == kNoLemmaScheme ? std::u16string() : Widen(lemmaScheme_);
}

// May be null, and the callers here test for it: GetTextId then gives an empty identifier and
// GetSolution uses its own limit.
const connections::CorpusFacts* CNewServer::Facts() const { return connections::TheClient().corpus; }

// --- queries

std::string CNewServer::Solve(const std::string& query, const std::u16string& cql, long* hits, int* texts) {
  auto report = [&](api::CNuvroISolution& solution) {
    // Both counts are fetched before either out-value is written, so an error in the second leaves
    // the caller's values unchanged.
    const long count = solution.getCount();
    const int inTexts = solution.getCorpusTextCount();
    if (hits != nullptr) *hits = count;
    if (texts != nullptr) *texts = inTexts;
    return std::string("OK");
  };
  // Asks again for the counts of the solution already stored: nothing is solved or filtered anew.
  if (cql == u"<cql><this/></cql>") {
    SolutionRecord* record = Record(query);
    if (record == nullptr || !record->solution) return "0";
    return report(*record->solution);
  }
  if (!server_) return "UNKNOWN No corpus is open";
  std::string answer;
  const bool ran = RunCall([&] {
    Solution solution;
    // Only solve is covered by the try. Errors of the two filters and of the counts leave the
    // lambda and are thrown again by RunCall.
    try {
      solution.reset(server_->solve(cql.c_str()));
    } catch (api::CNuvroIError* thrown) {
      const api::OwnedError e(thrown);
      const int code = e->getCode();
      const char* word = code == api::CNuvroIError::interrupt ? "ABORT"
                         : code == api::CNuvroIError::query   ? "SYNTAX"
                                                              : "UNKNOWN";
      answer = platform::format8("%s %S", word, e->getMessage());
      return;
    }
    // The filters apply one after the other, each to the result of the one before. reset gets the
    // thinned solution first and only then releases the old one; a null result ends as "0" below.
    if (solution && textFilter_) solution.reset(solution->thinCorpusTextFilter(textFilter_.get()));
    if (solution && addkeyFilter_) solution.reset(solution->thinAddkeyFilter(addkeyFilter_.get()));
    if (!solution) {
      // Nothing is stored and hits and texts are not written, so the caller must go by the answer
      // word.
      answer = "0";
      return;
    }
    Store(query, std::move(solution));
    // The local solution was moved away by Store, so the counts are read through the register.
    answer = report(*Record(query)->solution);
  });
  // As the legacy servers answer a request made while one waits.
  return ran ? answer : "BUSY";
}

// With the wrapper's tags around it, "ab<hns:hit-start/>cd<hns:hit-end/>ef" becomes "abcdef" with
// offset 2 and length 2. The string is consumed from the front, so each mark is searched for only
// after the previous one.
std::u16string CNewServer::SplitHitXml(const std::u16string& xml, int* offset, int* length) {
  std::u16string s = xml;
  // Drops everything through the first ">", which is the wrapper's opening tag with its namespace
  // declaration.
  s.erase(0, Clamp(s.find(u'>'), 1, s.size()));
  std::size_t mark = s.find(kHitStart);
  const std::u16string left = s.substr(0, Clamp(mark, 0, s.size()));
  s.erase(0, Clamp(mark, kHitStart.size(), s.size()));
  mark = s.find(kHitEnd);
  const std::u16string middle = s.substr(0, Clamp(mark, 0, s.size()));
  s.erase(0, Clamp(mark, kHitEnd.size(), s.size()));
  // The closing tag is cut by length, not searched for; a remainder shorter than 16 units becomes
  // empty.
  s.erase(s.size() - std::min(s.size(), kWrapperEnd));
  if (offset != nullptr) *offset = static_cast<int>(left.size());
  if (length != nullptr) *length = static_cast<int>(middle.size());
  return left + middle + s;
}

std::u16string CNewServer::ErrorHitText() {
  return platform::format(u"<hns:nuvra-hit xmlns:hns=\"%s\"><hns:hiterr/></hns:nuvra-hit>", platform::kHitNamespace);
}

std::u16string CNewServer::GetSolution(const std::string& query, int hit, int contextUnits) {
  SolutionRecord* record = Record(query);
  if (record == nullptr || !record->solution) return connections::kNoHitLine;
  const connections::CorpusFacts* facts = Facts();
  const int maxHit = facts != nullptr ? facts->MaxHits() : 2000;
  // Set beforehand, so that a refused RunCall or a missing hit leaves the default line as the
  // answer.
  std::u16string line = connections::kNoHitLine;
  RunCall([&] {
    std::unique_ptr<api::CNuvroIHit> h(record->solution->getHit(hit));
    if (!h) return;
    std::u16string text;
    try {
      const char16_t* xml = h->getText(contextUnits, maxHit);
      text = xml != nullptr ? xml : u"";
    } catch (api::CNuvroIError* thrown) {
      const api::OwnedError e(thrown);
      // Hits are numbered from 0 here but from 1 for the user: hit 0 is reported as "hit 1".
      ShowApiError(e.get(), platform::format8("Error retrieving hit %d: %s", hit + 1, e->getMessage()));
      text = ErrorHitText();
    }
    int offset = 0, length = 0;
    const std::u16string display = SplitHitXml(text, &offset, &length);
    std::unique_ptr<api::CNuvroICorpusText> corpusText(h->getCorpusText());
    const int index = corpusText ? corpusText->getIndex() : -1;
    const char16_t* unit = h->getUnit();
    // Text index 3, unit "7", offset 2 and length 2 give "3 7 2 2 POS abcdef". The index is -1
    // when the hit has no corpus text.
    line = platform::format(u"%d %s %d %d POS %s", index, unit != nullptr ? unit : u"", offset, length, display);
  });
  return line;
}

int CNewServer::SelectHits(const std::string& source, const std::string& target, std::span<const int> hits) {
  SolutionRecord* from = Record(source);
  if (from != nullptr && from->solution) {
    api::CNuvroISolution* made = nullptr;
    // Store runs only when the call did not throw; after an error the target keeps what it had,
    // and the count below is taken from that.
    if (Guard([&] { made = from->solution->thinSelection(static_cast<int>(hits.size()), hits.data()); }))
      Store(target, Solution(made));
  }
  SolutionRecord* to = Record(target);
  int texts = 0;
  if (to != nullptr && to->solution) Guard([&] { texts = to->solution->getCorpusTextCount(); });
  return texts;
}

void CNewServer::Thin(const std::string& source, const std::string& target, int mode, int first, long second,
                      long* hits, int* texts) {
  // Zeroed first, so that each early return and each failed count leaves 0 behind.
  if (hits != nullptr) *hits = 0;
  if (texts != nullptr) *texts = 0;
  SolutionRecord* from = Record(source);
  if (from != nullptr && from->solution && mode >= 0 && mode <= 2) {
    api::CNuvroISolution* made = nullptr;
    api::CNuvroISolution& s = *from->solution;
    if (Guard([&] {
          // Mode 0 uses first alone, mode 1 both numbers, mode 2 neither. Other modes make
          // nothing, and the target is counted as it stands.
          made = mode == 0 ? s.thinInit(first) : mode == 1 ? s.thinRand(first, static_cast<int>(second)) : s.thinOnePerText();
        }))
      Store(target, Solution(made));
  }
  SolutionRecord* to = Record(target);
  if (to == nullptr || !to->solution) return;
  // Two guards, so that a failure of one count is shown and the other is still asked for.
  Guard([&] {
    const long n = to->solution->getCount();
    if (hits != nullptr) *hits = n;
  });
  Guard([&] {
    const int n = to->solution->getCorpusTextCount();
    if (texts != nullptr) *texts = n;
  });
}

int CNewServer::GetHitLocation(const std::string& query, int hit) {
  SolutionRecord* record = Record(query);
  if (record == nullptr || !record->solution) return 0;
  // Stays 0 when the hit or its text is missing, the same value as for text 0; GetSolution writes
  // -1 there instead.
  int index = 0;
  Guard([&] {
    std::unique_ptr<api::CNuvroIHit> h(record->solution->getHit(hit));
    std::unique_ptr<api::CNuvroICorpusText> text(h ? h->getCorpusText() : nullptr);
    if (text) index = text->getIndex();
  });
  return index;
}

// --- texts

std::string CNewServer::GetTextId(int text) {
  const connections::CorpusFacts* facts = Facts();
  return facts != nullptr ? facts->GetTextId(text) : std::string();
}

std::unique_ptr<api::CNuvroICorpusTextList> CNewServer::TextList() {
  return std::unique_ptr<api::CNuvroICorpusTextList>(server_ ? server_->getCorpusTextList() : nullptr);
}

std::string CNewServer::GetTextPath(int text) {
  std::string path;
  Guard([&] {
    // Each object is made from the one before and they are released in reverse order; the URL is
    // copied while its entity still lives.
    std::unique_ptr<api::CNuvroICorpusTextList> list = TextList();
    std::unique_ptr<api::CNuvroICorpusText> t(list ? list->getCorpusText(text) : nullptr);
    std::unique_ptr<api::CNuvroITextEntity> entity(t ? t->getTextEntity() : nullptr);
    const char16_t* url = entity ? entity->getURL() : nullptr;
    if (url != nullptr) path = Narrow(url);
  });
  return path;
}

int CNewServer::FindText(const std::string& id) {
  const int n = GetTextCount();
  // A linear search on each call; of equal identifiers the first wins.
  for (int i = 0; i < n; ++i)
    if (GetTextId(i) == id) return i;
  return -1;
}

std::u16string CNewServer::GetTextValue(const std::string& text, const std::string& element,
                                        const std::string& attribute, const std::string& taxonomy) {
  const int i = FindText(text);
  if (i < 0) return {};
  // Answered from the client's own description by taxonomy and text index, without asking the
  // server.
  if (element == "catRef") {
    const connections::CorpusFacts* facts = Facts();
    return facts != nullptr ? Widen(facts->GetTextClassName(taxonomy, i)) : std::u16string();
  }
  // A classification attribute is indexed as one value per taxonomy,
  // named by the taxonomy (the attribute's own text is not kept): asked
  // for a taxonomy, the step names it, as the legacy library looks the
  // value up under it.
  const bool classified = !taxonomy.empty() && taxonomy != "0" && taxonomy != "-";
  // Element "date" with attribute "-" gives "//date"; with attribute "when" and taxonomy "-" it
  // gives "//date/@when", and with taxonomy "period" "//date/@period".
  const std::u16string xpath = attribute.empty() || attribute == "-"
                                   ? platform::format(u"//%S", element)
                                   : platform::format(u"//%S/@%S", element, classified ? taxonomy : attribute);
  std::unique_ptr<api::CNuvroICorpusTextList> list = TextList();
  std::u16string value;
  if (!list) return value;
  Guard([&] {
    std::unique_ptr<api::CNuvroICorpusText> t(list->getCorpusText(i));
    std::unique_ptr<api::CNuvroIXpathValue> v(t ? t->evalXpath(xpath.c_str()) : nullptr);
    const char16_t* s = v ? v->getText() : nullptr;
    if (s != nullptr) value = s;
  });
  return value;
}

std::u16string CNewServer::GetBibliography(const std::string& text) {
  const int i = FindText(text);
  // Also catches the -1 of an unknown text. Text 1 holds the bibliographies themselves, and
  // entries exist only for the texts after it.
  if (i < 2) return {};
  std::unique_ptr<api::CNuvroICorpusTextList> list = TextList();
  if (!list) return {};
  std::unique_ptr<api::CNuvroICorpusText> bibliography(list->getCorpusText(1));
  if (!bibliography) return {};
  // XPath positions count from 1, so text 2 reads entry 1 and text 5 entry 4.
  const std::u16string xpath = platform::format(u"//nuvra:bibliography[%d]", i - 1);
  std::u16string value;
  Guard([&] {
    std::unique_ptr<api::CNuvroIXpathValue> v(bibliography->evalXpath(xpath.c_str()));
    const char16_t* s = v ? v->getText() : nullptr;
    if (s != nullptr) value = s;
  });
  return value;
}

void CNewServer::GetCorpusStats(int* texts, double*, double*, long*, long* words) {
  // Without a server the out-values are left alone; the two doubles and the record count are never
  // written.
  if (!server_) return;
  const int n = GetTextCount();
  if (texts != nullptr) *texts = n;
  const long w = server_->getWordCount();
  if (words != nullptr) *words = w;
}

CStringList CNewServer::GetHeaderLines(const std::string&) {
  if (!server_) return {};
  const api::CNuvroIGrammar* grammar = server_->getGrammar();
  const char* dsc = grammar != nullptr ? grammar->getDSC() : nullptr;
  // A missing grammar or description gives no lines. The lines are copies, so they do not depend
  // on the grammar's buffer.
  return connections::SplitDescriptionText(dsc != nullptr ? dsc : "");
}

std::unique_ptr<CServer> MakeNewServer(const CServerEntry&, connections::ClientUi& ui) {
  // The entry is not needed yet: Connect decides between the in-process and the remote server.
  return std::make_unique<CNewServer>(ui);
}
