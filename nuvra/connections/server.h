// nuvra/connections/server.h
//
// CServer: the query client's one connection to one corpus server. Every
// view, dialog and script reaches the open corpus only through these
// virtual operations, whose set is the legacy command set: one operation
// per legacy command, the raw command operations, the connection, and a
// few operations that only the object-API implementation fills.
//
// The base class implements every operation once as a legacy command
// (command_client.cpp): it formats the command line, sends it through the
// raw command operations and reads the reply. CLocalServer (the legacy
// library in process) and CRemoteServer (a legacy server over TCP)
// override only the destructor, Transact and Connect; the object-API
// adapter overrides every operation but the three raw conversions.
//
// Texts: a narrow string is UTF-8 (the client's 8-bit text), a wide string
// UTF-16. A reply is one line that starts "OK" when the command succeeded,
// otherwise "NO" and a reason word; connection failures come the same way:
// "NO EXIT" (remote link lost or dead), "NO COMMAND" (an argument too long
// for the server), "NO BUSY" (a request made while another one waits for
// its reply), "NO INTERNAL" (a raw command given to the object-API
// adapter). Operations report failure by their results: an empty text, 0
// or -1, false, out-values left as they were. Out-values are pointers and
// may be null; buffers come with their size and receive at most that many
// units including the closing NUL.
//
// Threads: every operation runs on the user-interface thread.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <vector>

namespace connections {
class ClientUi;
}
class CServerEntry;

using CStringList = std::vector<std::string>;

// The lemma-scheme identifier of no lemmatisation: the first entry of the
// scheme lists, selected until a corpus names a default, and what the
// legacy command LEMMSEL is given for it. Never a scheme's name to show.
inline constexpr char kNoLemmaScheme[] = "null";

class CServer {
 public:
  explicit CServer(connections::ClientUi& ui);
  CServer(const CServer&) = delete;
  CServer& operator=(const CServer&) = delete;

  // 0. Subclasses send "LOGOUT" first.
  virtual ~CServer();

  // 1-4. The raw command operations. wait false sends the command and
  // returns an empty reply at once (only "LOGOUT"); urgent asks for the
  // out-of-band channel (only "INT"), ignored where there is none.
  virtual std::string CommandW2A(const std::u16string& command, bool wait, bool urgent);
  virtual std::string Command(const std::string& command, bool wait, bool urgent);
  virtual std::u16string Transact(const std::u16string& command, bool wait, bool urgent) = 0;
  virtual std::u16string CommandA2W(const std::string& command, bool wait, bool urgent);

  // 5. The base part: called by each subclass last, after its own steps.
  // Resets the lemma schemes, stamps the entry with the corpus name and the
  // time, and asks for the web address. Always true.
  virtual bool Connect(CServerEntry* entry, bool logging);

