// platform/system.h
//
// What the programs ask of the operating system beyond files: their own
// directory, memory status, temporary directories, the working directory,
// a monotonic clock, and child processes started from an argument vector
// (never through a shell). Thread-safe.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/status.h"

namespace platform {

// Directory of the running executable (from /proc/self/exe); the current
// directory when that cannot be read.
std::filesystem::path programDirectory();
// Directory of the shared object or executable that holds this function's
// caller's code (dladdr on the given address).
std::filesystem::path moduleDirectory(const void* addressInModule);

std::filesystem::path currentDirectory();

struct MemoryStatus {
  std::uint64_t totalPhysical = 0;
  std::uint64_t availablePhysical = 0;
  int memoryLoadPercent = 0;  // 0..100, as the original platform reported it
};
MemoryStatus memoryStatus();
// The machine's physical memory alone (memoryStatus().totalPhysical),
// without reading /proc/meminfo: for sizing caches at every start.
std::uint64_t totalPhysicalMemory();

// Peak resident set size of this process, in bytes (0 when unknown).
std::uint64_t peakResidentBytes();

// The resident set of this process now, split into anonymous memory and
// pages of mapped files (which the system can drop and read again); zeros
// when unknown.
struct ResidentBytes {
  std::uint64_t anonymous = 0;
  std::uint64_t file = 0;
};
ResidentBytes residentBytes();

// $TMPDIR when set and a directory, else /tmp.
std::filesystem::path systemTempDirectory();
// Creates a fresh private directory (mode 0700) under parent.
Status makeTempDirectory(const std::filesystem::path& parent, const std::string& prefix,
                         std::filesystem::path& created);

// Seconds on a monotonic clock; only differences mean anything.
double steadySeconds();

// The id of this process.
int processId();

// The computer's own host name (at most 1000 bytes); empty when the system
// does not give one.
std::string hostName();

// Reads one line from standard input without showing it when the input is
// a terminal (echo off while reading); the prompt goes to standard error
// first. False at the end of input. The line end is not kept.
bool readSecretLine(const char* prompt, std::string& line);

struct ProcessResult {
  bool started = false;
  int exitCode = -1;   // valid when exited normally
  int signal = 0;      // non-zero when killed by a signal
  std::string error;   // why it could not be started
  int errorNumber = 0;  // the errno of that failure
};

// Where a child's standard streams go; an empty path leaves the stream as
// the parent's. The input must exist; the outputs are created or replaced.
struct ProcessStreams {
  std::filesystem::path input;
  std::filesystem::path output;
  std::filesystem::path error;
};

// Runs argv[0] (searched on PATH when it has no "/") with argv, waits
// without a time limit. workingDirectory empty means the current one. A
// stream file that cannot be opened means the process is not started.
ProcessResult runProcess(const std::vector<std::string>& argv,
                         const std::filesystem::path& workingDirectory = {},
                         const ProcessStreams& streams = {});

// A child process that runs while its parent goes on (servers started by
// tests and benchmarks). Move-only; one thread uses it at a time.
class ChildProcess {
 public:
  ChildProcess() = default;
  // A child still running is killed (SIGKILL) and reaped.
  ~ChildProcess();
  ChildProcess(ChildProcess&& other) noexcept : pid_(other.pid_) { other.pid_ = -1; }
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Starts it as runProcess does, without waiting. result.started and
  // result.error tell whether it could be started.
  ProcessResult start(const std::vector<std::string>& argv,
                      const std::filesystem::path& workingDirectory = {},
                      const ProcessStreams& streams = {});
  bool running() const { return pid_ > 0; }
  int pid() const { return pid_; }
  // Asks it to stop (SIGTERM), or ends it at once (SIGKILL).
  void terminate();
  void kill();
  // Waits for its end, at most timeout (negative: for ever). True when it
  // ended; result then holds its exit code or signal.
  bool wait(std::chrono::milliseconds timeout, ProcessResult& result);

 private:
  int pid_ = -1;
};

}  // namespace platform
