// nuvra/shell/archive.h
//
// The archive form of the client's small binary files (the colour file
// dulp.cols, partition files): little-endian integers, and strings as a
// length and the characters without a terminator. The length is one byte
// when below 255; else the byte 0xFF and a 16-bit length when below 0xFFFE;
// else 0xFF, the 16-bit value 0xFFFF and a 32-bit length. Strings are
// written as the client's UTF-8 bytes. Read back, the wide form is taken
// too (0xFF and the 16-bit value 0xFFFE before the length, then that many
// UTF-16 units), and narrow bytes that are no UTF-8 are taken as Latin-1,
// the 8-bit text of files written by earlier clients.
//
// Readers check every length against the bytes left before they allocate.
// Not thread-safe per object.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace shell {

class ArchiveWriter {
 public:
  void WriteInt32(std::int32_t v);
  void WriteString(std::string_view text);
  const std::string& Bytes() const { return bytes_; }

 private:
  void WriteU16(std::uint16_t v);
  std::string bytes_;
};

class ArchiveReader {
 public:
  explicit ArchiveReader(std::string_view bytes) : bytes_(bytes) {}
  // False at the end of the data or when a value is cut short; the reader
  // then stays at the end.
  bool ReadInt32(std::int32_t& v);
  bool ReadString(std::string& text);
  bool AtEnd() const { return pos_ >= bytes_.size(); }
  std::size_t Position() const { return pos_; }

 private:
  bool ReadU8(std::uint8_t& v);
  bool ReadU16(std::uint16_t& v);
  bool ReadU32(std::uint32_t& v);
  bool Fail();

  std::string_view bytes_;
  std::size_t pos_ = 0;
};

}  // namespace shell
