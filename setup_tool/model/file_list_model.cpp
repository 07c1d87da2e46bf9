// setup_tool/model/file_list_model.cpp
#include "setup_tool/model/file_list_model.h"

#include <algorithm>

#include <unicode/uchar.h>

#include "corpus_model/tarv_file_list.h"
#include "platform/format.h"
#include "platform/path.h"

namespace kettrel {

namespace {

// Folded code unit by code unit: a surrogate folds to itself, so letters
// beyond the first plane keep their code-point order.
bool LessIgnoringCase(std::u16string_view a, std::u16string_view b) {
  // Only the common length is compared by letter; if that part is equal the shorter name comes
  // first, so "ab" sorts before "abc".
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const UChar32 x = u_foldCase(a[i], U_FOLD_CASE_DEFAULT);
    const UChar32 y = u_foldCase(b[i], U_FOLD_CASE_DEFAULT);
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}

// Turns a selection into ascending, distinct rows that exist: with 3 entries, {2, 0, 2, 5, -1}
// becomes {0, 2}. The row operations below rely on all three properties.
std::vector<int> ValidRows(std::vector<int> rows, std::size_t count) {
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  std::erase_if(rows, [count](int r) { return r < 0 || static_cast<std::size_t>(r) >= count; });
  return rows;
}

}  // namespace

FileListModel::FileListModel(const corpus_model::FileListDialogValues& values, corpus_model::HostServices& host)
    : host_(host),
      textRoot_(platform::joinPath(values.textRoot, u"")),
      sourceRoot_(platform::joinPath(values.sourceRoot, u"")),
      headerPath_(values.headerPath),
      textList_(values.textList),
      sourceList_(values.sourceList),
      sourceMode_(values.sourceMode) {
  // Fill reads the mode and both lists, so it comes after the members are set.
  Fill();
}

std::u16string FileListModel::InitialMask(std::u16string_view presetExtension) {
  if (presetExtension.empty()) return u"*.xml";
  return u"*." + std::u16string(presetExtension);
}

const std::vector<std::u16string>& FileListModel::Masks() {
  static const std::vector<std::u16string> masks = {u"*.xml", u"*.sgm", u"*.tei", u"*.txt", u"*.*"};
  return masks;
}

// Refilling drops any edits made to the entries, even when the mode does not change, because they
// are not written back to the stored lists.
void FileListModel::SetSourceMode(bool on) {
  sourceMode_ = on;
  Fill();
}

void FileListModel::Fill() {
  entries_.clear();
  // Source files carry no switch of their own here: they are listed as enabled whatever their
  // stored flag says.
  for (const auto& [name, enabled] : sourceMode_ ? sourceList_ : textList_)
    entries_.push_back({name, sourceMode_ ? true : enabled});
}

std::u16string FileListModel::CountText() const {
  return platform::format(u"%d files", static_cast<int>(entries_.size()));
}

void FileListModel::Generate(std::u16string_view mask, bool subdirectories) {
  entries_.clear();
  for (std::u16string& name : corpus_model::FindTextFiles(Root(), mask, subdirectories, headerPath_, host_))
    entries_.push_back({std::move(name), true});
}

FileListModel::AddResult FileListModel::Add(std::u16string_view chosenPath) {
  const std::optional<std::u16string> name = platform::relativeBelow(chosenPath, Root());
  if (!name || name->empty()) return AddResult::kNotUnderRoot;
  // The listed name is normalized for the comparison only; the entry keeps its own spelling.
  for (const Entry& e : entries_)
    if (platform::normalizeSeparators(e.name) == *name) return AddResult::kAlreadyListed;
  entries_.push_back({*name, true});
  return AddResult::kAdded;
}

void FileListModel::Delete(const std::vector<int>& selected) {
  const std::vector<int> rows = ValidRows(selected, entries_.size());
  // Erasing from the back keeps the smaller row numbers valid.
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) entries_.erase(entries_.begin() + *it);
}

void FileListModel::Select(const std::vector<int>& selected) {
  const std::vector<int> rows = ValidRows(selected, entries_.size());
  std::vector<Entry> kept;
  // Each entry is moved out, so a repeated row would yield an emptied one; ValidRows has removed
  // repeats. An empty selection empties the list.
  for (int r : rows) kept.push_back(std::move(entries_[static_cast<std::size_t>(r)]));
  entries_ = std::move(kept);
}

std::vector<int> FileListModel::Up(const std::vector<int>& selected) {
  std::vector<int> rows = ValidRows(selected, entries_.size());
  // If the first selected row is already at the top, nothing moves, not even rows further down.
  if (rows.empty() || rows.front() == 0) return rows;
  // Ascending order keeps the selection together: rows {1, 2} of A B C give B A C, then B C A, and
  // {0, 1} is returned as the new selection.
  for (int& r : rows) {
    std::swap(entries_[static_cast<std::size_t>(r)], entries_[static_cast<std::size_t>(r - 1)]);
    --r;
  }
  return rows;
}

std::vector<int> FileListModel::Down(const std::vector<int>& selected) {
  std::vector<int> rows = ValidRows(selected, entries_.size());
  if (rows.empty() || static_cast<std::size_t>(rows.back()) + 1 == entries_.size()) return rows;
  // The mirror of Up, from the back: rows {0, 1} of A B C give A C B, then C A B, and {1, 2} is
  // returned.
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
    std::swap(entries_[static_cast<std::size_t>(*it)], entries_[static_cast<std::size_t>(*it + 1)]);
    ++*it;
  }
  return rows;
}

void FileListModel::Sort() {
  std::stable_sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
    if (LessIgnoringCase(a.name, b.name)) return true;
    if (LessIgnoringCase(b.name, a.name)) return false;
    // Names equal but for case get a fixed order, "A.xml" before "a.xml"; identical names keep
    // their order through the stable sort.
    return a.name < b.name;
  });
}

// Returns the current mode's entries in their present order, disabled ones included.
corpus_model::FileListDialogValues::Entries FileListModel::Result() const {
  corpus_model::FileListDialogValues::Entries out;
  for (const Entry& e : entries_) out.emplace_back(e.name, e.enabled);
  return out;
}

}  // namespace kettrel
