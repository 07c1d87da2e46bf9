// nuvra_daemon/tests/support/daemon_process.cpp
#include "nuvra_daemon/tests/support/daemon_process.h"

#include <fstream>
#include <thread>

#include "platform/file.h"

namespace nuvra_daemon::testing {

namespace fs = std::filesystem;

std::string fileText(const fs::path& path) {
  std::string text;
  if (!platform::readWholeFile(path, text)) text.clear();
  return text;
}

std::string programPath(const char* name) { return std::string(MF_BINARY_DIR) + "/bin/" + name; }

DaemonProcess::~DaemonProcess() {
  if (child_.running()) stop();
}

bool DaemonProcess::start(const std::vector<std::string>& arguments, const fs::path& logDir,
                          const std::vector<std::string>& prefix) {
  // Kept for console(), which reads both logs from here even after the daemon has ended.
  logDir_ = logDir;
  // The solution files go to the test's own directory, not /tmp.
  fs::create_directories(logDir / "tmp");
  // The command runs through env, so TMPDIR reaches the wrapper in prefix as well as the daemon,
  // while the environment of the test process stays as it is.
  std::vector<std::string> argv = {"env", "TMPDIR=" + (logDir / "tmp").string()};
  argv.insert(argv.end(), prefix.begin(), prefix.end());
  argv.push_back(programPath("nuvra_daemon"));
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  argv.insert(argv.end(), {"-l", "0", "-a", logDir.string()});
  platform::ProcessStreams streams;
  streams.output = logDir / "daemon.out";
  streams.error = logDir / "daemon.err";
  if (!child_.start(argv, logDir, streams).started) return false;
  // Opening a corpus under the sanitizers takes a few seconds at most.
  for (int i = 0; i < 12000; ++i) {
    const std::string out = fileText(streams.output);
    const std::size_t at = out.find("Listening on port ");
    // The log may be read while the daemon is still writing it. Without the check for the line's
    // end, "Listening on port 54" could be taken for port 54 when 54321 was on its way.
    if (at != std::string::npos && out.find('\n', at) != std::string::npos) {
      // 18 is the length of "Listening on port "; stoi stops at the first character after the
      // digits.
      port_ = std::stoi(out.substr(at + 18));
      return true;
    }
    platform::ProcessResult ended;
    if (child_.wait(std::chrono::milliseconds(0), ended)) return false;
    // 12000 rounds of 10 ms give the daemon about two minutes; one that ends earlier is noticed by
    // the zero wait above.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

int DaemonProcess::stop() {
  // With no child running there is no exit code to report, so a second stop() gives -1.
  if (!child_.running()) return -1;
  child_.terminate();
  platform::ProcessResult r;
  if (!child_.wait(std::chrono::seconds(60), r)) {
    child_.kill();
    child_.wait(std::chrono::milliseconds(-1), r);
    return -1;
  }
  return r.signal != 0 ? -1 : r.exitCode;
}

std::string DaemonProcess::console() const {
  return fileText(logDir_ / "daemon.out") + fileText(logDir_ / "daemon.err");
}

ProcessFigures processFigures(int pid) {
  ProcessFigures f;
  std::error_code ec;
  // With the error_code forms, a process that ends during the walk stops the count instead of
  // throwing. For a pid that does not exist the figures stay 0.
  for (auto it = fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec);
       !ec && it != fs::directory_iterator(); it.increment(ec))
    ++f.descriptors;
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string key;
  while (status >> key) {
    if (key == "Threads:") status >> f.threads;
    else if (key == "VmRSS:") status >> f.residentKiB;
    // Drops what is left of the line, such as " kB" after the VmRSS number, so that the next read
    // starts at a key.
    std::string rest;
    std::getline(status, rest);
  }
  return f;
}

}  // namespace nuvra_daemon::testing
