// nuvra/shell/sys_corpus_root.h
//
// The system corpus root: the folder under which the client keeps the
// shadow copies of corpora whose own user folder is read-only, and where
// the open-corpus command starts. It is the global setting
// "syscorpusroot", shared with the corpus set-up tool; its default is the
// user's documents folder followed by "/My corpora/".
#pragma once

#include <string>

#include "nuvra/shell/settings_location.h"

namespace connections {
class ClientUi;
}

namespace shell {

std::string DefaultSysCorpusRoot();
std::string GetSysCorpusRoot(const SettingsLocation& location = SettingsLocation::Default());
// Creates the folder and its parents, then stores the setting. When a
// folder cannot be made: the message "Cannot create system corpus root",
// nothing stored, false.
bool SetSysCorpusRoot(const std::string& path, connections::ClientUi& ui,
                      const SettingsLocation& location = SettingsLocation::Default());

}  // namespace shell
