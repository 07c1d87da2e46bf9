// server/record_io.h
//
// Streaming whole record files of the temporary store: a reader that takes
// the records of a file a chunk at a time (one system call per few thousand
// records, not per record), and a writer that appends them in batches. An
// operation that walks a solution or a list uses one of each.
// Not thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/file.h"
#include "server/temp_store.h"

namespace server {

class RecordReader {
 public:
  // Reads the records of file (its record length); a file that is gone has
  // none. Throws code 8 for a null handle.
  RecordReader(CTempStore& store, CTempFile& file);

  std::int64_t Count() const { return count_; }
  // The next record (valid until the next call), or null after the last
  // one or when the file cannot be read further.
  const unsigned char* Next();
  // The records read so far.
  std::int64_t Index() const { return index_; }

 private:
  platform::InputFile in_;
  std::shared_ptr<const HeldRecords> held_;  // the records, when the store holds them
  std::size_t length_;
  std::int64_t count_ = 0;
  std::int64_t index_ = 0;       // records handed out
  std::int64_t chunkFirst_ = 0;  // record number of chunk_[0]
  std::int64_t chunkCount_ = 0;
  std::vector<unsigned char> chunk_;
};

class RecordWriter {
 public:
  RecordWriter(CTempStore& store, CTempFile& file, std::size_t recordLength);
  // Copies one record of the file's length.
  void Add(const void* record);
  // Writes what is pending (Finish does too).
  void Flush();
  // Flushes and closes the file.
  void Finish();
  std::int64_t Written() const { return written_; }

 private:
  CTempStore& store_;
  CTempFile& file_;
  std::size_t length_;
  std::vector<unsigned char> pending_;
  std::int64_t written_ = 0;
};

}  // namespace server
