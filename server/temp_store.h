// server/temp_store.h
//
// The temporary record store: every result set that can grow large
// (solutions, collocation tables, word and value lists, text and key
// filters) lives in a numbered file of fixed-length records "x%07d.tmp" in
// the temporary directory. The number is the object's identity across
// processes (remote handles carry it). A file is a plain sequence of
// records without a header; the system never deletes these files.
//
// Each new file is created exclusively (never through an existing name or
// a planted symlink, mode 0600), so servers that share a directory never
// write into each other's files: a number in use is skipped. Every write
// and the close are checked; a failure throws code 0 "Cannot create db
// file" instead of leaving a shorter file that reads as a smaller result.
//
// Records are held in memory, within a budget over all the store's files,
// and reach their file only past it, or when something outside the store
// is to read the file (Materialise: a handle given out, a program that
// opens the file by its name). Until then the file exists, empty, so that
// its number stays taken; the store's own reads (Count, Get, ReadAt, the
// record readers, handles attached to the number) see the held records.
// Records that go unwritten (the last handle over them is gone) take their
// empty file with them: it could only read as an empty result.
// A full disk is reported where the records are written.
//
// Threads: one store per server, used under the server's call lock (a
// record writer's thread works for the call that made it and ends with
// it); the budget is atomic and the account of held bytes has a lock of its
// own, since held records may outlive the call. Servers in one process or
// in several that share a directory never take one number twice: each
// creates its files exclusively and skips a number in use.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/block_pool.h"
#include "platform/file.h"

namespace server {

class ServerContext;

// A budget of bytes that record files may take on disk, shared by every
// file made while it is in force on the making thread (see
// CTempStore::BudgetScope): one connection's, say. Thread-safe.
class TempBudget {
 public:
  explicit TempBudget(std::uint64_t limit) : limit_(limit) {}
  // Takes bytes from the budget; false (taking nothing) past its limit.
  bool take(std::uint64_t bytes);
  std::uint64_t used() const { return used_.load(std::memory_order_relaxed); }
  std::uint64_t limit() const { return limit_; }

 private:
  const std::uint64_t limit_;
  std::atomic<std::uint64_t> used_{0};
};

// The records of a file while they are held in memory (see CTempStore).
struct HeldRecords;

// A handle to one record file. Made by CTempStore::Create or Attach; a
// default-constructed handle has never had a file ("null") and every store
// operation on it throws code 8 "Null key accessed".
class CTempFile {
 public:
  CTempFile() = default;
  CTempFile(const CTempFile&) = delete;
  CTempFile& operator=(const CTempFile&) = delete;

  int number() const { return number_; }
  std::size_t recordLength() const { return recordLength_; }
  bool isNull() const { return null_; }

 private:
  friend class CTempStore;
  int number_ = -1;
  std::size_t recordLength_ = 0;
  platform::OutputFile out_;  // open while the file is being created
  platform::InputFile in_;    // open between OpenRead and Close
  bool null_ = true;
  std::int64_t count_ = -1;   // cached record count, −1 until known
  std::shared_ptr<HeldRecords> held_;  // while the records are held in memory
  std::shared_ptr<TempBudget> budget_;  // what its writes are charged to (none: nothing)
};

class CTempStore {
 public:
  // File names are built from the context's temporary path, which must be
  // set before the first call.
  explicit CTempStore(const ServerContext& context);
  ~CTempStore();

  // Start-up check that the directory can be written: it is a directory
  // and the process may create files in it (asked of the file system, so
  // a read-only one fails too). Reports "Cannot write temporary directory
  // %s: %s" (the directory, the cause) to the boot monitor and returns
  // false on failure. A disk too full for
  // one more file passes; the first solution then fails with "Cannot
  // create db file".
  bool Probe(ServerContext& context);

  // A new, empty file opened for writing, with the first free number at or
  // above the counter. Throws code 0 "Cannot create db file".
  std::unique_ptr<CTempFile> Create(std::size_t recordLength);
  // Writes count records of recordSize bytes at the end of the file being
  // created. Throws code 0 "Cannot create db file" when they cannot all be
  // written (the handle then holds no open file), code 8 for a null handle.
  void Append(CTempFile& file, const void* records, std::size_t recordSize, std::size_t count);
  // Takes records (bytes of them, at the buffer's start) as they are, after
  // those appended so far, when the file holds its records in memory and
  // they fit within the budget; false, leaving records alone, otherwise.
  bool Hold(CTempFile& file, platform::BlockBytes&& records, std::size_t bytes);
  // Closes the file being created; throws code 0 when the final flush or
  // close fails, code 8 for a null handle.
  void Finish(CTempFile& file);

