// setup_tool/model/folder_copy.cpp
#include "setup_tool/model/folder_copy.h"

#include <algorithm>
#include <system_error>
#include <vector>

#include "platform/system.h"

namespace kettrel {

namespace fs = std::filesystem;

fs::path CanonicalPath(const fs::path& p) {
  std::error_code ec;
  fs::path c = fs::weakly_canonical(p, ec);
  if (ec) c = fs::absolute(p, ec).lexically_normal();
  // "/a/b/" and "/a/b" are one folder.
  if (!c.has_filename() && c.has_parent_path() && c != c.root_path()) c = c.parent_path();
  return c;
}

bool PathLiesInside(const fs::path& inner, const fs::path& outer) {
  const fs::path a = CanonicalPath(inner), b = CanonicalPath(outer);
  auto ai = a.begin(), bi = b.begin();
  for (; bi != b.end(); ++ai, ++bi) {
    if (bi->empty()) continue;  // a trailing separator of outer
    if (ai == a.end() || *ai != *bi) return false;
  }
  return ai != a.end();
}

namespace {

// A folder beside target that did not exist, named after it.
bool MakeSibling(const fs::path& target, const std::string& tag, fs::path& made, std::error_code& ec) {
  const fs::path parent = target.parent_path();
  const std::string base = "." + target.filename().string() + "." + tag + "-" +
                           std::to_string(platform::processId()) + "-";
  for (int n = 0; n < 1000; ++n) {
    fs::path candidate = parent / (base + std::to_string(n));
    if (fs::create_directory(candidate, ec)) {
      made = std::move(candidate);
      return true;
    }
    if (ec) return false;
  }
  ec = std::make_error_code(std::errc::file_exists);
  return false;
}

// Copies the tree below from into to (which exists): each folder's
// entries in name order, so a stopped copy stopped at a predictable place.
bool CopyTree(const fs::path& from, const fs::path& to, const fs::path& relative,
              const std::function<bool(const fs::path&)>& before, FolderCopyResult& result) {
  std::error_code ec;
  std::vector<fs::directory_entry> entries;
  for (fs::directory_iterator it(from, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
    entries.push_back(*it);
  if (ec) {
    result.error = from.string() + ": " + ec.message();
    return false;
  }
  std::sort(entries.begin(), entries.end(),
            [](const fs::directory_entry& x, const fs::directory_entry& y) { return x.path() < y.path(); });
  for (const fs::directory_entry& e : entries) {
    const fs::path name = e.path().filename();
    const fs::file_status link = e.symlink_status(ec);
    if (ec) {
      result.error = e.path().string() + ": " + ec.message();
      return false;
    }
    if (fs::is_directory(link)) {
      const fs::path sub = to / name;
      fs::create_directory(sub, ec);
      if (ec) {
        result.error = sub.string() + ": " + ec.message();
        return false;
      }
      if (!CopyTree(e.path(), sub, relative / name, before, result)) return false;
      continue;
    }
    const fs::file_status target = e.status(ec);
    // A link to a folder would copy a tree from elsewhere, or loop.
    if (fs::is_symlink(link) && (ec || !fs::is_regular_file(target))) continue;
    if (!fs::is_regular_file(target)) continue;  // sockets, pipes, devices
    if (!before(relative / name)) {
      result.outcome = FolderCopyResult::Outcome::kStopped;
      return false;
    }
    fs::copy_file(e.path(), to / name, fs::copy_options::overwrite_existing, ec);
    if (ec) {
      result.error = e.path().string() + ": " + ec.message();
      return false;
    }
    ++result.files;
  }
  return true;
}

}  // namespace

FolderCopyResult ReplaceFolderContent(const fs::path& source, const fs::path& destination,
                                      const std::function<bool(const fs::path&)>& before) {
  FolderCopyResult result;
  const fs::path dest = CanonicalPath(destination);
  std::error_code ec;
  fs::path fresh;
  if (!MakeSibling(dest, "copy", fresh, ec)) {
    result.error = dest.parent_path().string() + ": " + ec.message();
    return result;
  }
  if (!CopyTree(CanonicalPath(source), fresh, fs::path(), before, result)) {
    fs::remove_all(fresh, ec);
    return result;
  }
  // The copy takes the old folder's permissions, then its place; the old
  // content is moved aside first and removed only when the swap is done.
  const fs::perms perms = fs::status(dest, ec).permissions();
  if (!ec) fs::permissions(fresh, perms, ec);
  fs::path old;
  if (!MakeSibling(dest, "old", old, ec)) {
    result.error = dest.parent_path().string() + ": " + ec.message();
    fs::remove_all(fresh, ec);
    return result;
  }
  fs::remove(old, ec);
  fs::rename(dest, old, ec);
  if (ec) {
    result.error = dest.string() + ": " + ec.message();
    fs::remove_all(fresh, ec);
    return result;
  }
  fs::rename(fresh, dest, ec);
  if (ec) {
    result.error = dest.string() + ": " + ec.message();
    std::error_code back;
    fs::rename(old, dest, back);
    fs::remove_all(fresh, back);
    return result;
  }
  fs::remove_all(old, ec);
  result.outcome = FolderCopyResult::Outcome::kCopied;
  return result;
}

}  // namespace kettrel
