// gui/settings_location.h
//
// Where the two desktop programs keep their stored settings. Every store
// is a QSettings of the organisation "Marrowfen" with an application name
// that mirrors a registry key of the programs' first platform: the query
// client's "TARV" and "DULP", the set-up tool's "NUVRA Index Toolkit", and
// "global", the values the two programs share. By default they are the
// user's native settings; a location in a directory keeps them in INI
// files there instead (tests, a portable installation).
//
// Thread-safe: a location is an immutable value; the process default is
// set once at start-up (or by a test before it uses the stores).
#pragma once

#include <filesystem>
#include <memory>
#include <string>

class QSettings;

namespace gui {

class SettingsLocation {
 public:
  // The user's own settings (QSettings native format).
  static SettingsLocation User();
  // INI files <dir>/<application>.ini.
  static SettingsLocation InDirectory(std::filesystem::path dir);

  // The location every store uses unless given another one; User() until
  // SetDefault is called.
  static SettingsLocation Default();
  static void SetDefault(SettingsLocation location);

  // A new QSettings object on one application's store. Never null.
  std::unique_ptr<QSettings> Open(const std::string& application) const;

  const std::filesystem::path& Directory() const { return dir_; }

 private:
  std::filesystem::path dir_;  // empty: the native store
};

// The store of the values both programs read.
inline constexpr const char* kGlobalStore = "global";
// The folder under which new corpora are placed and corpora are looked
// for: a global setting.
inline constexpr const char* kSysCorpusRootSetting = "syscorpusroot";
// The system corpus root while none is stored: the user's documents folder
// followed by "/My corpora/".
std::string DefaultSysCorpusRoot();

// The shared values: store "global", one group per setting holding the
// value "Default" (the registry key's unnamed value). A setting that is
// absent or unreadable reads as def; a long one is read whole (paths here
// are not limited to 260 bytes).
std::string GetGlobalSetting(const std::string& name, const std::string& def,
                             const SettingsLocation& location = SettingsLocation::Default());
void SetGlobalSetting(const std::string& name, const std::string& value,
                      const SettingsLocation& location = SettingsLocation::Default());

}  // namespace gui