  // A handle over file number; touches no file.
  std::unique_ptr<CTempFile> Attach(int number, std::size_t recordLength);

  // Number of whole records (cached after the first call); 0 for a file
  // that does not exist. Throws code 8 for a null handle.
  std::int64_t Count(CTempFile& file);
  // Reads record index into buffer (recordLength bytes); false when there
  // is no whole record there or no file. Opens and closes the file.
  bool Get(CTempFile& file, std::int64_t index, void* buffer);
  // The same read split into steps, for loops over many records.
  // OpenRead returns false when the file cannot be opened.
  bool OpenRead(CTempFile& file);
  // True while the file is open for reading and its name still names it,
  // unchanged since it was opened.
  bool StillOpen(const CTempFile& file) const { return file.held_ != nullptr || file.in_.unchangedAtPath(); }
  bool ReadAt(CTempFile& file, std::int64_t index, void* buffer);
  void Close(CTempFile& file);

  // Frees the handle; the file stays.
  void Release(std::unique_ptr<CTempFile> file) { file.reset(); }

  // Writes the records the file holds in memory to the file, once it is
  // finished, for a reader outside the store; nothing when the file has
  // them. Throws code 0 "Cannot create db file" when they cannot all be
  // written (they stay readable through the store), code 8 for a null
  // handle.
  void Materialise(CTempFile& file);
  // For a file being created whose records will pass the budget (its
  // maker knows how many come): they go to the file as they come, none
  // are held first.
  void WriteThrough(CTempFile& file);
  // Whether the file's records are held in memory, not (yet) in the file.
  bool Holds(const CTempFile& file) const;
  // The records held for the file (null when the file has them), for
  // readers of the store's own.
  std::shared_ptr<const HeldRecords> Held(const CTempFile& file) const;
  // Bytes of records held in memory at most, over all files; 0 writes
  // every record to its file at once. Files created from now on follow it.
  // (Either may be called while another thread uses the store.)
  void setMemoryBudget(std::size_t bytes) { budget_.store(bytes, std::memory_order_relaxed); }
  std::size_t memoryBudget() const { return budget_.load(std::memory_order_relaxed); }
  // For a host that asks for the file of every result it keeps (a stub
  // server, nuvra_query -t, the PHP module): holding a large result would
  // only put off its write until after the solve, so the budget is held
  // down to the least one from now on, and a result past it is written as
  // it is made, as the caller's threads make the next records.
  void EveryFileAsked() { setMemoryBudget(std::min(memoryBudget(), kLeastMemoryBudget)); }
  // Whether bytes more records would be held now, within the budget.
  bool WouldHold(std::uint64_t bytes) const;
  // The budget a store starts with: a share of the machine's memory (a
  // thirty-second of it, at most a quarter of what is free now) between
  // kLeastMemoryBudget and kMostMemoryBudget. One store serves a whole
  // server, so the daemon's connections share it.
  static std::size_t DefaultMemoryBudget(std::uint64_t totalPhysical, std::uint64_t availablePhysical);
  static constexpr std::size_t kLeastMemoryBudget = std::size_t{32} << 20;
  static constexpr std::size_t kMostMemoryBudget = std::size_t{512} << 20;
  // The bytes and files held now, shared with the held records.
  struct Account;

  // While one lives, files that Create makes on its thread charge every
  // byte they write to the budget (null: to none); past it a write fails
  // as a full disk does, with code 0 "Cannot create db file".
  class BudgetScope {
   public:
    explicit BudgetScope(std::shared_ptr<TempBudget> budget);
    ~BudgetScope();
    BudgetScope(const BudgetScope&) = delete;
    BudgetScope& operator=(const BudgetScope&) = delete;

   private:
    std::shared_ptr<TempBudget> previous_;
  };
  // Writes fail (code 0 "Cannot create db file") rather than leave less
  // than this many bytes free on the directory's file system: the disk is
  // never filled by records. The default is kDefaultDiskReserve, or 5% of
  // a smaller file system.
  void setDiskReserve(std::uint64_t bytes) {
    reserve_.store(bytes, std::memory_order_relaxed);
    sinceRoomAsked_.store(static_cast<std::uint64_t>(-1) / 2, std::memory_order_relaxed);  // asked at the next write
  }
  static constexpr std::uint64_t kDefaultDiskReserve = std::uint64_t{1} << 30;

