// indexer/store/split_file.cpp
#include "indexer/store/split_file.h"

#include <algorithm>
#include <system_error>

#include "indexer/errors.h"
#include "indexer/store/store_limits.h"

namespace indexer {

// Spreads blocks over part 0 and, when the limit demands it, later parts. Part 0 stays open from
// Open to Finish, because its header and directory can be written only once the last block is
// placed; later parts are open one at a time in other_. The calls go Open, Begin, WriteBlock per
// block, then Finish. dir_ collects where each block went, and its size is the count that Finish
// checks.
std::filesystem::path SplitFile::partPath(int part) const {
  std::filesystem::path p = base_;
  p.replace_filename(splitPartFileName(base_.filename().string(), part));
  return p;
}

void SplitFile::Open(const std::filesystem::path& base, std::string label) {
  base_ = base;
  label_ = std::move(label);
  current_ = 0;
  offset_ = 0;
  dir_.clear();
  part0_.open(base_, label_);
  // Parts beyond the new file's last would otherwise sit beside it looking
  // like part of it.
  for (int k = 1; k < kMaxParts; ++k) {
    std::error_code ec;
    std::filesystem::remove(partPath(k), ec);
  }
}

void SplitFile::Begin(std::int64_t blocks) {
  // Has to precede the casts below, where a negative count would become a huge unsigned size.
  // Finish relies on it too when it narrows blocks_ to a header field.
  checkedInt32(blocks, "block count");
  blocks_ = blocks;
  longest_ = 0;
  dir_.clear();
  dir_.reserve(static_cast<std::size_t>(blocks));
  offset_ = kSplitHeaderSize + kBlockDirEntrySize * static_cast<std::uint64_t>(blocks);
  part0_.seek(offset_);
}

void SplitFile::WriteBlock(const unsigned char* bytes, std::size_t length) {
  // Lets the loop below end after one new part, since a block under the limit fits at offset 0.
  if (length >= partLimit_)
    throw CInternalErr("a block of " + std::to_string(length) + " bytes cannot fit a part of " +
                       base_.filename().string());
  if (BlocksWritten() >= blocks_)
    throw CInternalErr("more blocks than announced for " + base_.filename().string());
  // With a limit of 1000 and offset 900, 99 bytes still fit but 100 open a new part.
  while (offset_ + length >= partLimit_) {
    if (current_ + 1 >= kMaxParts)
      throw CInternalErr(base_.filename().string() + " would need more than " +
                         std::to_string(kMaxParts) + " parts");
    if (current_ > 0) other_.close();
    ++current_;
    other_.open(partPath(current_), label_);
    offset_ = 0;
  }
  dir_.push_back({current_, static_cast<std::int32_t>(offset_), static_cast<std::int32_t>(length)});
  (current_ == 0 ? part0_ : other_).write(bytes, length);
  offset_ += length;
  longest_ = std::max(longest_, static_cast<std::int32_t>(length));
}

void SplitFile::Finish(std::int32_t level) {
  if (BlocksWritten() != blocks_)
    throw CInternalErr(base_.filename().string() + ": " + std::to_string(BlocksWritten()) +
                       " blocks written, " + std::to_string(blocks_) + " announced");
  if (current_ > 0) other_.close();
  std::vector<unsigned char> head(kSplitHeaderSize + kBlockDirEntrySize * dir_.size());
  SplitFileHeader h;
  h.level = level;
  h.blocks = static_cast<std::int32_t>(blocks_);
  h.parts = current_ + 1;
  h.longestBlock = longest_;
  encodeSplitFileHeader(h, head.data());
  for (std::size_t i = 0; i < dir_.size(); ++i)
    encodeBlockDirEntry(dir_[i], head.data() + kSplitHeaderSize + kBlockDirEntrySize * i);
  // Returns to the space Begin skipped. The count check above makes head exactly that size, so the
  // first block is not overwritten.
  part0_.seek(0);
  part0_.write(head.data(), head.size());
  part0_.close();
}

void SplitFile::Abandon() {
  part0_.abandon();
  other_.abandon();
}

}  // namespace indexer
