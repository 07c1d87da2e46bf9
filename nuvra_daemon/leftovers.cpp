// nuvra_daemon/leftovers.cpp
#include "nuvra_daemon/leftovers.h"

#include <signal.h>

#include <cerrno>
#include <cctype>
#include <system_error>

#include "platform/file.h"

namespace nuvra_daemon {

namespace fs = std::filesystem;

// Cleans up after a daemon that was killed: removeLeftovers reads the process id from the pid
// file, asks the running callback about it, and deletes the folders in the temporary directory
// whose names carry that id. isInstanceFolder decides which names qualify, and isRunningDaemon
// tells a live daemon from a reused id. Failures are collected in the report and do not stop the
// pass.
bool isInstanceFolder(const std::string& name, const std::string& prefix, int pid) {
  const std::string head = prefix + std::to_string(pid) + "-";
  // The dash in head ends the id: for 412, "vostel-412-7" matches but "vostel-4123-7" does not,
  // nor does "vostel-412-" without a digit.
  if (name.size() <= head.size() || name.compare(0, head.size(), head) != 0) return false;
  for (std::size_t i = head.size(); i < name.size(); ++i)
    if (!std::isdigit(static_cast<unsigned char>(name[i]))) return false;
  return true;
}

bool isRunningDaemon(int pid) {
  if (pid <= 0) return false;
  // Signal 0 only tests for existence; EPERM means the process exists under another user.
  if (::kill(pid, 0) != 0 && errno != EPERM) return false;
  // The id may have gone to another program since.
  std::string comm;
  // When the name cannot be read the process counts as the daemon, so its files are kept.
  if (!platform::readWholeFile("/proc/" + std::to_string(pid) + "/comm", comm)) return true;
  while (!comm.empty() && (comm.back() == '\n' || comm.back() == '\r')) comm.pop_back();
  return comm == "nuvra_daemon";
}

LeftoverReport removeLeftovers(const fs::path& pidFile, const fs::path& tempDir,
                               const std::function<bool(int pid)>& running) {
  LeftoverReport report;
  std::string text;
  if (!platform::readWholeFile(pidFile, text)) return report;
  std::size_t i = 0;
  int pid = 0;
  // The bound keeps pid within nine digits and so within an int; a longer number leaves digits
  // over and is refused below.
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) && pid < 100000000)
    pid = pid * 10 + (text[i++] - '0');
  // Only a pid file as a daemon writes it: the number and a line end.
  if (pid <= 0 || (i < text.size() && text.substr(i) != "\n")) return report;
  // Set before the running test because the caller names this process in its warning too.
  report.deadPid = pid;
  if (running(pid)) {
    report.stillRunning = true;
    return report;
  }
  std::error_code ec;
  for (auto it = fs::directory_iterator(tempDir, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!isInstanceFolder(name, kRecordFolderPrefix, pid) && !isInstanceFolder(name, "vostel-", pid)) continue;
    std::error_code kind;
    // A link of that name is somebody else's: never followed.
    if (!it->is_directory(kind) || it->is_symlink(kind)) continue;
    // Counted before the removal, and added to the report only if the whole folder went.
    std::uintmax_t files = 0;
    std::error_code walk;
    for (auto f = fs::recursive_directory_iterator(it->path(), walk); !walk && f != fs::recursive_directory_iterator();
         f.increment(walk))
      if (!f->is_directory(kind)) ++files;
    std::error_code removed;
    fs::remove_all(it->path(), removed);
    if (removed) {
      report.failures.push_back(it->path().string() + ": " + removed.message());
      continue;
    }
    report.removed.push_back(it->path());
    report.files += files;
  }
  std::error_code gone;
  // The pid file goes last, so a pass cut short can be repeated at the next start.
  fs::remove(pidFile, gone);
  return report;
}

}  // namespace nuvra_daemon
