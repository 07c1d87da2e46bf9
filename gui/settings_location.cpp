// gui/settings_location.cpp
#include "gui/settings_location.h"

#include <mutex>

#include <QSettings>
#include <QStandardPaths>
#include <QString>
#include <QVariant>

#include "platform/path.h"

namespace gui {

namespace {

// Function-local statics are made on first use, so Default and SetDefault work even when called
// during the initialisation of other static objects.
std::mutex& DefaultMutex() {
  static std::mutex m;
  return m;
}

SettingsLocation& DefaultLocation() {
  static SettingsLocation location = SettingsLocation::User();
  return location;
}

}  // namespace

SettingsLocation SettingsLocation::User() { return SettingsLocation(); }

SettingsLocation SettingsLocation::InDirectory(std::filesystem::path dir) {
  SettingsLocation l;
  l.dir_ = std::move(dir);
  return l;
}

// Hands out a copy taken under the lock, so a later SetDefault changes neither that copy nor a
// store already opened from it.
SettingsLocation SettingsLocation::Default() {
  std::lock_guard<std::mutex> lock(DefaultMutex());
  return DefaultLocation();
}

void SettingsLocation::SetDefault(SettingsLocation location) {
  std::lock_guard<std::mutex> lock(DefaultMutex());
  DefaultLocation() = std::move(location);
}

std::unique_ptr<QSettings> SettingsLocation::Open(const std::string& application) const {
  // An empty directory is the mark of the native store, so InDirectory with an empty path behaves
  // as User().
  if (dir_.empty())
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Marrowfen"),
                                       QString::fromStdString(application));
  // The suffix joins the name before the path is built: "global" under /tmp/s gives
  // /tmp/s/global.ini.
  const std::filesystem::path file = dir_ / (application + ".ini");
  return std::make_unique<QSettings>(QString::fromStdString(file.string()), QSettings::IniFormat);
}

std::string DefaultSysCorpusRoot() {
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  return documents.toStdString() + "/My corpora/";
}

std::string GetGlobalSetting(const std::string& name, const std::string& def, const SettingsLocation& location) {
  // The slash separates group from value, so "syscorpusroot" is looked up as
  // "syscorpusroot/Default".
  const QVariant v =
      location.Open(kGlobalStore)->value(QString::fromStdString(platform::safeFileComponent(name) + "/Default"));
  // Only an absent value gives def; a stored empty string is valid and comes back empty.
  if (!v.isValid()) return def;
  std::string text = v.toString().toStdString();
  // Text ends at the first zero character, as a C string would: "ab", a zero and "cd" read as
  // "ab".
  const std::size_t nul = text.find('\0');
  if (nul != std::string::npos) text.resize(nul);
  return text;
}

// Builds the key exactly as GetGlobalSetting does, or the value would not be found again. The
// temporary QSettings is destroyed at the end of the statement, which writes out the pending
// change.
void SetGlobalSetting(const std::string& name, const std::string& value, const SettingsLocation& location) {
  location.Open(kGlobalStore)
      ->setValue(QString::fromStdString(platform::safeFileComponent(name) + "/Default"), QString::fromStdString(value));
}

}  // namespace gui
