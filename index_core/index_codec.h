// index_core/index_codec.h
//
// Byte order of the index files. Every integer of every index file is
// written little-endian, field by field, and every text as UTF-16LE. An
// index whose word-list signature reads byte-swapped (see
// wordlist_format.h) was written big-endian: its reader decodes every
// 32-bit integer and every 16-bit unit of every file of that index
// big-endian, compressed blocks included (after inflating them).
//
// Header-only; every function is pure and thread-safe. Writers use the put*
// functions, readers get* with the order they found, or a ByteReader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace indexer {

enum class ByteOrder { kLittle, kBig };

inline void putU32(unsigned char* p, std::uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
  p[2] = static_cast<unsigned char>(v >> 16);
  p[3] = static_cast<unsigned char>(v >> 24);
}
inline void putI32(unsigned char* p, std::int32_t v) { putU32(p, static_cast<std::uint32_t>(v)); }
inline void putU16(unsigned char* p, std::uint16_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}

inline std::uint32_t getU32(const unsigned char* p, ByteOrder order = ByteOrder::kLittle) {
  if (order == ByteOrder::kLittle)
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
           std::uint32_t{p[3]} << 24;
  return std::uint32_t{p[3]} | std::uint32_t{p[2]} << 8 | std::uint32_t{p[1]} << 16 |
         std::uint32_t{p[0]} << 24;
}
inline std::int32_t getI32(const unsigned char* p, ByteOrder order = ByteOrder::kLittle) {
  return static_cast<std::int32_t>(getU32(p, order));
}
inline std::uint16_t getU16(const unsigned char* p, ByteOrder order = ByteOrder::kLittle) {
  if (order == ByteOrder::kLittle)
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
  return static_cast<std::uint16_t>(p[1] | p[0] << 8);
}

inline std::uint32_t swapU32(std::uint32_t v) {
  return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

// Walks a byte range field by field in one byte order. A read past the end
// consumes nothing and returns false; the caller reports Corruption with
// consumed() as the offset.
class ByteReader {
 public:
  ByteReader(std::span<const unsigned char> bytes, ByteOrder order) : rest_(bytes), order_(order) {}

  bool readU32(std::uint32_t& out) {
    if (rest_.size() < 4) return false;
    out = getU32(rest_.data(), order_);
    advance(4);
    return true;
  }
  bool readI32(std::int32_t& out) {
    std::uint32_t v = 0;
    if (!readU32(v)) return false;
    out = static_cast<std::int32_t>(v);
    return true;
  }
  bool readU16(std::uint16_t& out) {
    if (rest_.size() < 2) return false;
    out = getU16(rest_.data(), order_);
    advance(2);
    return true;
  }
  bool skip(std::size_t n) {
    if (rest_.size() < n) return false;
    advance(n);
    return true;
  }
  std::size_t consumed() const { return consumed_; }
  std::size_t remaining() const { return rest_.size(); }
  ByteOrder order() const { return order_; }

 private:
  void advance(std::size_t n) {
    rest_ = rest_.subspan(n);
    consumed_ += n;
  }
  std::span<const unsigned char> rest_;
  ByteOrder order_;
  std::size_t consumed_ = 0;
};

}  // namespace indexer
