// nuvra_daemon/leftovers.h
//
// What a daemon that was killed leaves behind, and its removal when the
// next one starts with the same log directory. The pid file names the
// instance that wrote it; while it ran, its files lay in folders of its
// own in the temporary directory, named by its process id: the object-API
// record files in nuvra_daemon-<pid>-<n>/, the legacy library's solution
// files in vostel-<pid>-<n>/. When that process is gone (or the id now
// belongs to another program), those folders and the pid file are
// removed; nothing else is touched, and nothing at all while a daemon of
// that id still runs.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace nuvra_daemon {

// The prefix of the object-API adapter's own folder in the temporary
// directory ("nuvra_daemon-<pid>-<n>").
inline constexpr const char* kRecordFolderPrefix = "nuvra_daemon-";

struct LeftoverReport {
  int deadPid = 0;            // the pid file's process, 0 when none was read
  bool stillRunning = false;  // a daemon of that id runs: nothing was removed
  std::vector<std::filesystem::path> removed;  // the folders removed
  std::uintmax_t files = 0;                    // files in them
  std::vector<std::string> failures;           // what could not be removed, and why
};

// Whether process pid is a running nuvra_daemon.
bool isRunningDaemon(int pid);

// Removes what the pid file's instance left in tempDir (see above).
// running says whether a process id is a running daemon.
LeftoverReport removeLeftovers(const std::filesystem::path& pidFile, const std::filesystem::path& tempDir,
                               const std::function<bool(int pid)>& running = isRunningDaemon);

// Whether a folder name is one of an instance's own: prefix, the pid, "-",
// then digits only.
bool isInstanceFolder(const std::string& name, const std::string& prefix, int pid);

}  // namespace nuvra_daemon
