// nuvra_daemon/tests/support/daemon_process.h
//
// The real nuvra_daemon run as a child process on a port the system
// chooses, with its logs in a directory of the caller's, for end-to-end
// tests, the load suite and the benchmark.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/system.h"

namespace nuvra_daemon::testing {

// Programs of this build (nuvra_daemon, nuvra-indexer, ...).
std::string programPath(const char* name);

// A file's bytes; empty when it cannot be read.
std::string fileText(const std::filesystem::path& path);

class DaemonProcess {
 public:
  DaemonProcess() = default;
  // Stops it (SIGTERM, then SIGKILL after a while) if it still runs.
  ~DaemonProcess();

  // Starts nuvra_daemon with the arguments and "-l 0 -a logDir" and waits
  // until it listens. False (with console() telling why) when it ended or
  // did not listen within the time. prefix is put before the program on
  // the command line (a wrapper such as "prlimit ...", or empty).
  bool start(const std::vector<std::string>& arguments, const std::filesystem::path& logDir,
             const std::vector<std::string>& prefix = {});
  int port() const { return port_; }
  int pid() const { return child_.pid(); }
  // Sends SIGTERM and waits for the end; the exit code, or -1 when it
  // had to be killed or ended on a signal.
  int stop();
  // Standard output and error so far.
  std::string console() const;

 private:
  platform::ChildProcess child_;
  std::filesystem::path logDir_;
  int port_ = 0;
};

// What the kernel reports of a running process (from /proc).
struct ProcessFigures {
  int descriptors = 0;
  int threads = 0;
  long long residentKiB = 0;
};
ProcessFigures processFigures(int pid);

}  // namespace nuvra_daemon::testing