  // 6-53: one legacy command each (command_client.cpp has the texts).
  virtual void GetCorpusStats(int* texts, double* real1, double* real2, long* records, long* words);
  virtual std::string GetTextId(int text);
  virtual std::string GetTextPath(int text);
  virtual bool GetAddkeyStatus(const std::string& key, const std::string& value, int* status, int* second);
  virtual void ClearAddkeyFilter(const std::string& key);
  virtual void AddAddkeyFilter(const std::string& key, const std::string& value);
  virtual void ApplyAddkeyFilter();
  virtual int LookupAddkey(const std::string& element, const std::string& elementNs, const std::string& attribute,
                           const std::string& attributeNs);
  virtual void GetAddkeyEntry(int index, char* buffer, int size, int* frequency);
  virtual std::string NewQueryName();
  virtual void RemoveQuery(const std::string& query);
  virtual std::u16string GetSolution(const std::string& query, int hit, int contextUnits);
  virtual int SelectHits(const std::string& source, const std::string& target, std::span<const int> hits);
  // The index of the corpus text that holds the hit (as the object API's
  // getCorpusText()->getIndex() counts texts); 0 when it cannot be read.
  virtual int GetHitLocation(const std::string& query, int hit);
  virtual bool GetCollocateScore(const std::string& query, int left, int right, int method,
                                 const std::u16string& collocate, int* hits, double* score);
  virtual int MakeCollocationTable(const std::string& query, int left, int right, int key,
                                   const std::u16string& pattern);
  virtual int MakeElementCollocationTable(const std::string& query, const std::string& element, int key,
                                          const std::u16string& pattern);
  virtual void GetCollocationEntry(int index, char16_t* buffer, int size, int* hits, double* score, int norm);
  virtual void FreeCollocationTable();
  virtual void SetCollocationOptions(int method, int byScore, double minScore, int maxCollocates,
                                     int hitThreshold);
  virtual int ThinByCollocate(const std::string& source, const std::string& target, int left, int right, int key,
                              std::span<const std::u16string> words);
  virtual int ThinByElementCollocate(const std::string& source, const std::string& target,
                                     const std::string& element, int key, std::span<const std::u16string> words);
  // 28-30: the entry count of the new current list, or minus the count when
  // the server found too many.
  virtual int LookupPattern(const std::u16string& pattern);
  virtual int LookupWord(const std::u16string& prefix);
  virtual int MakeFrequencyList(int maxEntries, int lowest, int highest, const std::u16string& pattern);
  virtual std::u16string GetLookupEntry(int index, int* frequency, int* forms, int norm);
  virtual std::u16string GetMatchEntry(int index, int* frequency, int* forms, int norm);
  virtual std::u16string GetFrequencyEntry(int index, int* frequency, int* forms, int norm);
  virtual void FreeFrequencyList();
  virtual void FreeLookup();
  virtual void GetForm(const std::u16string& word, int entry, int form, char16_t* buffer, int size, int* frequency);
  virtual void GetSubForm(const std::u16string& word, int entry, int form, int key, char16_t* buffer, int size);
  // A new list (possibly empty); null only where an implementation has no
  // list to give.
  virtual std::unique_ptr<CStringList> GetPosList(const std::u16string& word, int key);
  virtual void Thin(const std::string& source, const std::string& target, int mode, int first, long second,
                    long* hits, int* texts);
  // "OK" with the counts, or the reason word of the failure and what
  // follows it ("0", "SYNTAX <message>", "ABORT", "EXIT", ...).
  virtual std::string Solve(const std::string& query, const std::u16string& cql, long* hits, int* texts);
  virtual int GetClassWordCount(const std::string& partition, int cls);
  virtual void DefineSubcorpus(const std::string& name, const std::string& definition);
  virtual void NameSubcorpusClasses(const std::string& name, const CStringList& classes);
  // Text numbers of 0 are skipped.
  virtual void AddSubcorpusTexts(const std::string& name, std::span<const int> texts);
  virtual void SetSubcorpus(const std::string& partition, int cls);
  // Fills every entry of out.
  virtual void EnumSubcorpus(const std::string& name, std::span<int> out);
  virtual void PrepareClassCounts(const std::string& query, const std::string& partition);
  // cls is the class number as SetSubcorpus and GetClassWordCount take it:
  // 1 the header class, k the class whose texts have the value k - 1 in the
  // partition (0 is no class).
  virtual void CountClassHits(const std::string& query, const std::string& partition, int cls, int* hits,
                              int* texts);
  virtual void CountClassContent(const std::string& query, const std::string& partition, int cls, int* content,
                                 int* texts, const std::string& scope);
  virtual int GetClassWordTotal(const std::string& query, const std::string& partition, int cls);
  virtual void SetLemmaScheme(const std::string& scheme);
  virtual std::u16string GetTextValue(const std::string& text, const std::string& element,
                                      const std::string& attribute, const std::string& taxonomy);
  virtual std::u16string GetBibliography(const std::string& text);
  // 54. The corpus description lines: from the file path + ".dsc" when it
  // exists (its first line, the version, skipped), else fetched from the
  // server as "header" into that file first.
  virtual CStringList GetHeaderLines(const std::string& path);
  virtual int GetFormCount(int entry);
  virtual std::string GetLemmaScheme();
  virtual const CStringList& GetLemmaSchemeNames();
  virtual const CStringList& GetLemmaSchemeDescriptions();
  virtual void SelectLemmaScheme(const std::string& scheme);
  virtual CStringList GetLemmaSchemeColumns();
  virtual int OpenAddkeyValues(const std::string& key);
  virtual int GetAddkeyValue(int index, std::string* value, int* count);
  virtual void SelectAddkeyFilter(const std::string& region, int unused);

