// nuvra/shell/sys_corpus_root.cpp
#include "nuvra/shell/sys_corpus_root.h"

#include "nuvra/connections/client_ui.h"
#include "nuvra/shell/persistent_data.h"
#include "platform/file.h"
#include "platform/path.h"

namespace shell {

// Reads and writes one global setting, falling back to the default folder that gui gives when
// nothing is stored.
std::string DefaultSysCorpusRoot() { return gui::DefaultSysCorpusRoot(); }

std::string GetSysCorpusRoot(const SettingsLocation& location) {
  return GetGlobalSetting(gui::kSysCorpusRootSetting, DefaultSysCorpusRoot(), location);
}

bool SetSysCorpusRoot(const std::string& path, connections::ClientUi& ui, const SettingsLocation& location) {
  // An empty path gets the same message as a failed folder, and the || keeps it from reaching
  // makeDirectories.
  if (path.empty() || !platform::makeDirectories(platform::fsPath8(path))) {
    ui.MessageBox("Cannot create system corpus root", connections::ClientUi::Buttons::kOk, 0);
    return false;
  }
  SetGlobalSetting(gui::kSysCorpusRootSetting, path, location);
  return true;
}

}  // namespace shell
