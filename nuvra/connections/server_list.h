// nuvra/connections/server_list.h
//
// The client's known servers and corpus description files. CServerEntry
// is one server or corpus as a connection is made from it; CServerList
// keeps the list of entries in the text file servers.txt (in the user's
// configuration directory) and reads corpus description files (.nvcorpus,
// XML, written by the set-up tool) into an entry and the corpus's display
// settings. Not thread-safe; used on the user-interface thread.
//
// servers.txt holds one entry a line, UTF-8, lines ended by CR LF: name,
// local (0/1), default (0/1), address, port, user, a further text, the
// last access (seconds since 1970), corpus name, volume check, volume
// label, drive, each separated by a comma; then the script path and the
// user directory, each in double quotes. Bare texts cannot hold a comma or
// a double quote (an empty one is written as two double quotes); quoted
// texts cannot hold a double quote; no text can hold a line end.
#pragma once

#include <cstdint>
#include <filesystem>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "platform/status.h"

namespace connections {
class ClientUi;
}

class CServerEntry {
 public:
  std::string name;          // the list's key
  bool local = false;        // opened in process, else over the network
  std::string address;       // host name, or a local corpus's parameter file
  int port = 0;
  std::string user;
  std::string text7;         // kept and written back unchanged
  std::int64_t lastAccess = 0;  // seconds since 1970, set at each connection
  std::string corpusName;    // as the server gave it at the last connection
  int volumeCheck = 0;       // non-zero: the corpus lies on the removable volume below
  std::string volumeLabel;
  int drive = 0;             // 1 = A:
  std::string script;        // start-up script path
  std::string userDir;       // folder of the user's files of this corpus
  bool newProtocol = false;  // the object API, else the legacy protocol
};

// The display settings of a corpus, as its description file gives them.
struct _corpset {
  std::string fontFace = "Arial";
  int fontSize = 16;
  int displayKind = 0;
  std::string styleSheet;
  int hitColour = 255;
  int trans = 0;
  std::string keyboard;
  int ukKeyboard = 0;
  int allRanges = 0;
  int maxHits = 2000;  // -1: no limit
  std::string defaultPartition;
  std::string defaultRegion;
  std::vector<std::u16string> rewriteRules;
};

class CServerList {
 public:
  // servers.txt is read from and written to directory.
  explicit CServerList(std::filesystem::path directory = DefaultDirectory());
  virtual ~CServerList();

  // The user's configuration directory of the client (…/Marrowfen).
  static std::filesystem::path DefaultDirectory();

  // ReadServersFile, then the selected name becomes the default name.
  void Load();
  // Reads servers.txt; a missing file leaves the list empty, lines that do
  // not read are dropped.
  void ReadServersFile();
  // One line into entry (which starts as a new entry); false when fewer
  // than the first nine fields read. A default flag sets the list's
  // default name.
  bool ParseEntry(const std::string& line, CServerEntry& entry);
  // The line of an entry, without its line end; false (line untouched) when
  // a field holds what the file cannot carry.
  bool FormatEntry(const CServerEntry& entry, std::string& line) const;
  // Whether every field of an entry can be written: an invalidArgument
  // naming the field otherwise. For dialogs, to refuse such values.
  static platform::Status CheckEntry(const CServerEntry& entry);
  // Removes every entry with exactly that name.
  void RemoveEntry(const std::string& name);
  // Writes servers.txt anew (the directory is made when missing). Nothing
  // is written, and the old file stays, when an entry cannot be written or
  // the file cannot be made; the status says why.
  platform::Status Save() const;

  // Reads a corpus description file into a new entry and the display
  // settings; null when the path names no folder or the file is no XML
  // document. A default style sheet in the file goes to ui.
  std::unique_ptr<CServerEntry> ReadCorpusFile(const std::string& path, _corpset& settings,
                                               connections::ClientUi& ui);

  std::list<std::unique_ptr<CServerEntry>>& Entries() { return entries_; }
  const std::list<std::unique_ptr<CServerEntry>>& Entries() const { return entries_; }
  CServerEntry* Find(const std::string& name) const;
  CServerEntry* LastRead() const { return lastRead_; }
  const std::string& DefaultName() const { return defaultName_; }
  void SetDefaultName(const std::string& name) { defaultName_ = name; }
  const std::string& SelectedName() const { return selectedName_; }
  void SetSelectedName(const std::string& name) { selectedName_ = name; }
  bool LogFlag() const { return logFlag_; }
  void SetLogFlag(bool on) { logFlag_ = on; }
  std::filesystem::path FilePath() const { return directory_ / "servers.txt"; }

 private:
  std::filesystem::path directory_;
  CServerEntry* lastRead_ = nullptr;  // the entry of the description read last; the caller owns it
  bool logFlag_ = false;
  std::list<std::unique_ptr<CServerEntry>> entries_;
  std::string selectedName_;
  std::string defaultName_;
};
