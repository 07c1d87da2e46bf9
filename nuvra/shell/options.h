// nuvra/shell/options.h
//
// COptions: the user's general preferences (which panes a query window
// shows, the initial scope of new queries, how many hits a query
// downloads, fly-by bubbles, the scripting language, the system corpus
// root), read from the application profile when the object is made and
// written back when it goes. The profile is the store "DULP" (see
// settings_location.h), group "config0". An int equal to its default is
// removed from the profile rather than written; a string equal to its
// default leaves the profile as it was. The corpus root is the global
// setting of sys_corpus_root.h, stored only when the user confirms the
// settings dialog.
//
// The dialogs (custom settings, XML set-up) come with the windows; Edit
// and RunXmlSetup take them as interfaces. Used on the user-interface
// thread.
#pragma once

#include <string>

#include "nuvra/shell/settings_location.h"

namespace connections {
class ClientUi;
}

namespace shell {

class CPersistentData;

// What the custom settings dialog shows and returns.
struct UserPrefValues {
  bool queryPane = false;
  bool annotationPane = false;
  bool flyBys = true;
  int textFlow = -1;  // radio index 0 to 3
  bool concordance = false;
  int maxDownloads = 100;
  int initialScope = 0;  // the dialog accepts 0 to 100
  std::string corpusRoot;
};

class UserPrefDialog {
 public:
  virtual ~UserPrefDialog() = default;
  // Runs the dialog on values; false on Cancel.
  virtual bool Run(UserPrefValues& values) = 0;
};

// The XML set-up dialog: the encoding (index of "UTF-16", "UTF-8",
// "ISO-8859-1"; -1 when none is selected) and the header text.
class XmlSetupDialog {
 public:
  virtual ~XmlSetupDialog() = default;
  virtual bool Run(int& encoding, std::string& header) = 0;
};

class COptions {
 public:
  // The profile section "config" and the configuration number.
  static std::string ConfigSection();

  explicit COptions(SettingsLocation location = SettingsLocation::Default());
  // Save().
  virtual ~COptions();
  COptions(const COptions&) = delete;
  COptions& operator=(const COptions&) = delete;

  // Writes the options to the profile (the corpus root is not written
  // here).
  void Save() const;

  // Runs the custom settings dialog; on OK takes its values and stores the
  // corpus root (SetSysCorpusRoot). False on Cancel.
  bool Edit(UserPrefDialog& dialog, connections::ClientUi& ui);

  // Profile writes with the default rule above.
  void WriteInt(int value, const std::string& key, int def) const;
  void WriteString(const std::string& value, const std::string& key, const std::string& def) const;

  int m_nViewType = 0;  // 1: concordance view
  std::string m_strSection;
  int m_bQueryPane = 0;
  int m_bAnnotationPane = 0;
  int m_nHeaderElements = 0;
  std::string m_strScriptLanguage = "JScript";
  int m_nMaxDownloads = 100;
  int m_nInitialScope = 0;
  int m_bFlyBys = 1;
  int m_nTextFlow = 0;
  std::string m_strCorpusRoot;

 private:
  int ReadInt(const std::string& key, int def) const;

  SettingsLocation location_;
};

// The XML set-up: the shared persistent "xml"/"encoding" (default 0) and
// "xml"/"header" (default "") into the dialog, and back on OK. Writers made
// afterwards with the user's choice use the new encoding.
bool RunXmlSetup(const CPersistentData& persist, XmlSetupDialog& dialog);

}  // namespace shell
