// nuvra/connections/new_server.h
//
// CNewServer: the query client's server for corpora served through the
// object API, in process (the server library's getServer) or remotely (the
// proxy library's getCustomServer over the client's own CTransport to a
// network daemon). Every view, dialog and script keeps speaking the legacy
// command set of CServer; this class answers each operation from the object
// API with the results, out-values and reply words that the legacy parsers
// would have given. The raw command operations answer "NO INTERNAL".
//
// State the legacy server kept is kept here: a register of solutions under
// the legacy query names ("q0", "q1", ... never reused), the current word
// list, attribute and add-key value lists and collocation table, the text
// filter of the active class and the add-key filter. Every object of the
// object API is owned by exactly one member and released when it is
// replaced, when its query name is removed, and at disconnection, before
// the server itself goes (over the proxy each released solution is a file
// less in the daemon's temporary directory).
//
// Partitions, classes and text identifiers come from the client's own
// corpus description and document, through ClientContext::corpus.
//
// Errors of single object-API calls are shown as "<message> (<category>)"
// and the operation goes on with its fallback value; where an operation's
// comment says so the thrown CNuvroIError* reaches its caller instead.
//
// Threads: every operation is called on the user-interface thread. A
// server in process is entered on the corpus's worker thread for every
// call that can take long (CorpusWorker: the open, queries, hits, lists,
// collocation, analysis), while the user-interface thread waits in
// ClientUi::PumpWhileWaiting, so that Esc stops it through the interrupt
// handler; messages are shown on the user-interface thread after the call.
// A remote server is called on the user-interface thread: its transport
// waits for each reply itself. While one call runs, another (made from
// inside the wait) is refused with the operation's fallback.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "nuvra/connections/corpus_worker.h"
#include "nuvra/connections/server.h"
#include "server/include/nuvro.h"
#include "server/include/nuvro_owned_error.h"

class CTransport;

namespace connections {
class CorpusFacts;
struct PartitionFacts;
}

// Keeps the last start-up message of the server (the last report wins).
class CNuvraBootMonitor : public NUVRO_NAMESPACE::CNuvroIBootMonitor {
 public:
  void report(const char16_t* message) override { message_ = message != nullptr ? message : u""; }
  const std::u16string& Message() const { return message_; }

 private:
  std::u16string message_;
};

// Polled by the in-process server during long work: true when the user
// pressed Esc while the client's interruptible flag is set.
class CNuvraInterruptHandler : public NUVRO_NAMESPACE::CNuvroIInterruptHandler {
 public:
  bool isInterrupted() override { return IsInterrupted(); }
  static bool IsInterrupted();
};

class CNewServer : public CServer {
 public:
  // Opens the object-API server of an entry, reporting failures to the
  // monitor; null when it cannot be opened. The default opens a local entry
  // in process and a remote one through the proxy over a new CTransport
  // (stored with SetTransport).
  using Opener = std::function<NUVRO_NAMESPACE::CNuvroInterface*(CNewServer& self, const CServerEntry& entry,
                                                                 NUVRO_NAMESPACE::CNuvroIBootMonitor& monitor)>;

  explicit CNewServer(connections::ClientUi& ui);
  CNewServer(connections::ClientUi& ui, Opener opener);
  // Releases every object of the object API, then the server (a proxy
  // closes its transport). Nothing is sent to the server beyond that.
  ~CNewServer() override;

  // "NO INTERNAL" for every raw command.
  std::u16string Transact(const std::u16string& command, bool wait, bool urgent) override;
  // Opens the server; false after the last start-up message was shown (or
  // the main window was asked to close when the message is "XXX", the
  // transport's signal that an update installer started).
  bool Connect(CServerEntry* entry, bool logging) override;
  // Takes an opened server (what Connect does after opening it).
  void Attach(std::unique_ptr<NUVRO_NAMESPACE::CNuvroInterface> server, const CServerEntry* entry);
  void SetTransport(std::unique_ptr<CTransport> transport);
  // The in-process server's temporary directory (default: the system's).
  void SetTempDirectory(const std::filesystem::path& directory) { tempDirectory_ = directory; }

