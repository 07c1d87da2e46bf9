// bench/support.cpp
#include "bench/support.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/system.h"

extern char** environ;

namespace bench {

namespace {

// The guard: a shell in a session of its own (so that a signal to the
// benchmark's process group leaves it alone) that reads the directories
// to remove, one a line, until the benchmark's end of the socket closes,
// which happens however the benchmark ends, and then removes them. Its
// end is close-on-exec, so the programs a benchmark starts do not keep the
// guard waiting.
int g_guard = -1;
std::once_flag g_guardOnce;

void startGuard() {
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, ends[0], 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  static const char kScript[] =
      "trap '' HUP INT TERM PIPE; set --; while IFS= read -r p; do set -- \"$@\" \"$p\"; done; "
      "[ $# -eq 0 ] || rm -rf -- \"$@\"";
  char sh[] = "sh", c[] = "-c";
  char* argv[] = {sh, c, const_cast<char*>(kScript), nullptr};
  pid_t pid = 0;
  const int rc = ::posix_spawn(&pid, "/bin/sh", &actions, &attributes, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  ::close(ends[0]);
  if (rc != 0) {
    ::close(ends[1]);
    return;
  }
  g_guard = ends[1];
}

void tellGuard(const std::filesystem::path& dir) {
  if (g_guard < 0) return;
  const std::string line = dir.string() + "\n";
  (void)::send(g_guard, line.data(), line.size(), MSG_NOSIGNAL);
}

// The directories still to remove at exit().
std::vector<std::filesystem::path>& pending() {
  static std::vector<std::filesystem::path> dirs;
  return dirs;
}

void removePending() {
  std::error_code ec;
  for (const auto& dir : pending()) std::filesystem::remove_all(dir, ec);
  pending().clear();
}

}  // namespace

void answerHelp(int argc, char** argv, const char* usage) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "-h") == 0 || std::strcmp(argv[i], "--help") == 0) {
      std::fputs(usage, stdout);
      std::exit(0);
    }
}

void usageError(const char* usage, const std::string& why) {
  if (!why.empty()) std::fprintf(stderr, "%s\n", why.c_str());
  std::fputs(usage, stderr);
  std::exit(2);
}

Scratch::Scratch(const std::string& prefix) {
  // The guard first, so that the directory is named to it as soon as it
  // exists.
  std::call_once(g_guardOnce, startGuard);
  const platform::Status s = platform::makeTempDirectory(platform::systemTempDirectory(), prefix, path_);
  if (!s) {
    std::fprintf(stderr, "no scratch directory: %s\n", s.message().c_str());
    std::exit(2);
  }
  tellGuard(path_);
  // The list is made before the handler is registered, so it outlives it.
  std::vector<std::filesystem::path>& dirs = pending();
  static const bool atExit = std::atexit(removePending) == 0;
  (void)atExit;
  dirs.push_back(path_);
}

Scratch::~Scratch() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
  std::erase(pending(), path_);
}

void Verdict::wrong(const std::string& query, const std::string& what) {
  std::printf("WRONG %s: %s\n", query.c_str(), what.c_str());
  std::fflush(stdout);
  if (std::find(wrong_.begin(), wrong_.end(), query) == wrong_.end()) wrong_.push_back(query);
}

bool Verdict::expect(const std::string& query, const std::string& what, std::int64_t got, std::int64_t want) {
  if (got == want) return true;
  wrong(query, what + " " + std::to_string(got) + ", expected " + std::to_string(want));
  return false;
}

int Verdict::exitCode() const {
  if (wrong_.empty()) return 0;
  std::string names;
  for (const std::string& q : wrong_) names += (names.empty() ? "" : ", ") + q;
  std::fprintf(stderr, "%s: wrong answers to %s\n", program_.c_str(), names.c_str());
  return 1;
}

}  // namespace bench
