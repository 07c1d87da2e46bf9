// nuvra/shell/settings_location.h
//
// Where the client's stored settings live. Every store is a QSettings of
// the organisation "Marrowfen" with an application name that mirrors the
// registry keys of the client's first platform: "TARV" (dialog and view
// state under the group "persist"), "DULP" (the user options, the
// show-once messages and the update settings) and "global" (the values
// the client shares with the corpus set-up tool). By default they are the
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

namespace shell {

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

// The application names of the stores.
inline constexpr const char* kPersistStore = "TARV";
inline constexpr const char* kProfileStore = "DULP";
inline constexpr const char* kGlobalStore = "global";

}  // namespace shell
