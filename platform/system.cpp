// platform/system.cpp
#include "platform/system.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysinfo.h>
#include <sys/wait.h>
#include <signal.h>
#include <pthread.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <random>
#include <thread>

#include "platform/file.h"
#include "platform/password_input.h"

namespace platform {

// The link names the running executable itself, whatever the current directory or argv[0]. If it
// cannot be read, the current directory stands in.
std::filesystem::path programDirectory() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return currentDirectory();
  return exe.parent_path();
}

// dladdr finds the loaded object that holds the address, so a shared library can find its own
// directory rather than the program's. A null address, no match or an unresolvable path falls back
// to programDirectory.
std::filesystem::path moduleDirectory(const void* addressInModule) {
  Dl_info info{};
  if (addressInModule != nullptr && ::dladdr(addressInModule, &info) != 0 &&
      info.dli_fname != nullptr && info.dli_fname[0] != '\0') {
    std::error_code ec;
    auto p = std::filesystem::canonical(info.dli_fname, ec);
    if (!ec) return p.parent_path();
  }
  return programDirectory();
}

// Uses the error_code form, so a current directory that was removed gives "." and not an
// exception.
std::filesystem::path currentDirectory() {
  std::error_code ec;
  auto p = std::filesystem::current_path(ec);
  return ec ? std::filesystem::path(".") : p;
}

MemoryStatus memoryStatus() {
  MemoryStatus m;
  std::ifstream in("/proc/meminfo");
  std::string key;
  std::uint64_t value = 0;
  std::string unit;
  // Reads a name and a number, then getline drops the rest of the line, unit or not. The figures
  // are in KiB, hence the factor 1024. The loop ends at the first line that does not fit this
  // form.
  while (in >> key >> value) {
    std::getline(in, unit);
    if (key == "MemTotal:") m.totalPhysical = value * 1024;
    else if (key == "MemAvailable:") m.availablePhysical = value * 1024;
  }
  // Taken when /proc gave no total. Free memory here leaves out reclaimable cache, so the
  // available figure tends to be lower than the one from /proc.
  if (m.totalPhysical == 0) {
    struct sysinfo si{};
    if (::sysinfo(&si) == 0) {
      m.totalPhysical = static_cast<std::uint64_t>(si.totalram) * si.mem_unit;
      m.availablePhysical = static_cast<std::uint64_t>(si.freeram) * si.mem_unit;
    }
  }
  // The test avoids a division by zero. With 16 GiB in total and 4 GiB available the load is 100 -
  // 25 = 75.
  if (m.totalPhysical > 0)
    m.memoryLoadPercent =
        static_cast<int>(100 - (m.availablePhysical * 100) / m.totalPhysical);
  return m;
}

// Asks the system call first, which spares parsing /proc/meminfo; the slower way serves only if
// that fails.
std::uint64_t totalPhysicalMemory() {
  struct sysinfo si{};
  if (::sysinfo(&si) == 0 && si.totalram > 0) return static_cast<std::uint64_t>(si.totalram) * si.mem_unit;
  return memoryStatus().totalPhysical;
}

std::uint64_t peakResidentBytes() {
  struct rusage ru{};
  if (::getrusage(RUSAGE_SELF, &ru) != 0) return 0;
  // Linux gives ru_maxrss in KiB.
  return static_cast<std::uint64_t>(ru.ru_maxrss) * 1024;
}

ResidentBytes residentBytes() {
  ResidentBytes r;
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (f == nullptr) return r;
  char line[256];
  while (std::fgets(line, sizeof line, f) != nullptr) {
    unsigned long long kib = 0;
    // A line that does not begin with the name converts nothing, so the sscanf result picks out
    // the two wanted lines. A field the kernel does not list keeps its initial value.
    if (std::sscanf(line, "RssAnon: %llu kB", &kib) == 1) r.anonymous = kib * 1024;
    if (std::sscanf(line, "RssFile: %llu kB", &kib) == 1) r.file = kib * 1024;
  }
  std::fclose(f);
  return r;
}

std::filesystem::path systemTempDirectory() {
  const char* t = std::getenv("TMPDIR");
  if (t != nullptr && *t != '\0' && directoryExists(t)) return t;
  return "/tmp";
}

