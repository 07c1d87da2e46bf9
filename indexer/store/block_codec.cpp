// indexer/store/block_codec.cpp
#include "indexer/store/block_codec.h"

#include <array>
#include <memory>
#include <string>

#include <libdeflate.h>
#include <zlib.h>

#include "indexer/errors.h"

namespace indexer {
namespace {

struct FreeCompressor {
  void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};
using Compressor = std::unique_ptr<libdeflate_compressor, FreeCompressor>;

// Each thread keeps one compressor a level: making one costs more than
// packing a thread-file block.
libdeflate_compressor* compressorFor(int level) {
  thread_local std::array<Compressor, 10> compressors;
  Compressor& c = compressors[static_cast<std::size_t>(level)];
  if (!c) c.reset(libdeflate_alloc_compressor(deflateLevel(level)));
  return c.get();
}

}  // namespace

int deflateLevel(int level) {
  // libdeflate's levels for zlib's 0 to 9: for each, the fastest whose
  // occurrence and thread blocks come within about 2.5% of zlib's size at
  // that level (measured with bench_store --codecs on a 78M-location
  // index). libdeflate's 1 packs them 9-12% larger; its 2 is within 1% of
  // zlib's 1 to 5 and 3.4 times as fast as zlib's 5; 6 matches zlib's 6
  // and 7; 10 is smaller than zlib's 9 and twice as fast. Level 0 stores.
  static constexpr std::array<int, 10> kLevels = {0, 2, 2, 2, 2, 2, 6, 6, 7, 10};
  return kLevels[static_cast<std::size_t>(level < 0 || level > 9 ? 5 : level)];
}

void compressBlock(const unsigned char* src, std::size_t size, int level,
                   std::vector<unsigned char>& out) {
  if (level < 0 || level > 9) level = 5;
  libdeflate_compressor* c = compressorFor(level);
  if (c == nullptr) throw CMemoryErr("libdeflate", 1, static_cast<std::int64_t>(size));
  out.resize(libdeflate_zlib_compress_bound(c, size));
  const std::size_t length = libdeflate_zlib_compress(c, src, size, out.data(), out.size());
  if (length == 0) throw CInternalErr("libdeflate could not compress a block of " + std::to_string(size) + " bytes");
  out.resize(length);
}

platform::Status inflateBlock(const unsigned char* src, std::size_t size, std::size_t expectedSize,
                              std::vector<unsigned char>& out, const std::string& where) {
  out.resize(expectedSize + 1);
  uLongf length = static_cast<uLongf>(out.size());
  int rc = uncompress(out.data(), &length, src, static_cast<uLong>(size));
  if (rc != Z_OK)
    return platform::Status::corruption(where, "block does not inflate (zlib " + std::to_string(rc) + ")");
  if (length != expectedSize)
    return platform::Status::corruption(where, "block inflates to " + std::to_string(length) +
                                                   " bytes, expected " + std::to_string(expectedSize));
  out.resize(length);
  return platform::Status::ok();
}

}  // namespace indexer
