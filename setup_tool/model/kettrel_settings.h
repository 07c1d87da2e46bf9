// setup_tool/model/kettrel_settings.h
//
// The set-up tool's stored settings: store "NUVRA Index Toolkit" of the
// organisation "Marrowfen" (gui/settings_location.h), one table of every
// section, value name and default, and the system corpus root that the
// query client reads from the shared store. Used on one thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gui/settings_location.h"
#include "setup_tool/model/indexer_launch.h"

namespace kettrel {

inline constexpr const char* kSettingsStore = "NUVRA Index Toolkit";
inline constexpr int kRecentFileCount = 4;

// The test server of the test client.
struct ServerConfig {
  std::string dns;
  int port = 7000;
  int bLocal = 1;   // the internal server
  int bXMLRPC = 0;  // the internal server through XML-RPC

  bool operator==(const ServerConfig&) const = default;
};

// Every value the tool stores, with its default.
struct KettrelSettings {
  std::string fontFace = "Arial";
  int fontHeight = 20;
  IndexerOptions indexer;
  ServerConfig server;
  std::vector<std::string> recentFiles;  // newest first, at most four

  bool operator==(const KettrelSettings&) const = default;
};

// "section/value" of every stored integer and text, in the order the tool
// reads them (the recent files apart).
std::vector<std::string> SettingKeys();

// Reads every value; an absent or unreadable one reads as its default.
KettrelSettings LoadSettings(const gui::SettingsLocation& location = gui::SettingsLocation::Default());
// Writes the section of the font (Face, Height), of the indexer (indexlog,
// ftab, sysmem, automem, mem, in that order) and the recent files.
void SaveFontSettings(const KettrelSettings& settings,
                      const gui::SettingsLocation& location = gui::SettingsLocation::Default());
void SaveIndexerSettings(const KettrelSettings& settings,
                         const gui::SettingsLocation& location = gui::SettingsLocation::Default());
void SaveRecentFiles(const KettrelSettings& settings,
                     const gui::SettingsLocation& location = gui::SettingsLocation::Default());
// Puts path at the top of the recent list (moving it when present, keeping
// at most four).
void AddRecentFile(std::vector<std::string>& recent, const std::string& path);

// The shared system corpus root: empty when not set.
std::string GetSysCorpusRoot(const gui::SettingsLocation& location = gui::SettingsLocation::Default());
// Makes path absolute, creates it and every missing parent, then stores
// it. False, with nothing stored, when a folder cannot be made (error
// then names it).
bool SetSysCorpusRoot(const std::string& path, std::string& error,
                      const gui::SettingsLocation& location = gui::SettingsLocation::Default());

}  // namespace kettrel
