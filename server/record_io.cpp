// server/record_io.cpp
#include "server/record_io.h"

#include <algorithm>
#include <cstring>

#include "platform/path.h"

namespace server {

namespace {

constexpr std::size_t kChunkBytes = 1 << 17;

}  // namespace

RecordReader::RecordReader(CTempStore& store, CTempFile& file) : length_(file.recordLength()) {
  count_ = store.Count(file);
  held_ = store.Held(file);
  // Held records need no file. Otherwise a file that cannot be opened is treated as having no
  // records.
  if (count_ > 0 && length_ > 0 && !held_ && !in_.open(platform::fsPath8(store.FileName(file.number())))) count_ = 0;
}

const unsigned char* RecordReader::Next() {
  if (index_ >= count_ || length_ == 0) return nullptr;
  if (index_ >= chunkFirst_ + chunkCount_) {
    // A chunk holds whole records only: 131072 / 28 gives 4681. The minimum of 1 lets a record
    // longer than a chunk still be read.
    const std::int64_t per = std::max<std::int64_t>(1, static_cast<std::int64_t>(kChunkBytes / length_));
    const std::int64_t n = std::min(per, count_ - index_);
    chunk_.resize(static_cast<std::size_t>(n) * length_);
    const std::uint64_t at = static_cast<std::uint64_t>(index_) * length_;
    if (held_ ? !held_->Read(at, chunk_.data(), chunk_.size()) : !in_.readAt(at, chunk_.data(), chunk_.size())) {
      count_ = index_;  // cut short since it was counted: what was read stands
      return nullptr;
    }
    chunkFirst_ = index_;
    chunkCount_ = n;
  }
  const unsigned char* r = chunk_.data() + static_cast<std::size_t>(index_ - chunkFirst_) * length_;
  ++index_;
  return r;
}

RecordWriter::RecordWriter(CTempStore& store, CTempFile& file, std::size_t recordLength)
    : store_(store), file_(file), length_(recordLength) {
  pending_.reserve(kChunkBytes);
}

void RecordWriter::Add(const void* record) {
  const std::size_t at = pending_.size();
  pending_.resize(at + length_);
  std::memcpy(pending_.data() + at, record, length_);
  ++written_;
  // The test follows the copy, so a batch may pass kChunkBytes by part of a record but never
  // splits one; Flush relies on that when it divides by length_.
  if (pending_.size() >= kChunkBytes) Flush();
}

void RecordWriter::Flush() {
  if (pending_.empty()) return;
  store_.Append(file_, pending_.data(), length_, pending_.size() / length_);
  pending_.clear();
}

// Must be called after the last Add: no destructor flushes, so records still pending would
// otherwise be lost.
void RecordWriter::Finish() {
  Flush();
  store_.Finish(file_);
}

}  // namespace server
