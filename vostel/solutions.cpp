// vostel/solutions.cpp
#include "vostel/solutions.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "platform/file.h"
#include "platform/format.h"
#include "vostel/records.h"
#include "vostel/server_log.h"

namespace vostel {

namespace {

// Records are read and written this many at a time.
constexpr std::size_t kChunkRecords = 4096;

bool validChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '_' || c == '-';
}

// The source of a copy, read in chunks of records.
class HitReader {
 public:
  bool open(const std::filesystem::path& path) {
    if (!file_.open(path)) return false;
    // The division drops an incomplete record at the end of the file, so count() covers whole
    // records and reads below it stay inside the file.
    count_ = static_cast<std::int64_t>(file_.size() / kHitRecordSize);
    return true;
  }
  std::int64_t count() const { return count_; }
  // Record i (0 <= i < count()).
  bool read(std::int64_t i, unsigned char* out) const {
    return static_cast<bool>(file_.readAt(static_cast<std::uint64_t>(i) * kHitRecordSize, out,
                                          kHitRecordSize));
  }
  // Calls visit(index, bytes) for every record in order; false on a read
  // error.
  template <typename Visit>
  bool each(Visit visit) const {
    std::vector<unsigned char> buffer(kChunkRecords * kHitRecordSize);
    for (std::int64_t i = 0; i < count_; i += static_cast<std::int64_t>(kChunkRecords)) {
      // The last chunk may be short: 5,000 records are read as 4,096 and then 904.
      const std::size_t n = static_cast<std::size_t>(
          std::min<std::int64_t>(static_cast<std::int64_t>(kChunkRecords), count_ - i));
      if (!file_.readAt(static_cast<std::uint64_t>(i) * kHitRecordSize, buffer.data(),
                        n * kHitRecordSize))
        return false;
      // A visitor that returns false ends the walk, yet the result is still true, since false is
      // kept for read errors. A visitor that stops because of its own failure must record that
      // itself, as Thin does.
      for (std::size_t k = 0; k < n; ++k)
        if (!visit(i + static_cast<std::int64_t>(k), buffer.data() + k * kHitRecordSize)) return true;
    }
    return true;
  }

 private:
  platform::InputFile file_;
  std::int64_t count_ = 0;
};

// The target of a copy: always a new file, mode 0600. The thread of the
// last record written counts the texts.
class HitWriter {
 public:
  bool create(const std::filesystem::path& path) {
    (void)platform::removeFile(path);
    return static_cast<bool>(file_.open(path, platform::OutputFile::Mode::kExclusive));
  }
  bool write(const unsigned char* record) {
    const std::int32_t thread = decodeHitRecord(record).thread;
    // A text is counted whenever the thread changes, so threads 5, 5, 7, 5 count as three texts.
    // The test of written_ is needed because lastThread_ starts at 0: a first record of thread 0
    // would otherwise go uncounted. The counters rise before the write is known to succeed, but
    // finish discards them after a failure.
    if (written_ == 0 || thread != lastThread_) ++texts_;
    lastThread_ = thread;
    ++written_;
    return static_cast<bool>(file_.write(record, kHitRecordSize));
  }
  bool close() { return static_cast<bool>(file_.close()); }
  CopyResult result() const { return {written_, texts_}; }
  std::int32_t lastThread() const { return lastThread_; }
  std::int64_t written() const { return written_; }

 private:
  platform::OutputFile file_;
  std::int64_t written_ = 0;
  std::int64_t texts_ = 0;
  std::int32_t lastThread_ = 0;
};

void logCannotOpen(ServerLog& log, const std::filesystem::path& path) {
  log.log("Can't open %s\n", path.string());
}

// Opens both ends of a copy, logging either end that fails (an empty
// source path: a source known to be missing, logged already). A source
// that cannot be opened holds no hits: the target is made empty and the
// copy has nothing to write.
enum class CopyEnds { kOpen, kNoSource, kNoTarget };
CopyEnds openCopy(const std::filesystem::path& source, const std::filesystem::path& target,
                  HitReader& in, HitWriter& out, ServerLog& log) {
  const bool read = !source.empty() && in.open(source);
  if (!read && !source.empty()) logCannotOpen(log, source);
  if (!out.create(target)) {
    logCannotOpen(log, target);
    return CopyEnds::kNoTarget;
  }
  // With no source, the target just created is closed at once and stays empty. The callers turn
  // kNoSource into a count of 0 and kNoTarget into -1.
  if (!read) return out.close() ? CopyEnds::kNoSource : CopyEnds::kNoTarget;
  return CopyEnds::kOpen;
}

CopyResult finish(HitWriter& out, bool sound, const std::filesystem::path& target, ServerLog& log) {
  // close is called first, so the file is closed even when the copy has already failed, and an
  // error that shows up at closing also turns the result into -1.
  if (!out.close() || !sound) {
    log.log("Can't write %s\n", target.string());
    return {-1, 0};
  }
  return out.result();
}

// The legacy generator.
class LegacyRandom {
 public:
  explicit LegacyRandom(std::int32_t seed) : state_(static_cast<std::uint32_t>(seed)) {}
  std::int32_t next() {
    // The unsigned state wraps modulo 2^32, and bits 16 to 30 form the draw, 0 to 32767. Seed 1
    // gives the state 2745024 and the draw 41. Changing the arithmetic changes which hits a given
    // seed selects.
    state_ = state_ * 214013u + 2531011u;
    return static_cast<std::int32_t>((state_ >> 16) & 0x7FFF);
  }

