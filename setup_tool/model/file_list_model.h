// setup_tool/model/file_list_model.h
//
// The entries of the file list dialog (dialog 130) while it is open: the
// texts of the file list, or its source files in source mode, as names
// relative to the text (or source) folder, each with its enabled flag. The
// dialog's buttons are operations here, so they work the same in the
// Tools / "File list..." dialog and in the new-corpus wizard, and are
// tested without a display. Nothing reaches the file list before the
// opener takes Result(). Not thread-safe: the user-interface thread owns it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "corpus_model/host_services.h"

namespace kettrel {

class FileListModel {
 public:
  struct Entry {
    std::u16string name;  // relative to Root(), "/" between folders
    bool enabled = true;  // false: a text that failed a test parse
    bool operator==(const Entry&) const = default;
  };
  enum class AddResult {
    kAdded,
    kNotUnderRoot,   // prompt 3 "File cannot be reached from text root"
    kAlreadyListed,  // prompt 4 "File already in file list"
  };

  // The values the opener gives (roots, header path, both lists, the
  // source mode); the entries of the list that the mode names. Generate
  // logs through host, which must outlive the model.
  FileListModel(const corpus_model::FileListDialogValues& values, corpus_model::HostServices& host);

  // The mask the dialog opens with: "*." and the preset extension, or
  // "*.xml" without one.
  static std::u16string InitialMask(std::u16string_view presetExtension);
  // The masks the mask box offers.
  static const std::vector<std::u16string>& Masks();

  bool SourceMode() const { return sourceMode_; }
  // Switches the mode and refills the entries from the list it names
  // (source files all enabled); edits made so far are dropped.
  void SetSourceMode(bool on);
  // The folder the entries are relative to, ending in "/".
  const std::u16string& Root() const { return sourceMode_ ? sourceRoot_ : textRoot_; }
  const std::vector<Entry>& Entries() const { return entries_; }
  // "%d files".
  std::u16string CountText() const;

  // Replaces the entries by every file under Root() that matches mask,
  // all enabled, in the file list's Generate order; subfolders only when
  // subdirectories is set. The corpus header is never listed.
  void Generate(std::u16string_view mask, bool subdirectories);
  // Adds a file chosen in the file dialog (an absolute path), enabled,
  // when it lies under Root() and is not listed yet (names compared
  // exactly, "\" read as "/").
  AddResult Add(std::u16string_view chosenPath);
  // Rows are indices into Entries(); a row out of range is ignored.
  // Removes the selected rows.
  void Delete(const std::vector<int>& selected);
  // Keeps only the selected rows (nothing selected empties the list).
  void Select(const std::vector<int>& selected);
  // Moves every selected row one place up (down), keeping their order,
  // unless the first (last) selected row is already at the top (bottom);
  // returns the rows that are selected afterwards.
  std::vector<int> Up(const std::vector<int>& selected);
  std::vector<int> Down(const std::vector<int>& selected);
  // Orders the entries by name without regard to letter case (ties by the
  // exact name), flags moving with their names.
  void Sort();

  // What OK hands back: (name, enabled) in order.
  corpus_model::FileListDialogValues::Entries Result() const;

 private:
  void Fill();

  corpus_model::HostServices& host_;
  std::u16string textRoot_;
  std::u16string sourceRoot_;
  std::u16string headerPath_;
  corpus_model::FileListDialogValues::Entries textList_;
  corpus_model::FileListDialogValues::Entries sourceList_;
  bool sourceMode_ = false;
  std::vector<Entry> entries_;
};

}  // namespace kettrel
