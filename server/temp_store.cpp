// server/temp_store.cpp
#include "server/temp_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <condition_variable>
#include <deque>
#include <map>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/format.h"
#include "platform/path.h"
#include "platform/system.h"
#include "server/nuvro_error.h"
#include "server/server_context.h"

namespace server {

namespace {

constexpr const char16_t* kCannotCreate = u"Cannot create db file";

void checkNotNull(const CTempFile& file) {
  if (file.isNull()) throwNuvroError(CNuvroIError::nullKey, u"Null key accessed");
}

// True when something (a file, a directory, a symlink, even a dangling one)
// already has this name.
bool nameTaken(const std::string& name) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::symlink_status(platform::fsPath8(name), ec));
}

std::string directoryPrefix(const std::string& tempPath) {
  if (tempPath.empty()) return {};  // the current directory, never "/"
  if (tempPath.back() == '/' || tempPath.back() == '\\') return tempPath;
  return tempPath + "/";
}

}  // namespace

namespace {
// The budget in force on this thread (see CTempStore::BudgetScope).
thread_local std::shared_ptr<TempBudget> tCurrentBudget;
}  // namespace

bool TempBudget::take(std::uint64_t bytes) {
  std::uint64_t used = used_.load(std::memory_order_relaxed);
  do {
    if (bytes > limit_ || used > limit_ - bytes) return false;
  } while (!used_.compare_exchange_weak(used, used + bytes, std::memory_order_relaxed));
  return true;
}

CTempStore::BudgetScope::BudgetScope(std::shared_ptr<TempBudget> budget) : previous_(std::move(tCurrentBudget)) {
  tCurrentBudget = std::move(budget);
}

CTempStore::BudgetScope::~BudgetScope() { tCurrentBudget = std::move(previous_); }

namespace {
// The room of the file system is asked again after this many bytes.
constexpr std::uint64_t kRoomAskedEvery = std::uint64_t{8} << 20;
}  // namespace

bool CTempStore::diskHasRoom(std::uint64_t bytes) {
  const std::uint64_t since = sinceRoomAsked_.fetch_add(bytes, std::memory_order_relaxed) + bytes;
  std::uint64_t reserve = reserve_.load(std::memory_order_relaxed);
  if (since < kRoomAskedEvery && reserve != static_cast<std::uint64_t>(-1)) return true;
  sinceRoomAsked_.store(0, std::memory_order_relaxed);
  const std::string prefix = directoryPrefix(context_.tempPath());
  struct statvfs fs {};
  if (::statvfs(prefix.empty() ? "." : prefix.c_str(), &fs) != 0) return true;  // cannot tell: the write says
  const std::uint64_t block = fs.f_frsize != 0 ? fs.f_frsize : fs.f_bsize;
  if (reserve == static_cast<std::uint64_t>(-1)) {
    reserve = std::min<std::uint64_t>(kDefaultDiskReserve, static_cast<std::uint64_t>(fs.f_blocks) * block / 20);
    reserve_.store(reserve, std::memory_order_relaxed);
  }
  const std::uint64_t free = static_cast<std::uint64_t>(fs.f_bavail) * block;
  // What may be written before the room is asked again must fit too.
  return free >= reserve && free - reserve >= std::max(bytes, kRoomAskedEvery);
}

void CTempStore::charge(CTempFile& file, std::uint64_t bytes) {
  const bool ok = (file.budget_ == nullptr || file.budget_->take(bytes)) && diskHasRoom(bytes);
  if (ok) return;
  file.out_.abandon();
  throwNuvroError(CNuvroIError::general, kCannotCreate);
}

struct CTempStore::Account {
  std::mutex mutex;
  std::size_t bytes = 0;  // guarded by mutex
  std::size_t files = 0;  // finished files held; guarded by mutex
  std::map<int, std::weak_ptr<HeldRecords>> byNumber;  // guarded by mutex
};

namespace {
// Finished files held at most: each keeps its file open for writing.
constexpr std::size_t kMostHeldFiles = 64;
// Held records of this size or more have their room in the file set
// aside before they are written.
constexpr std::uint64_t kReserveFrom = std::uint64_t{4} << 20;
}  // namespace

HeldRecords::~HeldRecords() {
  if (!emptyFile.empty()) ::unlink(emptyFile.c_str());
  if (!account) return;
  std::lock_guard<std::mutex> lock(account->mutex);
  account->bytes -= static_cast<std::size_t>(bytes);
  if (finished) --account->files;
}