 private:
  std::uint32_t state_;
};

std::int64_t hitOfDraw(std::int32_t r, std::int64_t total) {
  // Scales a draw to a hit number; total must be at least 1. With total 10, draw 20000 gives 6.1
  // and so hit 6, while draw 32767 gives exactly 10, which min brings back to the last hit, 9.
  const double v = static_cast<double>(r) * static_cast<double>(total) / 32767.0;
  return std::min(static_cast<std::int64_t>(v), total - 1);
}

}  // namespace

bool isValidSolutionName(std::string_view name) {
  if (name.empty() || name.size() > SolutionTable::kMaxName) return false;
  // The name becomes part of a file name, so it must not lead out of the directory: validChar
  // refuses slashes, and two dots in a row are refused anywhere, so "a.b" passes and "a..b" does
  // not.
  if (name == "." || name.find("..") != std::string_view::npos) return false;
  return std::all_of(name.begin(), name.end(), validChar);
}

SolutionTable::SolutionTable(std::filesystem::path directory, ServerLog& log)
    : directory_(std::move(directory)), log_(log) {}

std::filesystem::path SolutionTable::FilePath(std::string_view name) const {
  // The name is not checked here; one that comes from a request must pass isValidSolutionName
  // before the path is used to open a file.
  return directory_ / (std::string(name) + ".tvq");
}

SolutionTable::Entry* SolutionTable::find(std::string_view name) {
  for (Entry& e : entries_)
    if (e.inUse && e.name == name) return &e;
  return nullptr;
}

const SolutionTable::Entry* SolutionTable::find(std::string_view name) const {
  for (const Entry& e : entries_)
    if (e.inUse && e.name == name) return &e;
  return nullptr;
}

SolutionTable::Entry* SolutionTable::freeEntry() {
  for (Entry& e : entries_)
    if (!e.inUse) return &e;
  return nullptr;
}

bool SolutionTable::ReserveSolution(std::string_view name) {
  if (!isValidSolutionName(name)) return false;
  // Reserving a name twice succeeds and leaves its entry as it was, including the permanent flag.
  // False means an invalid name or a full table; no file is touched in either case.
  if (find(name) != nullptr) return true;
  Entry* e = freeEntry();
  if (e == nullptr) return false;
  *e = {true, false, std::string(name), FilePath(name)};
  return true;
}

std::optional<std::filesystem::path> SolutionTable::SolutionPath(std::string_view name) const {
  const Entry* e = find(name);
  if (e == nullptr) return std::nullopt;
  return e->path;
}

std::filesystem::path SolutionTable::TempSolutionPath(const std::filesystem::path& solution) {
  std::string s = solution.string();
  // Turns "x.tvq" into "x.tvt" in the same directory. It cannot clash with another solution's
  // file, because FilePath ends every name in ".tvq".
  if (!s.empty()) s.back() = 't';
  return s;
}

std::int64_t SolutionTable::CountSolution(std::string_view name, std::int64_t& texts) const {
  texts = 0;
  const Entry* e = find(name);
  const std::filesystem::path path = e != nullptr ? e->path : FilePath(name);
  HitReader in;
  // A name that is not in the table is treated like a file that cannot be opened, even if its file
  // exists: the path is logged and the count is 0.
  if (e == nullptr || !in.open(path)) {
    logCannotOpen(log_, path);
    return 0;
  }
  std::int32_t last = 0;
  const bool sound = in.each([&](std::int64_t i, const unsigned char* r) {
    const std::int32_t thread = decodeHitRecord(r).thread;
    if (i == 0 || thread != last) ++texts;
    last = thread;
    return true;
  });
  if (!sound) {
    logCannotOpen(log_, path);
    // Texts counted before the read error are dropped, so the caller does not get a partial number
    // beside a count of 0.
    texts = 0;
    return 0;
  }
  return in.count();
}

std::int64_t SolutionTable::SavedSolutionCount(std::string_view name) const {
  if (!isValidSolutionName(name)) return 0;
  std::uint64_t size = 0;
  // Looks at the disk and not at the table, so it also finds files that have no entry. Missing,
  // empty and invalidly named solutions all give 0.
  if (!platform::fileSize(FilePath(name), size)) return 0;
  return static_cast<std::int64_t>(size / kHitRecordSize);
}

