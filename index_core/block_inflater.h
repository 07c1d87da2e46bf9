// index_core/block_inflater.h
//
// Inflates the zlib streams of the index's split files. Two engines read
// the same streams: zlib's uncompress and libdeflate (several times faster
// on 840000-byte occurrence blocks). Both verify the stream's Adler-32, so
// a damaged block is reported, never returned as records. A reader that
// needs only the start of a block can have just that inflated: with ISA-L's
// inflater when the build has it and the library loads (it stops where the
// output ends and is as fast as libdeflate), with zlib's otherwise.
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

  // Inflates the first out.size() bytes of in, a stream that holds at
  // least that many, and stops there. True when they inflated soundly;
  // false with why set when the stream is damaged before them or ends
  // first. The Adler-32 covers the whole stream and is not checked: a
  // caller checks the bytes it takes as far as it can.
  bool inflatePrefix(std::span<const unsigned char> in, std::span<unsigned char> out, std::string& why);

  // Whether inflating the first `need` of a stream's `whole` bytes with
  // inflatePrefix costs less than inflating it whole.
  bool prefixPays(std::size_t need, std::size_t whole) const;

  // Loads what inflatePrefix uses, for a process about to read blocks'
  // starts on many threads at once (they would each wait for the load).
  static void preparePrefixes() noexcept;

  Engine engine() const { return engine_; }

 private:
  struct PrefixState;
  struct PrefixStateFree {
    void operator()(PrefixState* p) const noexcept;
  };

  bool fastPrefixes() const;

  Engine engine_;
  libdeflate_decompressor* deflate_ = nullptr;
  std::unique_ptr<PrefixState, PrefixStateFree> prefix_;
};

}  // namespace server::index