  // The file name of a number: the temporary directory, then "x%07d.tmp".
  std::string FileName(int number) const;
  // The next number Create will try.
  int counter() const { return counter_; }

  // Told the name of every file Create makes from now on (empty: nobody),
  // on Create's thread; returns the hook it replaces.
  using CreatedHook = std::function<void(const std::string& fileName)>;
  CreatedHook setCreatedHook(CreatedHook hook) {
    std::swap(hook, created_);
    return hook;
  }

 private:
  // Writes what file holds in memory to its open file and lets go of it.
  void spill(CTempFile& file);
  // Before bytes more go to the file: its budget and the disk's room.
  // Throws code 0 (the file abandoned) when either is spent.
  void charge(CTempFile& file, std::uint64_t bytes);
  bool diskHasRoom(std::uint64_t bytes);

  const ServerContext& context_;
  // The next number to try: under the server's call lock; a number another
  // server took meanwhile is skipped by the exclusive create.
  int counter_ = 0;
  CreatedHook created_;  // the running call's, under the call lock
  std::atomic<std::size_t> budget_;
  std::shared_ptr<Account> account_;
  std::atomic<std::uint64_t> reserve_{static_cast<std::uint64_t>(-1)};  // -1: not yet known
  // Bytes written since the file system's room was last asked.
  std::atomic<std::uint64_t> sinceRoomAsked_{0};
};

// What a file holds in memory: its records in the order appended, chunk by
// chunk. Thread-safe to read.
struct HeldRecords {
  std::vector<platform::BlockBytes> chunks;
  std::vector<std::uint64_t> ends;  // the byte after each chunk
  std::uint64_t bytes = 0;
  // Copies bytes [offset, offset + n); false when they are not all held.
  bool Read(std::uint64_t offset, void* out, std::size_t n) const;

  ~HeldRecords();
  std::shared_ptr<CTempStore::Account> account;  // counts the bytes held
  bool finished = false;
  // The file's name while the records are held and it is empty: when they
  // go unwritten (no handle was asked, nobody else can read them), the
  // empty file goes with them.
  std::string emptyFile;
};

// Appends fixed-length records to a file being created, in pieces of a
// few megabytes that a thread of its own writes while the caller makes the
// next ones (the first piece is written on the caller's thread, so a small
// result never starts a thread). A write that fails is reported by the
// next Add or by Flush, with the error Append raises (code 0 "Cannot
// create db file"); the records before the failed piece are in the file.
// One caller thread; the file must not be touched otherwise until Flush
// has returned.
class CRecordWriter {
 public:
  CRecordWriter(CTempStore& store, CTempFile& file, std::size_t recordSize);
  // Waits for the writes still running; their errors are dropped (call
  // Flush to see them).
  ~CRecordWriter();
  CRecordWriter(const CRecordWriter&) = delete;
  CRecordWriter& operator=(const CRecordWriter&) = delete;

  // Room for one record (recordSize bytes) to fill before the next call.
  unsigned char* Next() {
    if (used_ == capacity_) handOver();
    return piece_.data() + (used_++) * recordSize_;
  }
  // Appends the records of a piece made elsewhere (records × recordSize
  // bytes), after those handed out so far; the piece is written on the
  // writing thread while the caller goes on, and errors come as from Next.
  void Put(platform::BlockBytes&& piece, std::size_t records);
  // Writes every record handed out so far and waits for the writes.
  void Flush();

 private:
  struct Shared;
  void handOver();
  // Starts the writing thread; false when the system gives none.
  bool startWriter();
  void write(const platform::BlockBytes& piece, std::size_t records);

  CTempStore& store_;
  CTempFile& file_;
  const std::size_t recordSize_;
  const std::size_t fullCapacity_;  // records per piece
  std::size_t capacity_;            // of the piece being filled: grows to fullCapacity_ before the first write
  platform::BlockBytes piece_;
  std::size_t used_ = 0;
  bool first_ = true;
  std::unique_ptr<Shared> shared_;  // the writing thread, once started
};

}  // namespace server