  // --- the frame
  std::string NewQueryName() override;
  // Releases the query's solution.
  void RemoveQuery(const std::string& query) override;
  // The error box: "<message> (<category>)", with a caption when one is
  // given. The error stays the caller's.
  void ShowApiError(const NUVRO_NAMESPACE::CNuvroIError* error, const std::string& caption = {});
  void ShowConnectFailure(const std::string& text);
  // The number of corpus texts, asked once per connection.
  int GetTextCount();
  // The lemma scheme for the object API: "" for "null".
  std::u16string LemmaSchemeArgument() const;
  // The category name of an error code ("UNK" outside the table).
  static const char* ErrorCategory(int code);
  // Runs a call into the server where it belongs (see Threads above);
  // what it throws reaches the caller. False, and nothing run, while
  // another call runs.
  bool RunCall(const std::function<void()>& call);

  // --- queries, hits and texts
  // "OK", "0", or "ABORT", "SYNTAX", "UNKNOWN" and the server's message.
  // Errors of the restricting and counting calls reach the caller.
  std::string Solve(const std::string& query, const std::u16string& cql, long* hits, int* texts) override;
  // The hit line "<text> <unit> <offset> <length> POS <display text>"; the
  // legacy default line for a query name without a solution or a hit that
  // is not there. Errors other than the hit text's reach the caller.
  std::u16string GetSolution(const std::string& query, int hit, int contextUnits) override;
  int SelectHits(const std::string& source, const std::string& target, std::span<const int> hits) override;
  void Thin(const std::string& source, const std::string& target, int mode, int first, long second, long* hits,
            int* texts) override;
  int GetHitLocation(const std::string& query, int hit) override;
  std::string GetTextId(int text) override;
  std::string GetTextPath(int text) override;
  std::u16string GetTextValue(const std::string& text, const std::string& element, const std::string& attribute,
                              const std::string& taxonomy) override;
  std::u16string GetBibliography(const std::string& text) override;
  void GetCorpusStats(int* texts, double* real1, double* real2, long* records, long* words) override;
  // The lines of the index's dsc.txt (its errors reach the caller).
  CStringList GetHeaderLines(const std::string& path) override;

  // Splits a hit's XML into the display text (left context, hit, right
  // context, markup kept), the hit's offset and its length, in UTF-16 units.
  static std::u16string SplitHitXml(const std::u16string& xml, int* offset, int* length);
  // The hit text of a hit that cannot be fetched.
  static std::u16string ErrorHitText();

  // --- word lists, forms, attribute values, lemma schemes
  int LookupWord(const std::u16string& prefix) override;
  int LookupPattern(const std::u16string& pattern) override;
  int MakeFrequencyList(int maxEntries, int lowest, int highest, const std::u16string& pattern) override;
  std::u16string GetLookupEntry(int index, int* frequency, int* forms, int norm) override;
  std::u16string GetFrequencyEntry(int index, int* frequency, int* forms, int norm) override;
  std::u16string GetMatchEntry(int index, int* frequency, int* forms, int norm) override;
  int GetFormCount(int entry) override;
  void GetForm(const std::u16string& word, int entry, int form, char16_t* buffer, int size, int* frequency) override;
  void GetSubForm(const std::u16string& word, int entry, int form, int key, char16_t* buffer, int size) override;
  std::unique_ptr<CStringList> GetPosList(const std::u16string& word, int key) override;
  void FreeFrequencyList() override;
  void FreeLookup() override;
  int LookupAddkey(const std::string& element, const std::string& elementNs, const std::string& attribute,
                   const std::string& attributeNs) override;
  void GetAddkeyEntry(int index, char* buffer, int size, int* frequency) override;
  int OpenAddkeyValues(const std::string& key) override;
  int GetAddkeyValue(int index, std::string* value, int* count) override;
  void SetLemmaScheme(const std::string& scheme) override;
  std::string GetLemmaScheme() override;
  void SelectLemmaScheme(const std::string& scheme) override;
  const CStringList& GetLemmaSchemeNames() override;
  const CStringList& GetLemmaSchemeDescriptions() override;
  CStringList GetLemmaSchemeColumns() override;
  // A prefix as a pattern that matches the texts beginning with it, every
  // character of the prefix taken literally.
  static std::u16string PrefixPattern(const std::u16string& prefix);

