// nuvra/shell/corpus_session.h
//
// CorpusSession: the open corpus, without windows. Opening reads the
// corpus description file into a server entry, chooses and connects the
// server object, settles the user directory (with a shadow copy under the
// system corpus root when the corpus's own is not writable), builds the
// corpus description from the server's header lines, reads the corpus
// statistics, makes the default partition and one partition per taxonomy,
// selects the default lemma scheme, publishes server, description and
// session to the application and activates the default partition. The
// window steps (base font, corpus frame, the main frame's boxes and
// panes) go through CorpusWindows; messages through the ClientUi.
//
// The session never changes the process's current directory: the user
// directory is named wherever files of it are used (UserDir()).
//
// While open, the session is the application's current corpus
// (TheShell().corpusDoc), its server the current server
// (connections::TheClient().currentServer), its description the current
// description; destruction deletes the description (which stores its
// column settings), then the server (a legacy server logs out), then the
// partitions, and takes itself out of the application.
// Used on the user-interface thread.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "nuvra/connections/server.h"
#include "nuvra/connections/server_list.h"
#include "nuvra/shell/partition.h"
#include "nuvra/shell/server_choice.h"
#include "nuvra/shell/settings_location.h"

namespace connections {
class ClientUi;
class CodedValueNames;
}  // namespace connections

namespace shell {

class CCorpusDesc;
class CPersistentData;
class CorpusSession;
class DescNames;
struct taxdesc;
class XMLWriter;

// The base font of text display: height (negative: character height in
// pixels) and face.
struct BaseFont {
  int height = 0;
  std::string face;
};

// An update hint of the corpus document to its views: kind, index,
// value, heading and, for kind 4 (partition activated), the partition.
// The kinds are listed with the corpus document.
struct CdHint {
  int kind = 0;
  int index = 0;
  int value = 0;
  std::string heading;
  _scd* partition = nullptr;
};

// The window steps of opening a corpus and of changing its partition. A
// program without windows leaves them as they are.
class CorpusWindows {
 public:
  virtual ~CorpusWindows() = default;
  // Whether a font can be made from this description.
  virtual bool MakeBaseFont(const BaseFont&) { return true; }
  // The stored display settings; the default partition and region may
  // change to the user's.
  virtual void LoadCorpusDisplaySettings(const CCorpusDesc&, _corpset&) {}
  // The corpus window, shown maximised.
  virtual void ShowCorpusFrame(const std::string& /*title*/) {}
  virtual void UpdateQuickQueryFont(const BaseFont&) {}
  virtual void FillPartitionCombo(const CStringList&) {}
  virtual void FillClassCombo(const CStringList&) {}
  virtual void FillRegionCombo(const CCorpusDesc&) {}
  virtual void RefreshCorpusPane(const std::string& /*label*/) {}
};

// The application's open corpus, as the client's parts reach it. Set and
// cleared by the session.
struct ShellContext {
  CorpusSession* corpusDoc = nullptr;  // the application's m_pCorpusDoc
  CCorpusDesc* corpusDesc = nullptr;   // the application's m_pCorpusDesc
};
ShellContext& TheShell();

class CorpusSession {
 public:
  // What a session needs of the application; everything must outlive it.
  struct Host {
    connections::ClientUi& ui;
    CorpusWindows& windows;
    CPersistentData& persist;  // the session becomes its per-corpus name
    CServerList& serverList;
    ServerChoice servers;
    SettingsLocation location = SettingsLocation::Default();  // global settings
    bool logging = false;                                     // the legacy library's server log
  };

  explicit CorpusSession(Host host);
  ~CorpusSession();
  CorpusSession(const CorpusSession&) = delete;
  CorpusSession& operator=(const CorpusSession&) = delete;

  // Opens the corpus whose description file path names. False after the
  // reason was shown (the server object made so far stays with the
  // session and goes with it).
  bool Open(const std::string& path);

  // Whether a folder takes new files; the session probes the user
  // directory with it (replaceable for tests: the superuser may write
  // anywhere).
  using WritableProbe = std::function<bool(const std::filesystem::path&)>;
  void SetWritableProbe(WritableProbe probe) { probe_ = std::move(probe); }
  static bool IsWritableDirectory(const std::filesystem::path& dir);

