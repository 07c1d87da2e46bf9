// bench/support.h
//
// What every benchmark shares: its usage, answered on -h and --help; a
// scratch directory that goes however the benchmark ends; and the verdict
// on its answers, so that a benchmark whose answers are wrong exits
// non-zero naming the query instead of timing them.
// Single-threaded use: main's thread makes scratch directories and passes
// the verdict.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace bench {

// Prints the usage to standard output and exits 0 when an argument is -h
// or --help.
void answerHelp(int argc, char** argv, const char* usage);
// Prints why (when given) and the usage to standard error and exits 2.
[[noreturn]] void usageError(const char* usage, const std::string& why = {});

// A fresh directory under the system's temporary directory (TMPDIR),
// removed with everything in it however the benchmark ends: by the
// destructor, at exit(), or, after a crash, a signal or a kill, by a guard
// process that outlives the benchmark and waits for its end (started with
// the first scratch directory). Exits 2 with a message when the directory
// cannot be made.
class Scratch {
 public:
  explicit Scratch(const std::string& prefix);
  ~Scratch();
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }
  std::string string() const { return path_.string(); }

 private:
  std::filesystem::path path_;
};

// The verdict on a benchmark's answers. Each wrong answer is printed at
// once (standard output, beside the figures); exitCode names them all
// again on standard error.
class Verdict {
 public:
  explicit Verdict(std::string program) : program_(std::move(program)) {}
  // The answer to query was wrong.
  void wrong(const std::string& query, const std::string& what);
  // Wrong unless got == want; true when right.
  bool expect(const std::string& query, const std::string& what, std::int64_t got, std::int64_t want);
  bool ok() const { return wrong_.empty(); }
  // 0 when every answer was right, else 1.
  int exitCode() const;

 private:
  std::string program_;
  std::vector<std::string> wrong_;  // the queries, each once
};

}  // namespace bench
