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
// Objects are written as the class library's archive writes them: the
// first object of a class carries the new-class tag 0xFFFF, its schema
// number (16 bits), the length of its class name (16 bits) and the name in
// ASCII; a later object of a class met before carries 0x8000 plus the
// class's index; a missing object is the 16-bit 0. Classes and objects
// share one counter, from 1, in the order first written; an index of
// 0x7FFF and above is the tag 0x7FFF followed by 0x80000000 plus the index
// in 32 bits.
//
// Readers check every length against the bytes left before they allocate.
// Not thread-safe per object.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace shell {

class ArchiveWriter {
 public:
  void WriteU8(std::uint8_t v) { bytes_ += static_cast<char>(v); }
  void WriteU16(std::uint16_t v);
  void WriteInt32(std::int32_t v);
  void WriteString(std::string_view text);
  // UTF-8 text as the class library's readers of either kind take it: in
  // the narrow form when it is ASCII, else in the UTF-16 form, so that no
  // reader has to guess a code page.
  void WriteTextString(std::string_view utf8);
  // UTF-16 text in the UTF-16 form: 0xFF, the word 0xFFFE, the length as
  // for a narrow string, the units.
  void WriteWideString(std::u16string_view text);
  // The tag before an object's own data (see the file comment).
  void WriteObjectTag(std::string_view className, std::uint16_t schema);
  void WriteNullObject() { WriteU16(0); }
  const std::string& Bytes() const { return bytes_; }

 private:
  void WriteLength(std::size_t n);
  std::string bytes_;
  std::uint32_t counter_ = 1;                       // the next class or object index
  std::vector<std::pair<std::string, std::uint32_t>> classes_;  // name -> index
};

class ArchiveReader {
 public:
  explicit ArchiveReader(std::string_view bytes) : bytes_(bytes) {}
  // False at the end of the data or when a value is cut short; the reader
  // then stays at the end.
  bool ReadInt32(std::int32_t& v);
  bool ReadString(std::string& text);
  // Either form, as UTF-16 (narrow bytes as UTF-8, else Latin-1).
  bool ReadWideString(std::u16string& text);
  bool AtEnd() const { return pos_ >= bytes_.size(); }
  std::size_t Position() const { return pos_; }
  std::size_t Remaining() const { return bytes_.size() - pos_; }
  bool ReadU8(std::uint8_t& v);
  bool ReadU16(std::uint16_t& v);
  bool ReadU32(std::uint32_t& v);

  // An object's tag. kObject gives its class name and the schema stored
  // with the class; kNull a missing object; kFail a tag that is cut short,
  // names a class not met, refers back to an object (never written by this
  // system's files) or a class name that is no ASCII.
  enum class Tag { kObject, kNull, kFail };
  Tag ReadObjectTag(std::string& className, std::uint16_t& schema);

 private:
  bool Fail();
  // A string's stored form: whether it is UTF-16, its bytes and its length
  // in characters.
  bool ReadRaw(bool& wide, std::string_view& raw, std::uint64_t& length);
  struct ClassEntry {
    std::uint32_t index;
    std::string name;
    std::uint16_t schema;
  };
  std::uint32_t counter_ = 1;
  std::vector<ClassEntry> classes_;

  std::string_view bytes_;
  std::size_t pos_ = 0;
};

}  // namespace shell