  // --- partitions
  // Where the session's own hints go (hint 4 from SetActivePartition);
  // the corpus document passes them to its views.
  std::function<void(const CdHint&)> sendHint;

  void LoadServerPartition(const taxdesc& taxonomy, _scd& partition);
  // Removes (and destroys) every partition of the same name, then appends
  // p; returns it. A removed active partition gives way to the default
  // partition first.
  _scd* AddPartition(std::unique_ptr<_scd> p);
  // Makes p active and sends hint 4; the server, the class and the status
  // label stay as they were.
  void SetActivePartition(_scd& p);
  // The class of the active partition of that name (the first, compared
  // exactly) is activated: 1. No such class: 0, nothing changes.
  int ActivateClassByName(const std::string& name);
  // Tells the server the partition: its name and description, its class
  // names, its class per text.
  void RegisterPartition(const _scd& p);
  // Reads a partition file, adds, registers and activates the partition.
  // Null when the file cannot be opened (no message) or is refused (after
  // the message: message 37 for a text count that is not the corpus's).
  _scd* LoadPartition(const std::string& path);
  // The name a partition read from a file takes: the name itself when no
  // partition of the list has it (nor is it "all"), else the name followed
  // by the smallest number 1, 2, ... that makes it unused.
  std::string UniquePartitionName(const std::string& name) const;
  // Files every text under the class its class cell names (cells[t] for
  // text t; texts 0 and 1 under "Header"; a name no class has: no class,
  // the class count), counts the texts and words of each class, replaces
  // p's file (and its XML copy) with the result and registers p. False
  // after message 36 when the file cannot be written (p keeps its old
  // classes); a partition without a file always ends so.
  bool WritePartition(_scd& p, const std::vector<std::string>& cells);
  // Activates the partition of that name (the default partition when none
  // has it) with no class.
  void ActivatePartition(const std::string& name);
  void ActivatePartitionByIndex(int index);
  // A class of the active partition, from 1; 0 for none.
  void ActivateClass(int position);
  _scd* FindPartition(const std::string& name);
  CStringList GetPartitionNames() const;
  CStringList GetPartitionIds() const;
  CStringList GetActiveClassNames() const;
  CStringList GetClassNames(const _scd& partition) const;
  std::string GetClassName(const std::string& partition, int position);

  // --- texts
  // The identifier of text n (asked of the server once, then cached); ""
  // for a number outside the corpus.
  std::string GetTextName(int n);
  std::string GetTextPath(int n);

  // The header element of listings: "<hdr date=...>", the corpus's list
  // source, and its end.
  void WriteHdrStart(XMLWriter& writer) const;
  void WriteHdrEnd(XMLWriter& writer) const;

  CServer* Server() const { return m_pCorpusServer.get(); }
  CCorpusDesc* Desc() const { return m_pDesc.get(); }
  const std::string& UserDir() const { return m_strUserDir; }
  const std::string& Name() const { return m_strName; }
  const std::string& Title() const { return m_strTitle; }
  const std::string& StatusLabel() const { return m_strStatusLabel; }
  const CServerEntry* Entry() const { return entry_.get(); }

  int m_nTexts = 0;
  double m_stat1 = 0;
  double m_stat2 = 0;
  long m_stat3 = 0;
  long m_nWords = 0;
  std::vector<std::unique_ptr<_scd>> m_partitions;
  int m_nTaxonomies = 0;
  std::vector<std::string> m_textNames;
  std::string m_strEntryName;
  std::unique_ptr<CServer> m_pCorpusServer;
  std::unique_ptr<CCorpusDesc> m_pDesc;
  std::string m_strName;
  std::string m_strName2;
  std::string m_strUserDir;
  _scd* m_pActivePartition = nullptr;
  int m_nActiveClass = 0;
  bool m_bLocal = false;
  _scd m_defaultPartition;
  _corpset m_settings;
  BaseFont m_baseFont;
  std::string m_strTitle;

 private:
  bool SettleUserDirectory();
  void CreateBaseFont();
  void Publish();

  Host host_;
  std::unique_ptr<CServerEntry> entry_;
  std::unique_ptr<DescNames> names_;
  WritableProbe probe_;
  std::string m_strStatusLabel;
};

}  // namespace shell
