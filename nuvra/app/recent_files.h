// nuvra/app/recent_files.h
//
// A recent-file list of the application profile: the newest first, at
// most a fixed number of entries, stored in a section as "File1",
// "File2", ... ("Recent Corpus List" for corpora, "Recent File List" for
// query documents). Menu items show a path cut to a display length, its
// file name kept whole. Used on the user-interface thread only.
#pragma once

#include <string>
#include <vector>

#include "nuvra/shell/settings_location.h"

namespace nuvra_app {

class RecentFileList {
 public:
  RecentFileList(std::string section, std::string entryFormat, int size, int displayLength,
                 shell::SettingsLocation location = shell::SettingsLocation::Default());

  void ReadList();
  void WriteList() const;
  // path at the top; an equal entry moves there.
  void Add(const std::string& path);
  void Remove(int index);

  int Size() const { return static_cast<int>(paths_.size()); }
  const std::string& operator[](int index) const { return paths_.at(static_cast<std::size_t>(index)); }
  // The menu text of an entry: "&1 " and the path, cut to the display length.
  std::string MenuText(int index) const;
  // A path cut to length characters: the folders before the file name give
  // way to "...".
  static std::string Abbreviate(const std::string& path, int length);

 private:
  std::string section_;
  std::string entryFormat_;  // "File%d"
  int max_;
  int displayLength_;
  shell::SettingsLocation location_;
  std::vector<std::string> paths_;
};

}  // namespace nuvra_app
