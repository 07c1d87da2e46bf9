// setup_tool/model/folder_copy.h
//
// Replacing a folder's content by a copy of another folder, so that no
// failure loses either: the copy goes into a fresh folder beside the
// destination, and only once it is complete does it take the
// destination's place (the old content is removed after that). A failed or
// stopped copy removes its fresh folder and leaves the source and the
// destination as they were. Linked folders are neither entered nor copied;
// a link to a file is copied as the file's content. Plain functions over
// std::filesystem; not thread-safe against others changing the same trees.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace kettrel {

// The canonical form of a path (links resolved as far as the path exists);
// the path made absolute when it cannot be resolved.
std::filesystem::path CanonicalPath(const std::filesystem::path& p);
// True when inner lies inside outer (compared component by component on
// canonical paths); a folder does not lie inside itself.
bool PathLiesInside(const std::filesystem::path& inner, const std::filesystem::path& outer);

struct FolderCopyResult {
  enum class Outcome { kCopied, kStopped, kFailed };
  Outcome outcome = Outcome::kFailed;
  int files = 0;      // files copied (all of them when kCopied)
  std::string error;  // kFailed: what failed, naming the path
};

// Copies every file and folder below source into a new folder beside
// destination, then puts it in destination's place. before is asked
// before each file with its path relative to source; false stops the copy.
// destination must exist and neither folder may lie inside the other.
FolderCopyResult ReplaceFolderContent(const std::filesystem::path& source,
                                      const std::filesystem::path& destination,
                                      const std::function<bool(const std::filesystem::path&)>& before);

}  // namespace kettrel