std::int64_t SolutionTable::OpenSavedSolution(std::string_view name) {
  const std::int64_t n = SavedSolutionCount(name);
  if (n == 0) return 0;
  // An entry already held under this name is reused and becomes permanent, so RemoveSolution and
  // ForgetSolutions will leave its file in place. A full table gives 0, the same result as no
  // hits.
  Entry* e = find(name);
  if (e == nullptr) e = freeEntry();
  if (e == nullptr) return 0;
  *e = {true, true, std::string(name), FilePath(name)};
  return n;
}

std::string SolutionTable::NewQueryName(std::atomic<std::int64_t>& counter) const {
  // Names of files that exist are skipped; a name that cannot be created
  // for any other reason ends the search.
  for (int attempt = 0; attempt < 100000; ++attempt) {
    // fetch_add gives every caller its own number, even when sessions on several threads share the
    // counter. Six digits are the minimum width: 7 gives "hq000007". The empty file created below
    // claims the name; no table entry is made.
    const std::string name = platform::format8("hq%06d", counter.fetch_add(1));
    platform::OutputFile out;
    platform::Status s = out.open(FilePath(name), platform::OutputFile::Mode::kExclusive);
    if (s && out.close()) return name;
    if (platform::fileExists(FilePath(name))) continue;
    return {};
  }
  return {};
}

bool SolutionTable::RemoveSolution(std::string_view name) {
  Entry* e = find(name);
  if (e == nullptr) return false;
  // A permanent solution loses its entry but keeps its file. The result tells whether the name was
  // in the table, not whether the file could be deleted.
  if (!e->permanent) (void)platform::removeFile(e->path);
  *e = Entry{};
  return true;
}

void SolutionTable::ForgetSolutions() {
  for (const Entry& e : entries_)
    if (e.inUse && !e.permanent) (void)platform::removeFile(e.path);
}

int SolutionTable::EntriesInUse() const {
  return static_cast<int>(std::count_if(entries_.begin(), entries_.end(),
                                        [](const Entry& e) { return e.inUse; }));
}

CopyResult SelectHits(const std::filesystem::path& source, const std::filesystem::path& target,
                      std::span<const std::int32_t> numbers, ServerLog& log) {
  HitReader in;
  HitWriter out;
  const CopyEnds ends = openCopy(source, target, in, out, log);
  if (ends != CopyEnds::kOpen) return {ends == CopyEnds::kNoSource ? 0 : -1, 0};
  unsigned char record[kHitRecordSize];
  bool sound = true;
  for (std::int32_t n : numbers) {
    // Numbers count from 0, and those outside the file are skipped without an error. The others
    // are copied in the order given, repeats included: 3, 3, 1 writes three records.
    if (n < 0 || n >= in.count()) continue;
    if (!in.read(n, record) || !out.write(record)) {
      sound = false;
      break;
    }
  }
  return finish(out, sound, target, log);
}

