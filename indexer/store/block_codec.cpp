// indexer/store/block_codec.cpp
#include "indexer/store/block_codec.h"

#include <string>

#include <zlib.h>

#include "indexer/errors.h"

namespace indexer {

void compressBlock(const unsigned char* src, std::size_t size, int level,
                   std::vector<unsigned char>& out) {
  uLongf length = compressBound(static_cast<uLong>(size));
  out.resize(length);
  int rc = compress2(out.data(), &length, src, static_cast<uLong>(size), level);
  if (rc == Z_MEM_ERROR) throw CMemoryErr("zlib", 1, static_cast<std::int64_t>(size));
  if (rc != Z_OK) throw CInternalErr("zlib compress2 failed with " + std::to_string(rc));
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
