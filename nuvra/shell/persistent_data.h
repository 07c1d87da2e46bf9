// nuvra/shell/persistent_data.h
//
// CPersistentData: the state of the client's dialogs, tool bars and views
// kept from one run to the next, in named sections of the store "TARV"
// (see settings_location.h). A section is shared by every corpus (group
// "persist/<section>") or kept for the open corpus alone (group
// "persist/<corpus>/<section>"), so that the display choices of one corpus
// do not leak into another. The corpus group is the open corpus's name
// reduced to one safe path component (SafeCorpusComponent), the rule the
// corpus session uses for the corpus's shadow directory too.
//
// Value kinds and what is stored:
//   int        the 32-bit integer
//   string     the UTF-8 text (the client's narrow text)
//   int array  the elements, 4 bytes each, little-endian, no count (the
//              count is the size divided by 4)
//   wide list  UTF-16LE strings, each ended by one NUL unit, the block
//              ended by a second NUL unit: the empty list is 4 bytes
// Every read has a default; an absent value (the first run, and every value
// after DeleteAll) is normal and reads as the default. No operation reports
// a failure: a store that cannot be read gives defaults, one that cannot be
// written keeps nothing.
//
// The object keeps no state of its own: each operation opens the store,
// does one read or write and closes it. Used on the user-interface thread.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "nuvra/shell/settings_location.h"

namespace shell {

// name reduced to one path component that is safe as a folder name and as
// a settings group (platform::safeFileComponent).
std::string SafeCorpusComponent(const std::string& name);

class CPersistentData {
 public:
  // The name of the corpus open in the application, asked at every
  // per-corpus operation. Without a source (or when it answers the empty
  // text) per-corpus operations use the group of the corpus named "_".
  using CorpusNameSource = std::function<std::string()>;

  explicit CPersistentData(SettingsLocation location = SettingsLocation::Default(),
                           CorpusNameSource corpusName = {});
  virtual ~CPersistentData();

  void SetCorpusNameSource(CorpusNameSource source) { corpusName_ = std::move(source); }

  // *out := the stored value, or def when it is absent or does not fit.
  void GetInt(const std::string& section, const std::string& value, int* out, int def, bool perCorpus) const;
  void GetString(const std::string& section, const std::string& value, std::string* out, const std::string& def,
                 bool perCorpus) const;
  // The stored elements (a stored size that is no multiple of 4 loses its
  // last bytes), or a copy of the defaults.
  std::vector<int> GetIntArray(const std::string& section, const std::string& value, const std::vector<int>& defaults,
                               bool perCorpus) const;
  // The stored block, or the defaults. The block returned always ends in
  // two NUL units, also when the stored one was cut short.
  std::u16string GetWideList(const std::string& section, const std::string& value,
                             const std::u16string& defaultBlock, bool perCorpus) const;

  void SetInt(const std::string& section, const std::string& value, int v, bool perCorpus) const;
  void SetString(const std::string& section, const std::string& value, const std::string& v, bool perCorpus) const;
  void SetIntArray(const std::string& section, const std::string& value, const std::vector<int>& values,
                   bool perCorpus) const;
  // Stores the block up to and including its two closing NUL units; a block
  // without them is stored as if it had them.
  void SetWideList(const std::string& section, const std::string& value, const std::u16string& block,
                   bool perCorpus) const;

  // Removes every shared and per-corpus section.
  void DeleteAll() const;

  // The settings key of a value (for tests and for the set-up tool's view).
  std::string Key(const std::string& section, const std::string& value, bool perCorpus) const;

  // Wide lists as vectors of strings and back: an entry that is empty or
  // holds a NUL unit cannot be stored and is left out.
  static std::u16string MakeWideList(const std::vector<std::u16string>& entries);
  static std::vector<std::u16string> SplitWideList(const std::u16string& block);

 private:
  SettingsLocation location_;
  CorpusNameSource corpusName_;
};

// The values shared with the corpus set-up tool (gui/settings_location.h).
using gui::GetGlobalSetting;
using gui::SetGlobalSetting;

}  // namespace shell
