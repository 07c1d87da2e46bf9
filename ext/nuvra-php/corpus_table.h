// ext/nuvra-php/corpus_table.h
//
// The PHP binding's corpora, without PHP: the corpus list of the
// configuration ("name1=path1;path2"), the directories handed to the
// server, and one slot per corpus that owns its server for the life of the
// process and serialises every call into it.
//
// A slot's server is opened by the process that configures the table (PHP
// starts modules before php-fpm forks its workers). A forked process must
// not use that server: it would share its file offsets and its numbering of
// temporary files with the parent. So the first use in another process
// opens the corpus again there; the inherited server is kept untouched
// until the table is closed.
//
// Thread-safe: the table is read-only once configured; each slot has one
// lock, held for every call into its server and into the objects made from
// it (a server is not re-entrant).
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "server/include/nuvro.h"

namespace nuvra_php {

// One entry of the corpus list.
struct CorpusEntry {
  std::string name;
  std::string path;
  bool operator==(const CorpusEntry&) const = default;
};

// Limits of a corpus list entry, in bytes.
constexpr std::size_t kMaxCorpusName = 31;
constexpr std::size_t kMaxCorpusPath = 127;

// Parses the corpus list: entries are the pieces between ';' (so a
// trailing ';' adds an empty last entry); "name=path" names an entry
// (splitting at the first '='), a bare path gets the name "corpus<k>", k
// counting entries from 1. An empty list has no entries. False, with
// entries unspecified, when a name or a path is longer than its limit.
bool parseCorpusList(std::string_view list, std::vector<CorpusEntry>& entries);

// The program directory (where the server finds its schema files) for the
// configured data_path: the value without one trailing separator ("\" or
// "/"), or, when it is empty, the directory the server library is
// installed in.
std::string programDirectory(std::string_view dataPath);

// The directory the object-API server library lies in, which holds its
// schema files.
std::string serverLibraryDirectory();

// Collects what a server reports while it opens; the PHP side decides how
// to show it. Thread-safe.
class OpenMessages final : public NUVRO_NAMESPACE::CNuvroIBootMonitor {
 public:
  void report(const char16_t* message) override;
  // The messages since the last take, in UTF-8, one per line.
  std::string take();

 private:
  std::mutex mutex_;
  std::string text_;  // guarded by mutex_
};

class CorpusTable;

// One corpus and its server.
class CorpusSlot {
 public:
  CorpusSlot(CorpusTable& table, CorpusEntry entry);
  CorpusSlot(const CorpusSlot&) = delete;
  CorpusSlot& operator=(const CorpusSlot&) = delete;

  const std::string& name() const { return entry_.name; }
  const std::string& path() const { return entry_.path; }

  // The slot's lock and its server for this process. A server opened by
  // another process is replaced by a new one, opened now; when that fails
  // the lease is empty and error holds the server's message.
  class Lease {
   public:
    explicit operator bool() const { return server_ != nullptr; }
    NUVRO_NAMESPACE::CNuvroInterface* server() const { return server_; }

   private:
    friend class CorpusSlot;
    std::unique_lock<std::mutex> lock_;
    NUVRO_NAMESPACE::CNuvroInterface* server_ = nullptr;
  };
  Lease lease(std::string& error);

  // Deletes, under the slot's lock, an object that origin made. True when
  // origin is this process's server; an object of a server inherited from
  // a parent process (whose server stays alive until close) is deleted too,
  // but what it has on disk belongs to the parent.
  bool release(NUVRO_NAMESPACE::CNuvroInterface* origin, void (*destroy)(void*), void* object);

  CorpusTable& table() const { return table_; }

 private:
  friend class CorpusTable;
  // Opens the corpus in this process; false with the server's message.
  bool open(std::string& error);
  void close();

  CorpusTable& table_;
  const CorpusEntry entry_;
  mutable std::mutex mutex_;
  NUVRO_NAMESPACE::CNuvroInterface* server_ = nullptr;  // guarded by mutex_
  int openedBy_ = 0;                                     // the process that opened server_
  std::vector<NUVRO_NAMESPACE::CNuvroInterface*> inherited_;  // guarded by mutex_
};

// The configured corpora.
class CorpusTable {
 public:
  CorpusTable() = default;
  CorpusTable(const CorpusTable&) = delete;
  CorpusTable& operator=(const CorpusTable&) = delete;
  ~CorpusTable() { close(); }

  // Makes the table from the configuration and opens every corpus in table
  // order. False with the message: "Error in corpuspath parameter" for an
  // invalid list, or the server's message for the first corpus that does
  // not open (the corpora opened before it stay open). An empty list
  // opens nothing and leaves both directories empty.
  bool configure(std::string_view corpusList, std::string_view tempPath, std::string_view dataPath,
                 const std::string& systemTemp, std::string& error);

  const std::vector<std::unique_ptr<CorpusSlot>>& slots() const { return slots_; }
  // The slot named name, byte for byte; the first slot for an empty name;
  // null when there is none.
  CorpusSlot* find(std::string_view name) const;

  const std::string& tempDirectory() const { return tempDirectory_; }
  const std::string& programDirectory() const { return programDirectory_; }

  // Deletes every server (those inherited from a parent process too).
  void close();

 private:
  friend class CorpusSlot;
  std::vector<std::unique_ptr<CorpusSlot>> slots_;
  std::string tempDirectory_;
  std::string programDirectory_;
  OpenMessages messages_;  // every server keeps it for its whole life
};

}  // namespace nuvra_php
