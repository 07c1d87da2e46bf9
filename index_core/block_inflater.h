// index_core/block_inflater.h
//
// Inflates the zlib streams of the index's split files. Two engines read
// the same streams: zlib's uncompress and libdeflate (several times faster
// on 840000-byte occurrence blocks). Both verify the stream's Adler-32, so
// a damaged block is reported, never returned as records.
// Not thread-safe: one inflater per reader.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string>

struct libdeflate_decompressor;

namespace server::index {

class BlockInflater {
 public:
  enum class Engine { kZlib, kLibdeflate };
  // The fastest engine this build has.
  static Engine defaultEngine();

  explicit BlockInflater(Engine engine = defaultEngine());
  ~BlockInflater();
  BlockInflater(const BlockInflater&) = delete;
  BlockInflater& operator=(const BlockInflater&) = delete;

  // Inflates in into out. True when the stream is whole and sound and
  // inflates to exactly out.size() bytes; otherwise false with why set.
  bool inflateExactly(std::span<const unsigned char> in, std::span<unsigned char> out,
                      std::string& why);

  Engine engine() const { return engine_; }

 private:
  Engine engine_;
  libdeflate_decompressor* deflate_ = nullptr;
};

}  // namespace server::index