bool HeldRecords::Read(std::uint64_t offset, void* out, std::size_t n) const {
  if (offset > bytes || n > bytes - offset) return false;
  auto* to = static_cast<unsigned char*>(out);
  std::size_t c = static_cast<std::size_t>(std::upper_bound(ends.begin(), ends.end(), offset) - ends.begin());
  while (n > 0) {
    const std::uint64_t begin = c == 0 ? 0 : ends[c - 1];
    const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(n, ends[c] - offset));
    std::memcpy(to, chunks[c].data() + (offset - begin), take);
    to += take;
    offset += take;
    n -= take;
    ++c;
  }
  return true;
}

std::size_t CTempStore::DefaultMemoryBudget(std::uint64_t totalPhysical, std::uint64_t availablePhysical) {
  // Memory that cannot be told holds the least.
  const std::uint64_t share = std::min(totalPhysical / 32, availablePhysical / 4);
  return static_cast<std::size_t>(std::clamp<std::uint64_t>(share, kLeastMemoryBudget, kMostMemoryBudget));
}

CTempStore::CTempStore(const ServerContext& context)
    : context_(context), account_(std::make_shared<Account>()) {
  const platform::MemoryStatus memory = platform::memoryStatus();
  budget_ = DefaultMemoryBudget(memory.totalPhysical, memory.availablePhysical);
}

bool CTempStore::WouldHold(std::uint64_t bytes) const {
  std::lock_guard<std::mutex> lock(account_->mutex);
  const std::size_t budget = memoryBudget();
  return account_->bytes <= budget && bytes <= budget - account_->bytes;
}

CTempStore::~CTempStore() = default;

bool CTempStore::Holds(const CTempFile& file) const { return file.held_ != nullptr; }

std::shared_ptr<const HeldRecords> CTempStore::Held(const CTempFile& file) const { return file.held_; }

void CTempStore::spill(CTempFile& file) {
  std::shared_ptr<HeldRecords> held = std::move(file.held_);
  held->emptyFile.clear();  // the records go to it now
  {
    std::lock_guard<std::mutex> lock(account_->mutex);
    account_->byNumber.erase(file.number_);
  }
  for (std::size_t c = 0; c < held->chunks.size(); ++c) {
    const std::uint64_t begin = c == 0 ? 0 : held->ends[c - 1];
    charge(file, held->ends[c] - begin);
    platform::Status s = file.out_.isOpen()
                             ? file.out_.write(held->chunks[c].data(), static_cast<std::size_t>(held->ends[c] - begin))
                             : platform::Status::ioError(FileName(file.number_), "not open for writing");
    if (!s) {
      file.out_.abandon();
      throwNuvroError(CNuvroIError::general, kCannotCreate);
    }
  }
}

void CTempStore::WriteThrough(CTempFile& file) {
  checkNotNull(file);
  if (file.held_ && !file.held_->finished) spill(file);
}

void CTempStore::Materialise(CTempFile& file) {
  checkNotNull(file);
  if (!file.held_ || !file.held_->finished) return;
  std::shared_ptr<HeldRecords> held = file.held_;
  try {
    // All of it goes at once: room for it first costs less than growing
    // the file write by write.
    if (held->bytes >= kReserveFrom) file.out_.reserve(held->bytes);
    spill(file);
    platform::Status s = file.out_.close();
    if (!s) throwNuvroError(CNuvroIError::general, kCannotCreate);
  } catch (...) {
    // The records stay readable here; the file is short or empty.
    file.held_ = held;
    std::lock_guard<std::mutex> lock(account_->mutex);
    account_->byNumber[file.number_] = held;
    throw;
  }
}

std::string CTempStore::FileName(int number) const {
  return platform::format8("%sx%07d.tmp", directoryPrefix(context_.tempPath()), number);
}

