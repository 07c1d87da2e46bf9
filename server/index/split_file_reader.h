// server/index/split_file_reader.h
//
// Reads the split, block-compressed files nvdblocs and nvdbthread (layout
// in indexer/store/split_file_format.h). Every part is mapped for the
// server's lifetime; the header and the block directory are checked when
// loading (block count against the records the dictionary counts, every
// directory entry inside its part, part numbers inside the part count),
// and every block is checked when it is inflated (a sound zlib stream of
// exactly the block's record bytes).
//
// BlockCache keeps inflated blocks by least recent use within a byte
// budget. Neither is thread-safe.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "indexer/store/split_file_format.h"
#include "platform/mapped_file.h"
#include "server/index/block_inflater.h"

namespace server {
class ServerContext;
}

namespace server::index {

class SplitFileReader {
 public:
  // Opens part 0 at path and parts 1 .. parts − 1 beside it. A missing part
  // k is reported with missingFormat and k ("Locs file %d missing\n"). The
  // file must hold exactly `records` records of recordSize bytes.
  bool Load(std::u16string_view path, indexer::ByteOrder order, std::int64_t records,
            std::size_t recordSize, std::u16string_view missingFormat, ServerContext& context,
            BlockInflater::Engine engine = BlockInflater::defaultEngine());

  std::int32_t RecordsPerBlock() const { return header_.recordsPerBlock; }
  std::int32_t BlockCount() const { return header_.blocks; }
  std::int64_t Records() const { return records_; }
  std::size_t RecordSize() const { return recordSize_; }
  // Records in block b (the last one may be shorter).
  std::int32_t RecordsIn(std::int32_t b) const;
  indexer::ByteOrder Order() const { return order_; }
  const std::u16string& Path() const { return path_; }
  const indexer::BlockDirEntry& Directory(std::int32_t b) const {
    return directory_[static_cast<std::size_t>(b)];
  }
  // The compressed bytes of block b (inside its mapped part).
  std::span<const unsigned char> CompressedBlock(std::int32_t b) const;

  // Inflates block b into out, which has room for RecordsIn(b) records.
  // Throws code 0 with a message naming the file when the block is damaged.
  void ReadBlock(std::int32_t b, std::span<unsigned char> out);

 private:
  std::u16string path_;
  indexer::ByteOrder order_ = indexer::ByteOrder::kLittle;
  indexer::SplitFileHeader header_;
  std::int64_t records_ = 0;
  std::size_t recordSize_ = 0;
  std::vector<indexer::BlockDirEntry> directory_;
  std::vector<platform::MappedFile> parts_;
  std::unique_ptr<BlockInflater> inflater_;
};

// Inflated blocks of one split file, least recently used out first, within
// a byte budget (at least two blocks are always kept).
class BlockCache {
 public:
  using Filler = std::function<void(std::int32_t block, std::span<unsigned char> out)>;

  // blockBytes: size of a full inflated block; blocks: the file's block count.
  void Init(std::size_t budgetBytes, std::size_t blockBytes, std::int32_t blocks, Filler fill);

  // The inflated bytes of block b, filled on a miss; valid until the next
  // call that misses.
  const unsigned char* Fetch(std::int32_t b) {
    if (b == lastBlock_) return lastData_;
    return fetchSlow(b);
  }

  std::size_t SlotCount() const { return slots_.size(); }
  // Blocks held now, in slot order (for tests and statistics).
  std::vector<std::int32_t> CachedBlocks() const;
  std::uint64_t Inflations() const { return inflations_; }

 private:
  struct Slot {
    std::int32_t block = -1;  // −1: not in use
    std::uint64_t stamp = 0;
    std::vector<unsigned char> bytes;
  };
  const unsigned char* fetchSlow(std::int32_t b);

  std::vector<Slot> slots_;
  std::vector<std::int32_t> slotOfBlock_;  // per block: its slot, −1 when not cached
  std::uint64_t stamp_ = 0;
  std::uint64_t inflations_ = 0;
  std::size_t blockBytes_ = 0;
  std::int32_t lastBlock_ = -1;
  const unsigned char* lastData_ = nullptr;
  Filler fill_;
};

}  // namespace server::index