  // Stores the numbers and the corpus name of an "INFO" reply.
  void ParseInfoReply(const std::string& reply);
  // The lemma-scheme lists hold only "null", which is selected.
  void ResetLemmaSchemes();
  // Appends a lemma scheme the corpus description names (its LEMMATA
  // lines) to the lists.
  void AddLemmaScheme(const std::string& scheme, const std::string& description);
  // Fetches a file of the server ("DOWNLOAD", then "LINE" until "NO MORE")
  // into localPath. The file appears only when the whole of it arrived;
  // otherwise an existing file stays as it was. False after a message.
  bool DownloadFile(const std::string& remoteName, const std::string& localPath);
  // Has the server write the selected subcorpus's class values ("SCSAVE")
  // and fetches the file it names into localPath, while the session that
  // holds it lasts. False when the server wrote none (after a message when
  // the transfer failed).
  bool SaveSubcorpus(const std::string& localPath);
  // GetTextValue made displayable: "-" attributes as plain text, coded
  // values through the corpus description.
  std::u16string GetTextHeaderValue(const std::string& text, const std::string& element,
                                    const std::string& attribute, const std::string& taxonomy);

  // What was learnt at Connect.
  const std::string& WebAddress() const { return m_strWebAddress; }
  const std::string& CorpusName() const { return m_strCorpusName; }
  const std::string& UserDir() const { return m_strUserDir; }
  int ServerVersion() const { return m_nServerVersion; }
  int MinClientVersion() const { return m_nMinClientVersion; }
  int InfoSecond() const { return m_nInfoSecond; }
  int InfoFifth() const { return m_nInfoFifth; }
  CServerEntry* Entry() const { return m_pEntry; }
  bool Busy() const { return m_bBusy; }

 protected:
  connections::ClientUi& Ui() const { return ui_; }
  // The server that "current" commands go through: the application's
  // current server when there is one, else this object.
  CServer& Current();

  bool m_bBusy = false;  // a request waits for its reply
  std::string m_strWebAddress;
  int m_nServerVersion = 0;
  int m_nMinClientVersion = 0;
  int m_nInfoSecond = 0;
  int m_nInfoFifth = 0;
  std::string m_strCorpusName;
  std::string m_strUserDir;
  CServerEntry* m_pEntry = nullptr;  // not owned
  CStringList m_lstLemmaSchemes;
  CStringList m_lstLemmaSchemeDescs;
  std::string m_strLemmaScheme;

 private:
  connections::ClientUi& ui_;
};

namespace connections {

// The hit line of a hit that cannot be had.
inline constexpr char16_t kNoHitLine[] = u"-1 NUL 0 0 0 POS Text not available";

// The 8-bit command text of the client and UTF-16 of the servers. Narrow
// text is UTF-8, so both directions keep every character; unpaired
// surrogates become U+FFFD.
std::u16string Widen(const std::string& narrow);
std::string Narrow(const std::u16string& wide);

// Copies text into a caller's buffer of size units, NUL included, cut so
// that no UTF-8 sequence or surrogate pair is split. Nothing for size < 1.
void CopyToBuffer(const std::string& text, char* buffer, int size);
void CopyToBuffer(const std::u16string& text, char16_t* buffer, int size);

}  // namespace connections