bool CTempStore::Probe(ServerContext& context) {
  // Asked, not tried: creating and removing a probe file costs two inode
  // updates of the temporary file system at every open, often more than a
  // whole query on a missing word.
  const std::string prefix = directoryPrefix(context_.tempPath());
  const std::string dir = prefix.empty() ? std::string(".") : prefix;
  struct stat st {};
  int error = 0;
  if (::stat(dir.c_str(), &st) != 0)
    error = errno;
  else if (!S_ISDIR(st.st_mode))
    error = ENOTDIR;
  else if (::faccessat(AT_FDCWD, dir.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
    error = errno;
  if (error == 0) return true;
  // The path and the cause, or a user cannot tell which setting to mend.
  context.reportBoot(u"Cannot write temporary directory %s: %s", prefix.empty() ? dir : context_.tempPath(),
                     std::system_category().message(error));
  return false;
}

std::unique_ptr<CTempFile> CTempStore::Create(std::size_t recordLength) {
  auto file = std::make_unique<CTempFile>();
  int vanished = 0;
  for (int n = counter_; n >= 0 && n < INT_MAX; ++n) {
    std::string name = FileName(n);
    platform::Status s =
        file->out_.open(platform::fsPath8(name), platform::OutputFile::Mode::kExclusive);
    if (!s) {
      // Another server or an earlier run holds this number: take the next.
      // A number that was taken when the open failed may be free again by
      // the time it is looked at (a host removed a file it no longer
      // needs); that is no failure either, but a directory that refuses
      // every name is.
      if (nameTaken(name) || ++vanished < 3) continue;
      break;
    }
    counter_ = n + 1;
    file->number_ = n;
    file->recordLength_ = recordLength;
    file->null_ = false;
    file->count_ = -1;
    file->budget_ = tCurrentBudget;
    if (memoryBudget() > 0) {
      file->held_ = std::make_shared<HeldRecords>();
      file->held_->account = account_;
      file->held_->emptyFile = name;
      std::lock_guard<std::mutex> lock(account_->mutex);
      for (auto it = account_->byNumber.begin(); it != account_->byNumber.end();)
        it = it->second.expired() ? account_->byNumber.erase(it) : std::next(it);
      account_->byNumber[n] = file->held_;
    }
    if (created_) created_(name);
    return file;
  }
  throwNuvroError(CNuvroIError::general, kCannotCreate);
}

void CTempStore::Append(CTempFile& file, const void* records, std::size_t recordSize,
                        std::size_t count) {
  checkNotNull(file);
  if (count == 0) return;
  const std::size_t bytes = recordSize * count;
  if (file.held_) {
    bool fits = false;
    {
      std::lock_guard<std::mutex> lock(account_->mutex);
      fits = !file.held_->finished && account_->bytes + bytes <= memoryBudget();
      if (fits) account_->bytes += bytes;
    }
    if (fits) {
      HeldRecords& held = *file.held_;
      try {
        held.chunks.emplace_back(static_cast<const unsigned char*>(records),
                                 static_cast<const unsigned char*>(records) + bytes);
        held.ends.push_back(held.bytes + bytes);
      } catch (...) {
        if (held.chunks.size() > held.ends.size()) held.chunks.pop_back();
        std::lock_guard<std::mutex> lock(account_->mutex);
        account_->bytes -= bytes;
        throw;
      }
      held.bytes += bytes;
      return;
    }
    // Past the budget: what is held goes to the file, and so does the rest.
    spill(file);
  }
  charge(file, bytes);
  platform::Status s = file.out_.isOpen() ? file.out_.write(records, recordSize * count)
                                          : platform::Status::ioError(FileName(file.number_),
                                                                      "not open for writing");
  if (!s) {
    file.out_.abandon();
    throwNuvroError(CNuvroIError::general, kCannotCreate);
  }
}

bool CTempStore::Hold(CTempFile& file, platform::BlockBytes&& records, std::size_t bytes) {
  checkNotNull(file);
  if (!file.held_ || bytes > records.size()) return false;
  {
    std::lock_guard<std::mutex> lock(account_->mutex);
    if (file.held_->finished || account_->bytes + bytes > memoryBudget()) return false;
    account_->bytes += bytes;
  }
  HeldRecords& held = *file.held_;
  try {
    held.ends.reserve(held.ends.size() + 1);
    held.chunks.push_back(std::move(records));
  } catch (...) {
    std::lock_guard<std::mutex> lock(account_->mutex);
    account_->bytes -= bytes;
    throw;
  }
  held.ends.push_back(held.bytes + bytes);
  held.bytes += bytes;
  return true;
}

void CTempStore::Finish(CTempFile& file) {
  checkNotNull(file);
  if (file.held_ && !file.held_->finished) {
    // The file stays open for Materialise, so that it is written through
    // the name created exclusively; past kMostHeldFiles it is written now.
    bool room = false;
    {
      std::lock_guard<std::mutex> lock(account_->mutex);
      room = account_->files < kMostHeldFiles;
      if (room) ++account_->files;
      file.held_->finished = room;
    }
    if (room) return;
    spill(file);
  }
  if (!file.out_.isOpen()) return;
  platform::Status s = file.out_.close();
  if (!s) throwNuvroError(CNuvroIError::general, kCannotCreate);
}

std::unique_ptr<CTempFile> CTempStore::Attach(int number, std::size_t recordLength) {
  auto file = std::make_unique<CTempFile>();
  file->number_ = number;
  file->recordLength_ = recordLength;
  file->null_ = false;
  std::lock_guard<std::mutex> lock(account_->mutex);
  const auto it = account_->byNumber.find(number);
  if (it != account_->byNumber.end()) file->held_ = it->second.lock();
  return file;
}

std::int64_t CTempStore::Count(CTempFile& file) {
  checkNotNull(file);
  if (file.held_) return file.recordLength_ == 0 ? 0 : static_cast<std::int64_t>(file.held_->bytes / file.recordLength_);
  if (file.count_ != -1) return file.count_;
  std::uint64_t size = 0;
  if (file.recordLength_ == 0 || !platform::fileSize(platform::fsPath8(FileName(file.number_)), size))
    return 0;  // no file: nothing to count (not cached, the file may appear)
  file.count_ = static_cast<std::int64_t>(size / file.recordLength_);
  return file.count_;
}

bool CTempStore::Get(CTempFile& file, std::int64_t index, void* buffer) {
  if (!OpenRead(file)) return false;
  bool ok = ReadAt(file, index, buffer);
  Close(file);
  return ok;
}

bool CTempStore::OpenRead(CTempFile& file) {
  checkNotNull(file);
  if (file.held_ || file.in_.isOpen()) return true;
  return static_cast<bool>(file.in_.open(platform::fsPath8(FileName(file.number_))));
}

bool CTempStore::ReadAt(CTempFile& file, std::int64_t index, void* buffer) {
  checkNotNull(file);
  if (index < 0 || file.recordLength_ == 0) return false;
  std::uint64_t offset = static_cast<std::uint64_t>(index) * file.recordLength_;
  if (offset / file.recordLength_ != static_cast<std::uint64_t>(index)) return false;
  if (file.held_) return file.held_->Read(offset, buffer, file.recordLength_);
  if (!file.in_.isOpen()) return false;
  return static_cast<bool>(file.in_.readAt(offset, buffer, file.recordLength_));
}

void CTempStore::Close(CTempFile& file) {
  checkNotNull(file);
  file.in_.close();
}

namespace {
// Bytes per piece of a record writer; the first piece starts small and
// doubles as it fills, so that a small result costs no 4 MB buffer.
constexpr std::size_t kPieceBytes = std::size_t{4} << 20;
constexpr std::size_t kFirstPieceBytes = std::size_t{64} << 10;
// Pieces made or being written at once: enough that the writer and the
// caller rarely wait for each other.
constexpr std::size_t kPieces = 3;
}  // namespace

struct CRecordWriter::Shared {
  std::mutex mutex;
  std::condition_variable changed;
  // Guarded by mutex.
  std::deque<std::pair<platform::BlockBytes, std::size_t>> queue;  // pieces to write, records in each
  std::vector<platform::BlockBytes> free;
  bool busy = false;
  bool stopping = false;
  OwnedError error;  // the first failed write, until rethrown
  std::thread thread;
};

CRecordWriter::CRecordWriter(CTempStore& store, CTempFile& file, std::size_t recordSize)
    : store_(store),
      file_(file),
      recordSize_(recordSize),
      fullCapacity_(std::max<std::size_t>(1, kPieceBytes / std::max<std::size_t>(recordSize, 1))),
      capacity_(std::min(fullCapacity_,
                         std::max<std::size_t>(1, kFirstPieceBytes / std::max<std::size_t>(recordSize, 1)))) {
  piece_.resize(capacity_ * recordSize_);
}

CRecordWriter::~CRecordWriter() {
  if (!shared_) return;
  {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->stopping = true;
  }
  shared_->changed.notify_all();
  shared_->thread.join();
}

void CRecordWriter::write(const platform::BlockBytes& piece, std::size_t records) {
  store_.Append(file_, piece.data(), recordSize_, records);
}

bool CRecordWriter::startWriter() {
  auto shared = std::make_unique<Shared>();
  Shared* s = shared.get();
  try {
    s->thread = std::thread([this, s] {
      std::unique_lock<std::mutex> lock(s->mutex);
      for (;;) {
        s->changed.wait(lock, [&] { return s->stopping || !s->queue.empty(); });
        if (s->queue.empty()) return;
        auto [piece, records] = std::move(s->queue.front());
        s->queue.pop_front();
        s->busy = true;
        const bool failed = s->error != nullptr;
        lock.unlock();
        OwnedError error;
        if (!failed) {
          try {
            write(piece, records);
          } catch (CNuvroIError* thrown) {
            error.reset(thrown);
          } catch (...) {
            error = std::make_unique<CNuvroError>(CNuvroIError::general, u"Cannot create db file");
          }
        }
        lock.lock();
        // The first failure is the one the caller hears of.
        if (error != nullptr && s->error == nullptr) s->error = std::move(error);
        s->free.push_back(std::move(piece));
        s->busy = false;
        s->changed.notify_all();
      }
    });
  } catch (const std::system_error&) {
    return false;
  }
  shared_ = std::move(shared);
  return true;
}

void CRecordWriter::handOver() {
  if (capacity_ < fullCapacity_) {
    // (No room at all after Flush kept the last piece as it was.)
    const std::size_t first =
        std::min(fullCapacity_, std::max<std::size_t>(1, kFirstPieceBytes / std::max<std::size_t>(recordSize_, 1)));
    const std::size_t grown = capacity_ == 0 ? first : std::min(fullCapacity_, 2 * capacity_);
    piece_.resize(grown * recordSize_);  // may throw: capacity_ stays
    capacity_ = grown;
    return;
  }
  if (first_) {
    // The first piece on this thread: most results end before a second.
    first_ = false;
    write(piece_, used_);
    used_ = 0;
    return;
  }
  if (!shared_ && !startWriter()) {
    // No thread: the pieces are written here, as the first one was.
    write(piece_, used_);
    used_ = 0;
    return;
  }
  Shared& s = *shared_;
  platform::BlockBytes next;
  {
    std::unique_lock<std::mutex> lock(s.mutex);
    if (s.error != nullptr) rethrowOwned(std::move(s.error));
    // A piece of memory for the caller: a written one, or a new one while
    // fewer than kPieces exist, else wait for the writer.
    s.changed.wait(lock, [&] { return !s.free.empty() || s.queue.size() + (s.busy ? 1 : 0) + 1 < kPieces; });
    if (!s.free.empty()) {
      next = std::move(s.free.back());
      s.free.pop_back();
    }
    s.queue.emplace_back(std::move(piece_), used_);
  }
  s.changed.notify_all();
  if (next.size() != capacity_ * recordSize_) next.resize(capacity_ * recordSize_);
  piece_ = std::move(next);
  used_ = 0;
}

void CRecordWriter::Put(platform::BlockBytes&& piece, std::size_t records) {
  if (records == 0) return;
  if (used_ > 0) {
    // What Next handed out comes first.
    const std::size_t pending = used_;
    used_ = 0;
    write(piece_, pending);
  }
  first_ = false;
  // Held in memory, the piece is kept as it is: nothing to copy or write.
  // (Once a writing thread runs, pieces queued there come first.)
  if (!shared_ && store_.Hold(file_, std::move(piece), records * recordSize_)) return;
  if (!shared_ && !startWriter()) {
    write(piece, records);
    return;
  }
  Shared& s = *shared_;
  {
    std::unique_lock<std::mutex> lock(s.mutex);
    s.changed.wait(lock, [&] { return s.error != nullptr || s.queue.size() + (s.busy ? 1 : 0) + 1 < kPieces; });
    if (s.error != nullptr) rethrowOwned(std::move(s.error));
    // Written pieces are the caller's own buffers, not kept for Next.
    s.free.clear();
    s.queue.emplace_back(std::move(piece), records);
  }
  s.changed.notify_all();
}

void CRecordWriter::Flush() {
  if (shared_) {
    Shared& s = *shared_;
    std::unique_lock<std::mutex> lock(s.mutex);
    s.changed.wait(lock, [&] { return s.queue.empty() && !s.busy; });
    if (s.error != nullptr) rethrowOwned(std::move(s.error));
  }
  if (used_ > 0) {
    const std::size_t records = used_;
    used_ = 0;
    // A piece at least half full is held as it is rather than copied (as
    // Put holds a piece made elsewhere): a small result is then its one
    // piece, without a second buffer of fresh memory. The next record
    // gets a new piece.
    if (!shared_ && 2 * records >= capacity_ &&
        store_.Hold(file_, std::move(piece_), records * recordSize_)) {
      piece_ = platform::BlockBytes();
      capacity_ = 0;
      return;
    }
    write(piece_, records);
  }
}

}  // namespace server