  // --- collocation
  void SetCollocationOptions(int method, int byScore, double minScore, int maxCollocates, int hitThreshold) override;
  int MakeCollocationTable(const std::string& query, int left, int right, int key,
                           const std::u16string& pattern) override;
  int MakeElementCollocationTable(const std::string& query, const std::string& element, int key,
                                  const std::u16string& pattern) override;
  void GetCollocationEntry(int index, char16_t* buffer, int size, int* hits, double* score, int norm) override;
  void FreeCollocationTable() override;
  bool GetCollocateScore(const std::string& query, int left, int right, int method, const std::u16string& collocate,
                         int* hits, double* score) override;
  int ThinByCollocate(const std::string& source, const std::string& target, int left, int right, int key,
                      std::span<const std::u16string> words) override;
  int ThinByElementCollocate(const std::string& source, const std::string& target, const std::string& element,
                             int key, std::span<const std::u16string> words) override;
  // The key argument of a legacy key number: the lemma scheme for 0 or
  // less, else the name of classification attribute key - 1.
  std::u16string KeyArgument(int key) const;

  // --- partitions, classes, regions, add-key filters
  void DefineSubcorpus(const std::string& name, const std::string& definition) override;
  void NameSubcorpusClasses(const std::string& name, const CStringList& classes) override;
  void AddSubcorpusTexts(const std::string& name, std::span<const int> texts) override;
  void SetSubcorpus(const std::string& partition, int cls) override;
  void EnumSubcorpus(const std::string& name, std::span<int> out) override;
  int GetClassWordCount(const std::string& partition, int cls) override;
  void PrepareClassCounts(const std::string& query, const std::string& partition) override;
  void CountClassHits(const std::string& query, const std::string& partition, int cls, int* hits,
                      int* texts) override;
  void CountClassContent(const std::string& query, const std::string& partition, int cls, int* content, int* texts,
                         const std::string& scope) override;
  int GetClassWordTotal(const std::string& query, const std::string& partition, int cls) override;
  bool GetAddkeyStatus(const std::string& key, const std::string& value, int* status, int* second) override;
  void ClearAddkeyFilter(const std::string& key) override;
  void AddAddkeyFilter(const std::string& key, const std::string& value) override;
  // Errors of the server's filter reach the caller.
  void ApplyAddkeyFilter() override;
  void SelectAddkeyFilter(const std::string& region, int unused) override;

  // --- state, for the client's views and for tests
  NUVRO_NAMESPACE::CNuvroInterface* Api() const { return server_.get(); }
  NUVRO_NAMESPACE::CNuvroISolution* SolutionOf(const std::string& query) const;
  bool HasTextFilter() const { return textFilter_ != nullptr; }
  bool HasAddkeyFilter() const { return addkeyFilter_ != nullptr; }
  int RegionColumn() const { return regionColumn_; }
  struct CollocationOptions {
    int method = 0;
    int maxCollocates = 10000;
    double maxScore = 1e100;
    double minScore = -1e100;
    int hitThreshold = 0;
  };
  const CollocationOptions& Collocation() const { return collocation_; }

 private:
  using Solution = std::unique_ptr<NUVRO_NAMESPACE::CNuvroISolution>;
  struct SolutionRecord {
    std::string name;
    Solution solution;
    int regionColumn = -1;
  };