Status makeTempDirectory(const std::filesystem::path& parent, const std::string& prefix,
                         std::filesystem::path& created) {
  std::random_device rd;
  // mkdir both tests and creates in one step, so two processes cannot get the same directory.
  // EEXIST means the name is taken and a new random number is tried; other errors end the loop at
  // once. `created` is set only on success.
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto candidate = parent / (prefix + std::to_string(::getpid()) + "-" + std::to_string(rd()));
    if (::mkdir(candidate.c_str(), 0700) == 0) {
      created = candidate;
      return Status::ok();
    }
    if (errno != EEXIST) return errnoStatus(candidate, "mkdir", errno);
  }
  return Status::ioError(parent.string(), "cannot create a temporary directory");
}

double steadySeconds() {
  using namespace std::chrono;
  // The clock's starting point is arbitrary, so only differences between two results mean
  // something.
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

int processId() { return static_cast<int>(::getpid()); }

std::string hostName() {
  // The size passed leaves out the last byte, which stays zero, so even a name that was cut short
  // is terminated.
  char name[1001] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

bool readSecretLine(const char* prompt, std::string& line) {
  line.clear();
  const bool terminal = ::isatty(STDIN_FILENO) == 1;
  termios saved{};
  if (terminal && ::tcgetattr(STDIN_FILENO, &saved) == 0) {
    // The prompt goes to stderr, so it does not mix with output that is redirected from stdout.
    std::fputs(prompt, stderr);
    std::fflush(stderr);
    termios quiet = saved;
    // Only echo is switched off; line editing still works. The Enter key is not echoed either,
    // which is why a newline is printed after the read. The saved settings are put back whether or
    // not a line was read.
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    const bool got = static_cast<bool>(std::getline(std::cin, line));
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    std::fputs("\n", stderr);
    return got;
  }
  if (!static_cast<bool>(std::getline(std::cin, line))) return false;
  // Piped input may have CR LF line ends; without this the CR would become part of the secret.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

bool readPassword(const char* variable, const std::string& prompt, std::string& password) {
  // A variable that is set wins even when its value is empty; the prompt comes only when it is not
  // set at all.
  if (const char* value = std::getenv(variable); value != nullptr) {
    password = value;
    return true;
  }
  return readSecretLine(prompt.c_str(), password);
}

ProcessResult ChildProcess::start(const std::vector<std::string>& argv,
                                  const std::filesystem::path& workingDirectory,
                                  const ProcessStreams& streams) {
  ProcessResult r;
  // pid_ stays set until wait has collected the child, so a child that has ended but was not
  // waited for still counts as running here.
  if (pid_ > 0) {
    r.error = "a process is running already";
    return r;
  }
  if (argv.empty()) {
    r.error = "empty command";
    return r;
  }
  // The pointers refer to the strings in argv, which outlive the fork, and execvp needs the null
  // at the end. The array is built before the fork, so the child need not allocate memory.
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  // The stream files are opened here, so a failure is the parent's to
  // report; the child only moves them onto 0, 1 and 2.
  struct Fd {
    int fd = -1;
    ~Fd() {
      if (fd >= 0) ::close(fd);
    }
  } in, out, err;
  auto openStream = [&](Fd& f, const std::filesystem::path& path, int flags) {
    if (path.empty()) return true;
    // Relative paths are resolved here, in the parent's current directory, and not in
    // workingDirectory, which only the child enters later. An empty path leaves the child with the
    // parent's own stream.
    f.fd = ::open(path.c_str(), flags | O_CLOEXEC, 0644);
    if (f.fd >= 0) return true;
    r.errorNumber = errno;
    r.error = path.string() + ": " + std::strerror(errno);
    return false;
  };
  if (!openStream(in, streams.input, O_RDONLY) ||
      !openStream(out, streams.output, O_WRONLY | O_CREAT | O_TRUNC) ||
      !openStream(err, streams.error, O_WRONLY | O_CREAT | O_TRUNC))
    return r;

  // A pipe closed on exec tells the parent whether exec succeeded.
  int pipefd[2];
  if (::pipe2(pipefd, O_CLOEXEC) != 0) {
    r.errorNumber = errno;
    r.error = std::string("pipe: ") + std::strerror(errno);
    return r;
  }
  pid_t pid = ::fork();
  if (pid < 0) {
    r.errorNumber = errno;
    r.error = std::string("fork: ") + std::strerror(errno);
    ::close(pipefd[0]);
    ::close(pipefd[1]);
    return r;
  }
  // The child must not return into the caller's code: each failure writes its errno to the pipe
  // and leaves through _exit, which does not flush stdio buffers copied from the parent.
  if (pid == 0) {
    ::close(pipefd[0]);
    // A parent that blocks signals for a signal thread must not pass the
    // mask on: the child would not stop on SIGTERM.
    sigset_t none;
    sigemptyset(&none);
    ::pthread_sigmask(SIG_SETMASK, &none, nullptr);
    // dup2 clears close-on-exec on the copies, so only 0, 1 and 2 reach
    // the program.
    if ((in.fd >= 0 && ::dup2(in.fd, 0) < 0) || (out.fd >= 0 && ::dup2(out.fd, 1) < 0) ||
        (err.fd >= 0 && ::dup2(err.fd, 2) < 0)) {
      int e = errno;
      (void)!::write(pipefd[1], &e, sizeof e);
      ::_exit(127);
    }
    if (!workingDirectory.empty() && ::chdir(workingDirectory.c_str()) != 0) {
      int e = errno;
      (void)!::write(pipefd[1], &e, sizeof e);
      ::_exit(127);
    }
    ::execvp(args[0], args.data());
    int e = errno;
    (void)!::write(pipefd[1], &e, sizeof e);
    ::_exit(127);
  }
  ::close(pipefd[1]);
  // The parent's write end had to be closed first, or the read would never see the end of the
  // pipe. A successful exec gives 0 bytes, a failure in the child gives one int with its errno.
  int childErr = 0;
  ssize_t got;
  do {
    got = ::read(pipefd[0], &childErr, sizeof childErr);
  } while (got < 0 && errno == EINTR);
  ::close(pipefd[0]);
  // Set before the failure check, because wait needs it to collect a child whose exec failed.
  pid_ = pid;
  if (got == static_cast<ssize_t>(sizeof childErr)) {
    // Collected into a separate result, since wait sets started to true and r must go on saying
    // that the program did not start.
    ProcessResult ended;
    wait(std::chrono::milliseconds(-1), ended);
    r.errorNumber = childErr;
    r.error = argv[0] + ": " + std::strerror(childErr);
    return r;
  }
  r.started = true;
  return r;
}

// A child still owned is killed and collected, so none outlives its object or stays behind as a
// zombie. Call wait first if it is to finish its work.
ChildProcess::~ChildProcess() {
  if (pid_ > 0) {
    kill();
    ProcessResult r;
    wait(std::chrono::milliseconds(-1), r);
  }
}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    // The child held so far is ended first; overwriting pid_ would leave it running with no owner.
    if (pid_ > 0) {
      kill();
      ProcessResult r;
      wait(std::chrono::milliseconds(-1), r);
    }
    pid_ = other.pid_;
    other.pid_ = -1;
  }
  return *this;
}

void ChildProcess::terminate() {
  // The test matters: kill with pid -1 would signal every process this one may signal.
  if (pid_ > 0) ::kill(pid_, SIGTERM);
}

void ChildProcess::kill() {
  if (pid_ > 0) ::kill(pid_, SIGKILL);
}

// A negative timeout blocks in waitpid; otherwise the child is polled about every 5 ms, and a
// timeout of 0 looks once. False with no error text means that it still runs, or that there is no
// child.
bool ChildProcess::wait(std::chrono::milliseconds timeout, ProcessResult& result) {
  if (pid_ <= 0) return false;
  const auto until = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int status = 0;
    const pid_t done = ::waitpid(pid_, &status, timeout.count() < 0 ? 0 : WNOHANG);
    if (done == pid_) {
      // Once collected, the pid may go to another process, so it is forgotten at once and later
      // signals do nothing.
      pid_ = -1;
      result.started = true;
      // A child either exits or is killed by a signal, so one of the two fields is filled in.
      if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
      if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
      return true;
    }
    if (done < 0 && errno != EINTR) {
      result.error = std::string("waitpid: ") + std::strerror(errno);
      pid_ = -1;
      return false;
    }
    if (done == 0) {
      if (std::chrono::steady_clock::now() >= until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
}

ProcessResult runProcess(const std::vector<std::string>& argv,
                         const std::filesystem::path& workingDirectory,
                         const ProcessStreams& streams) {
  // If anything throws before the wait ends, the destructor kills and collects the child.
  ChildProcess child;
  ProcessResult r = child.start(argv, workingDirectory, streams);
  if (!r.started) return r;
  child.wait(std::chrono::milliseconds(-1), r);
  return r;
}

}  // namespace platform
