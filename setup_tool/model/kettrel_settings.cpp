// setup_tool/model/kettrel_settings.cpp
#include "setup_tool/model/kettrel_settings.h"

#include <algorithm>
#include <system_error>

#include <QSettings>
#include <QString>
#include <QVariant>

#include "platform/file.h"

namespace kettrel {

namespace fs = std::filesystem;

namespace {

// The table of stored values: section, value name, default, and the field.
struct IntSetting {
  const char* section;
  const char* value;
  int def;
  // The accessor returns a reference, so one table row serves both loading (assigning through it)
  // and saving (reading through it). It takes a non-const object, which is why WriteInts works on
  // a copy.
  int& (*field)(KettrelSettings&);
};
struct TextSetting {
  const char* section;
  const char* value;
  const char* def;
  std::string& (*field)(KettrelSettings&);
};

// Section and value name together form the stored key, so renaming either makes values already
// stored read as absent. LoadSettings assigns these defaults over the member initialisers in
// KettrelSettings; the two sets must agree, or a default-constructed object differs from one
// loaded from an empty store. Within a section, row order is also the order of writing.
const IntSetting kIntSettings[] = {
    {"Font", "Height", 20, [](KettrelSettings& s) -> int& { return s.fontHeight; }},
    {"Indexer", "indexlog", 0, [](KettrelSettings& s) -> int& { return s.indexer.indexlog; }},
    {"Indexer", "ftab", 0, [](KettrelSettings& s) -> int& { return s.indexer.ftab; }},
    {"Indexer", "sysmem", 1, [](KettrelSettings& s) -> int& { return s.indexer.sysmem; }},
    {"Indexer", "automem", 1, [](KettrelSettings& s) -> int& { return s.indexer.automem; }},
    {"Indexer", "mem", 0, [](KettrelSettings& s) -> int& { return s.indexer.mem; }},
    {"serverconfig", "port", 7000, [](KettrelSettings& s) -> int& { return s.server.port; }},
    {"serverconfig", "bLocal", 1, [](KettrelSettings& s) -> int& { return s.server.bLocal; }},
    {"serverconfig", "bXMLRPC", 0, [](KettrelSettings& s) -> int& { return s.server.bXMLRPC; }},
};
const TextSetting kTextSettings[] = {
    {"Font", "Face", "Arial", [](KettrelSettings& s) -> std::string& { return s.fontFace; }},
    {"serverconfig", "dns", "", [](KettrelSettings& s) -> std::string& { return s.server.dns; }},
};
constexpr const char* kRecentSection = "Recent File List";

// QSettings takes the slash as its group separator, so "Font" and "Height" become the value Height
// in group Font.
QString Key(const char* section, const char* value) {
  return QString::fromUtf8(section) + u'/' + QString::fromUtf8(value);
}

void WriteInts(QSettings& store, const KettrelSettings& settings, const char* section) {
  KettrelSettings copy = settings;
  // The string_view makes this a comparison of characters; comparing the two char pointers
  // directly would compare addresses.
  for (const IntSetting& e : kIntSettings)
    if (std::string_view(e.section) == section) store.setValue(Key(e.section, e.value), e.field(copy));
}

}  // namespace

std::vector<std::string> SettingKeys() {
  std::vector<std::string> keys;
  for (const TextSetting& e : kTextSettings) keys.push_back(std::string(e.section) + "/" + e.value);
  for (const IntSetting& e : kIntSettings) keys.push_back(std::string(e.section) + "/" + e.value);
  return keys;
}

KettrelSettings LoadSettings(const gui::SettingsLocation& location) {
  const auto store = location.Open(kSettingsStore);
  KettrelSettings s;
  for (const IntSetting& e : kIntSettings) {
    bool ok = false;
    const int v = store->value(Key(e.section, e.value)).toInt(&ok);
    // ok separates a stored 0 from an absent or non-numeric value: sysmem stored as 0 stays 0,
    // while "abc" gives its default, 1.
    e.field(s) = ok ? v : e.def;
  }
  for (const TextSetting& e : kTextSettings) {
    const QVariant v = store->value(Key(e.section, e.value));
    // Only an absent value takes the default. A font face stored as empty text stays empty and
    // does not become "Arial".
    e.field(s) = v.isValid() ? v.toString().toStdString() : std::string(e.def);
  }
  // Empty slots are skipped, not kept: with only File1 and File3 stored, the list has two entries,
  // and the next save writes them as File1 and File2.
  for (int i = 1; i <= kRecentFileCount; ++i) {
    const QString file = store->value(QString::fromUtf8(kRecentSection) + "/File" + QString::number(i)).toString();
    if (!file.isEmpty()) s.recentFiles.push_back(file.toStdString());
  }
  return s;
}

void SaveFontSettings(const KettrelSettings& settings, const gui::SettingsLocation& location) {
  const auto store = location.Open(kSettingsStore);
  // WriteInts covers the integer table only, so the one text value of this section is written
  // separately.
  store->setValue(Key("Font", "Face"), QString::fromStdString(settings.fontFace));
  WriteInts(*store, settings, "Font");
}

void SaveIndexerSettings(const KettrelSettings& settings, const gui::SettingsLocation& location) {
  WriteInts(*location.Open(kSettingsStore), settings, "Indexer");
}

void SaveRecentFiles(const KettrelSettings& settings, const gui::SettingsLocation& location) {
  const auto store = location.Open(kSettingsStore);
  // The loop runs over all slots, not over the list, so that keys left from a longer list go away:
  // with two recent files, File1 and File2 are written and File3 and File4 removed.
  for (int i = 1; i <= kRecentFileCount; ++i) {
    const QString key = QString::fromUtf8(kRecentSection) + "/File" + QString::number(i);
    if (static_cast<std::size_t>(i) <= settings.recentFiles.size())
      store->setValue(key, QString::fromStdString(settings.recentFiles[static_cast<std::size_t>(i - 1)]));
    else
      store->remove(key);
  }
}

void AddRecentFile(std::vector<std::string>& recent, const std::string& path) {
  // Erasing before inserting keeps entries unique: adding c to a, b, c, d gives c, a, b, d, while
  // adding e gives e, a, b, c. Paths are compared as exact strings, so two spellings of one file
  // are two entries. The path must not refer to an element of the list itself, since the removal
  // shifts the elements before it is inserted.
  recent.erase(std::remove(recent.begin(), recent.end(), path), recent.end());
  recent.insert(recent.begin(), path);
  if (recent.size() > static_cast<std::size_t>(kRecentFileCount)) recent.resize(kRecentFileCount);
}

std::string GetSysCorpusRoot(const gui::SettingsLocation& location) {
  return gui::GetGlobalSetting(gui::kSysCorpusRootSetting, "", location);
}

bool SetSysCorpusRoot(const std::string& path, std::string& error, const gui::SettingsLocation& location) {
  std::error_code ec;
  const fs::path absolute = fs::absolute(fs::path(path), ec);
  // An empty path is refused whatever absolute() reported, and gets its own message in place of
  // the system's.
  if (path.empty() || ec) {
    error = path.empty() ? "no folder given" : ec.message();
    return false;
  }
  // The folders are made before the setting is written, so a failure here leaves the previously
  // stored root in place.
  const platform::Status s = platform::makeDirectories(absolute);
  if (!s.isOk()) {
    error = s.message();
    return false;
  }
  gui::SetGlobalSetting(gui::kSysCorpusRootSetting, path, location);
  return true;
}

}  // namespace kettrel
