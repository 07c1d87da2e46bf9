// vostel/solutions.h
//
// The solutions of one conversation: the table of 40 solution names and
// their files of 32-byte hit records (vostel/records.h), and the copies
// that make one solution from another (SQTABLE, THIN). A solution name
// becomes a file name in the session's own directory ("<name>.tvq"; the
// file being written by an evaluation is "<name>.tvt"), so it must be 1 to
// 11 characters of A-Z, a-z, 0-9, ".", "_" and "-", and never "." or a name
// holding "..". Files are created exclusively with mode 0600; the
// directory is private to the server process.
//
// Failures to open a file are logged ("Can't open %s\n") and give zero
// counts; no command fails because the log cannot be written.
// Not thread-safe: one session owns its table.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vostel {

class ServerLog;
struct HitRecord;

// True for a name that may become a solution file name.
bool isValidSolutionName(std::string_view name);

// What a copy wrote; written is −1 when the source could not be read or
// the target not written (both logged).
struct CopyResult {
  std::int64_t written = 0;
  std::int64_t texts = 0;
};

enum class ThinMethod : int { kFirst = 0, kRandom = 1, kOnePerText = 2 };

class SolutionTable {
 public:
  static constexpr int kEntries = 40;
  static constexpr std::size_t kMaxName = 11;

  // directory: the session's own directory (it must exist).
  SolutionTable(std::filesystem::path directory, ServerLog& log);

  const std::filesystem::path& directory() const { return directory_; }
  // The file of a valid name: directory / "<name>.tvq".
  std::filesystem::path FilePath(std::string_view name) const;

  // True when an entry in use has the name, or a free entry was taken for
  // it (not permanent). False for a full table and for an invalid name.
  bool ReserveSolution(std::string_view name);
  // The path of the entry in use with that name.
  std::optional<std::filesystem::path> SolutionPath(std::string_view name) const;
  // The file an evaluation writes before it becomes the solution.
  static std::filesystem::path TempSolutionPath(const std::filesystem::path& solution);

  // Records of the named solution's file and, in texts, the changes of
  // thread from one record to the next (the first record counts). A name
  // not in the table or a file that cannot be read: logged, 0 and 0.
  std::int64_t CountSolution(std::string_view name, std::int64_t& texts) const;
  // Records in the file of that name (in the table or not); 0 when it
  // cannot be opened.
  std::int64_t SavedSolutionCount(std::string_view name) const;
  // OPEN: the name's file as a permanent solution. The number of records,
  // or 0 when the file is missing or empty or the table is full. A name
  // already in the table keeps its entry, which becomes permanent.
  std::int64_t OpenSavedSolution(std::string_view name);
  // QNAME: the next name hq%06d of counter whose file does not exist yet,
  // created empty; empty when no file can be created. Not entered in the
  // table.
  std::string NewQueryName(std::atomic<std::int64_t>& counter) const;
  // REMOVE: frees the entry of the name and deletes its file unless it is
  // permanent. False when no entry has the name.
  bool RemoveSolution(std::string_view name);
  // LOGOUT: deletes the file of every entry in use that is not permanent;
  // the entries stay.
  void ForgetSolutions();

  int EntriesInUse() const;

 private:
  struct Entry {
    bool inUse = false;
    bool permanent = false;
    std::string name;
    std::filesystem::path path;
  };
  Entry* find(std::string_view name);
  const Entry* find(std::string_view name) const;
  Entry* freeEntry();

  std::filesystem::path directory_;
  ServerLog& log_;
  std::array<Entry, kEntries> entries_;
};

// Calls visit with every record of a file of hit records, in order, until
// it returns false. False when the file cannot be opened or read.
bool ForEachHit(const std::filesystem::path& file, const std::function<bool(const HitRecord&)>& visit);

// The copies below make the target anew. A source that cannot be opened
// (or an empty path, one known to be missing) is logged and holds no
// hits: the target is left empty and the counts are 0. A target that
// cannot be written gives −1 hits.
// SQTABLE: copies the source's record of each hit number in order to the
// end of a new target file; numbers at or beyond the end copy nothing.
CopyResult SelectHits(const std::filesystem::path& source, const std::filesystem::path& target,
                      std::span<const std::int32_t> numbers, ServerLog& log);

// THIN: method 0 the first n records; 1 min(n, hits) distinct records
// chosen by the seeded generator, written in file order; 2 every record
// whose thread differs from the last one written. Any other method writes
// nothing (0 and 0).
CopyResult Thin(const std::filesystem::path& source, const std::filesystem::path& target,
                int method, std::int64_t n, std::int32_t seed, ServerLog& log);

// The hit numbers that the random method keeps of total hits (ascending):
// the legacy generator's draws (state = state * 214013 + 2531011 modulo
// 2^32, r = bits 16 to 30, hit = r * total / 32767 truncated, at most
// total − 1; repeats drawn again) while they can still give a new hit; the
// 15-bit draws reach at most 32,768 hits, and when more are wanted, those
// all are taken and the rest drawn from the others by a 64-bit generator
// of the same seed.
std::vector<std::int64_t> RandomHitNumbers(std::int64_t total, std::int64_t n, std::int32_t seed);

}  // namespace vostel
