// nuvra/app/recent_files.cpp
#include "nuvra/app/recent_files.h"

#include <QSettings>
#include <QString>
#include <algorithm>

#include "platform/format.h"

namespace nuvra_app {

// Keeps a list of paths in memory, the latest first and without duplicates, and copies it to and
// from one group of the profile store. ReadList replaces the paths in memory; Add and Remove
// change only memory, so a change lasts beyond the process only after WriteList. MenuText builds
// an item's text on Abbreviate.
RecentFileList::RecentFileList(std::string section, std::string entryFormat, int size, int displayLength,
                               shell::SettingsLocation location)
    : section_(std::move(section)),
      entryFormat_(std::move(entryFormat)),
      max_(size),
      displayLength_(displayLength),
      location_(std::move(location)) {}

void RecentFileList::ReadList() {
  paths_.clear();
  auto settings = location_.Open(shell::kProfileStore);
  settings->beginGroup(QString::fromStdString(section_));
  for (int i = 1; i <= max_; ++i) {
    const QString value = settings->value(QString::fromStdString(platform::format8(entryFormat_.c_str(), i))).toString();
    // A missing or empty entry is skipped and the later ones close up: with only File1 and File3
    // stored, they become indexes 0 and 1.
    if (!value.isEmpty()) paths_.push_back(value.toStdString());
  }
}

void RecentFileList::WriteList() const {
  auto settings = location_.Open(shell::kProfileStore);
  // Removing the whole group first drops entries of a formerly longer list, which would otherwise
  // come back on the next ReadList.
  settings->remove(QString::fromStdString(section_));
  settings->beginGroup(QString::fromStdString(section_));
  for (std::size_t i = 0; i < paths_.size(); ++i)
    settings->setValue(QString::fromStdString(platform::format8(entryFormat_.c_str(), static_cast<int>(i) + 1)),
                       QString::fromStdString(paths_[i]));
}

void RecentFileList::Add(const std::string& path) {
  auto it = std::find(paths_.begin(), paths_.end(), path);
  if (it != paths_.end()) paths_.erase(it);
  paths_.insert(paths_.begin(), path);
  if (static_cast<int>(paths_.size()) > max_) paths_.resize(static_cast<std::size_t>(max_));
}

void RecentFileList::Remove(int index) {
  if (index >= 0 && index < Size()) paths_.erase(paths_.begin() + index);
}

std::string RecentFileList::Abbreviate(const std::string& path, int length) {
  const QString p = QString::fromStdString(path);
  if (p.size() <= length) return path;
  const qsizetype slash = p.lastIndexOf(u'/');
  const QString name = slash < 0 ? p : p.mid(slash + 1);
  // A long file name is returned alone and may exceed length: at 30, a name of 26 characters or
  // more loses its folders.
  if (name.size() + 4 >= length || slash < 0) return name.toStdString();
  // The start of the path, "...", the file name.
  const qsizetype head = length - name.size() - 4;
  return (p.left(head) + QStringLiteral(".../") + name).toStdString();
}

std::string RecentFileList::MenuText(int index) const {
  QString shown = QString::fromStdString(Abbreviate((*this)[index], displayLength_));
  // Doubled after the cut, so the display length counts the path's own characters and no pair is
  // split.
  shown.replace(QStringLiteral("&"), QStringLiteral("&&"));  // a "&" of the path is no mnemonic
  return "&" + std::to_string(index + 1) + " " + shown.toStdString();
}

}  // namespace nuvra_app