  SolutionRecord* Record(const std::string& query);
  // Stores a solution under a query name (made by NewQueryName or not).
  void Store(const std::string& query, Solution solution);
  bool AnyFilter() const { return textFilter_ != nullptr || addkeyFilter_ != nullptr; }
  const connections::CorpusFacts* Facts() const;
  // Text i with that identifier, or -1.
  int FindText(const std::string& id);
  std::unique_ptr<NUVRO_NAMESPACE::CNuvroICorpusTextList> TextList();
  int CountFormsWithHits(std::unique_ptr<NUVRO_NAMESPACE::CNuvroIWord> word);
  std::unique_ptr<NUVRO_NAMESPACE::CNuvroIForm> FormAt(int k);
  bool FormCounts(NUVRO_NAMESPACE::CNuvroIForm& form);
  std::unique_ptr<NUVRO_NAMESPACE::CNuvroIWord> EntryWord(int index);
  std::u16string EntryText(int index, int* frequency, int* forms, int norm, bool filtered);
  int MakeTable(const std::string& query, int key, const std::u16string& pattern,
                NUVRO_NAMESPACE::CNuvroICollocationTable::_cwin window);
  int ThinCollocation(const std::string& source, const std::string& target, const std::u16string& scheme,
                      NUVRO_NAMESPACE::CNuvroICollocationTable::_cwin window, std::span<const std::u16string> words);
  // The partition's class per text for the analysis: value - 1, or k for
  // texts in no class.
  static std::vector<int> AnalysisClasses(const connections::PartitionFacts& partition);
  // Runs an object-API call; a thrown error is shown (with a caption when
  // given) and false returned.
  template <class F>
  bool Guard(F&& call, const std::string& caption = {});

  Opener opener_;
  connections::CorpusWorker worker_;
  // Error boxes of calls that ran on the worker, shown after the call.
  std::vector<std::pair<std::string, std::string>> deferredErrors_;  // caption, text
  // Declaration order is release order in reverse: the server goes last.
  std::unique_ptr<CTransport> transport_;
  std::unique_ptr<NUVRO_NAMESPACE::CNuvroInterface> server_;
  std::string addkeyFilterKey_;
  CStringList addkeyFilterValues_;
  int regionColumn_ = -1;
  std::unique_ptr<NUVRO_NAMESPACE::CNuvroIAddkeyValueList> addkeyValues_;
  std::unique_ptr<NUVRO_NAMESPACE::CNuvroIAttributeValueList> attributeValues_;
  std::unordered_map<std::string, SolutionRecord> register_;
  int queryCounter_ = 0;
  std::string lemmaScheme_;
  std::unique_ptr<NUVRO_NAMESPACE::CNuvroIWordList> wordList_;
  CollocationOptions collocation_;
  std::unique_ptr<NUVRO_NAMESPACE::CNuvroICollocationTable> collocationTable_;
  std::string partitionName_;
  int classNumber_ = 0;
  std::unique_ptr<NUVRO_NAMESPACE::CNuvroICorpusTextFilter> textFilter_;
  std::vector<int> formIndex_;
  bool hasFormIndex_ = false;
  CNuvraInterruptHandler interruptHandler_;
  std::unique_ptr<NUVRO_NAMESPACE::CNuvroIWord> currentWord_;
  int textCount_ = -1;
  std::unique_ptr<NUVRO_NAMESPACE::CNuvroIAddkeyFilter> addkeyFilter_;
  std::vector<int> classHits_;
  std::vector<int> classTexts_;
  CStringList schemeNames_;
  CStringList schemeDescriptions_;
  std::filesystem::path tempDirectory_;
  // Paths handed to getServer, kept for the server's life.
  std::string parameterFile_, tempPath_, programPath_;
};

template <class F>
inline bool CNewServer::Guard(F&& call, const std::string& caption) {
  bool ok = false;
  RunCall([&] {
    try {
      call();
      ok = true;
    } catch (NUVRO_NAMESPACE::CNuvroIError* thrown) {
      const NUVRO_NAMESPACE::OwnedError e(thrown);
      ShowApiError(e.get(), caption);
    }
  });
  return ok;
}

// A maker of CNewServer objects for the corpus session's server choice.
std::unique_ptr<CServer> MakeNewServer(const CServerEntry& entry, connections::ClientUi& ui);