std::vector<std::int64_t> RandomHitNumbers(std::int64_t total, std::int64_t n, std::int32_t seed) {
  std::vector<std::int64_t> out;
  if (total <= 0 || n <= 0) return out;
  // Asking for at least as many hits as there are returns them all, whatever the seed. Past this
  // point n < total, which the code below relies on.
  if (n >= total) {
    out.resize(static_cast<std::size_t>(total));
    for (std::int64_t i = 0; i < total; ++i) out[static_cast<std::size_t>(i)] = i;
    return out;
  }
  std::vector<bool> chosen(static_cast<std::size_t>(total), false);
  // The hits that some draw gives.
  std::int64_t reachable = 0;
  {
    std::int64_t last = -1;
    for (std::int32_t r = 0; r <= 32767; ++r) {
      const std::int64_t h = hitOfDraw(r, total);
      if (h != last) ++reachable;  // hitOfDraw never decreases with r
      last = h;
    }
  }
  std::int64_t taken = 0;
  // The loop below skips repeated draws, so it could not end if n were above the number of hits
  // that draws can give. With total 100,000 the 32,768 draws reach 32,768 hits; n = 40,000
  // therefore takes the other branch, which adds 7,232 from the rest.
  if (n <= reachable) {
    LegacyRandom random(seed);
    while (taken < n) {
      const std::int64_t h = hitOfDraw(random.next(), total);
      if (chosen[static_cast<std::size_t>(h)]) continue;
      chosen[static_cast<std::size_t>(h)] = true;
      ++taken;
    }
  } else {
    // Every hit that a draw can give would be taken before the legacy loop
    // stopped making progress; the rest come from the hits no draw gives.
    for (std::int32_t r = 0; r <= 32767; ++r) chosen[static_cast<std::size_t>(hitOfDraw(r, total))] = true;
    taken = reachable;
    std::vector<std::int64_t> rest;
    rest.reserve(static_cast<std::size_t>(total - reachable));
    for (std::int64_t i = 0; i < total; ++i)
      if (!chosen[static_cast<std::size_t>(i)]) rest.push_back(i);
    // The cast through 32 bits keeps a negative seed from being sign-extended: -1 becomes
    // 4294967295. The standard fixes this engine's output, so a seed picks the same hits with
    // every library.
    std::mt19937_64 random(static_cast<std::uint64_t>(static_cast<std::uint32_t>(seed)));
    // A partial Fisher-Yates shuffle with an unbiased draw of its own (the
    // standard distributions differ between libraries).
    for (std::size_t i = 0; taken < n; ++i, ++taken) {
      const std::uint64_t span = rest.size() - i;
      // limit is a multiple of span, and values from it upwards are drawn again; otherwise small
      // remainders would come up more often. If the largest value were 10 and span 3, limit would
      // be 9, and 0 to 8 give each remainder three times.
      const std::uint64_t limit = UINT64_MAX - UINT64_MAX % span;
      std::uint64_t v;
      do v = random();
      while (v >= limit);
      // The pick moves to position i, in front of the range of later draws, so it cannot be taken
      // twice.
      std::swap(rest[i], rest[i + static_cast<std::size_t>(v % span)]);
      chosen[static_cast<std::size_t>(rest[i])] = true;
    }
  }
  out.reserve(static_cast<std::size_t>(n));
  // Collecting by flag returns the numbers in ascending order without repeats. Thin needs that
  // order, as it matches them against the file in a single pass.
  for (std::int64_t i = 0; i < total; ++i)
    if (chosen[static_cast<std::size_t>(i)]) out.push_back(i);
  return out;
}

CopyResult Thin(const std::filesystem::path& source, const std::filesystem::path& target,
                int method, std::int64_t n, std::int32_t seed, ServerLog& log) {
  // An unknown method returns before openCopy, so an existing target is not replaced.
  if (method < 0 || method > 2) return {};
  HitReader in;
  HitWriter out;
  const CopyEnds ends = openCopy(source, target, in, out, log);
  if (ends != CopyEnds::kOpen) return {ends == CopyEnds::kNoSource ? 0 : -1, 0};
  bool sound = true;
  switch (static_cast<ThinMethod>(method)) {
    case ThinMethod::kFirst:
      // A failed write clears sound and stops the walk, but each returns true for any early stop.
      // The "&& sound" after the walk keeps the failure from being overwritten. With n of 0 or
      // less nothing is copied and the target stays empty.
      sound = in.each([&](std::int64_t i, const unsigned char* r) {
        if (i >= n) return false;
        if (!out.write(r)) return sound = false;
        return true;
      }) && sound;
      break;
    case ThinMethod::kRandom: {
      const std::vector<std::int64_t> keep = RandomHitNumbers(in.count(), n, seed);
      std::size_t next = 0;
      sound = in.each([&](std::int64_t i, const unsigned char* r) {
        if (next >= keep.size()) return false;
        if (keep[next] != i) return true;
        ++next;
        if (!out.write(r)) return sound = false;
        return true;
      }) && sound;
      break;
    }
    case ThinMethod::kOnePerText:
      sound = in.each([&](std::int64_t, const unsigned char* r) {
        // Compares with the last record written, so a text is skipped only while its hits are
        // adjacent: threads 5, 5, 7, 5 leave 5, 7, 5. The test of written() lets a first hit of
        // thread 0 through.
        if (out.written() > 0 && decodeHitRecord(r).thread == out.lastThread()) return true;
        if (!out.write(r)) return sound = false;
        return true;
      }) && sound;
      break;
  }
  return finish(out, sound, target, log);
}

bool ForEachHit(const std::filesystem::path& file, const std::function<bool(const HitRecord&)>& visit) {
  platform::InputFile in;
  // False means the file could not be opened or read, and nothing is logged here; a visitor that
  // stops early still gives true. Hits visited before a read error have already been handed over.
  if (!in.open(file)) return false;
  const std::uint64_t hits = in.size() / kHitRecordSize;
  constexpr std::uint64_t kChunk = 4096;
  std::vector<unsigned char> bytes;
  for (std::uint64_t first = 0; first < hits; first += kChunk) {
    const std::uint64_t n = std::min(kChunk, hits - first);
    bytes.resize(static_cast<std::size_t>(n * kHitRecordSize));
    if (!in.readAt(first * kHitRecordSize, bytes.data(), bytes.size())) return false;
    for (std::uint64_t k = 0; k < n; ++k)
      if (!visit(decodeHitRecord(bytes.data() + k * kHitRecordSize))) return true;
  }
  return true;
}

}  // namespace vostel
