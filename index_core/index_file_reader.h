// index_core/index_file_reader.h
//
// CIndexFileReader: one index file mapped into memory and read in the byte
// order of its index. Every access is bounds-checked by the caller through
// has(); the decoders never read past the end of the file. Loaders report a
// damaged file through reportDamaged, which names the file.
// Not thread-safe.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "index_core/boot_report.h"
#include "index_core/index_codec.h"
#include "platform/format.h"
#include "platform/mapped_file.h"

namespace server::index {

using indexer::ByteOrder;

class CIndexFileReader {
 public:
  // Maps the file. NotFound when it does not exist.
  platform::Status open(std::u16string_view path, ByteOrder order,
                        platform::MappedFile::Access access = platform::MappedFile::Access::kSequential);
  void close() { file_.close(); }
  bool isOpen() const { return file_.isOpen(); }

  std::uint64_t size() const { return file_.size(); }
  // True when [offset, offset + length) lies inside the file (no overflow).
  bool has(std::uint64_t offset, std::uint64_t length) const {
    return offset <= size() && length <= size() - offset;
  }
  // Preconditions: has(offset, 4) / has(offset, 2) / has(offset, length).
  std::int32_t i32(std::uint64_t offset) const {
    return indexer::getI32(file_.bytes().data() + offset, order_);
  }
  char16_t u16(std::uint64_t offset) const {
    return static_cast<char16_t>(indexer::getU16(file_.bytes().data() + offset, order_));
  }
  std::span<const unsigned char> bytes(std::uint64_t offset, std::uint64_t length) const {
    return file_.bytes().subspan(offset, length);
  }

  ByteOrder order() const { return order_; }
  void setOrder(ByteOrder order) { order_ = order; }
  const std::u16string& path() const { return path_; }

 private:
  platform::MappedFile file_;
  ByteOrder order_ = ByteOrder::kLittle;
  std::u16string path_;
};

// "The file %s is damaged: %s\n" with the path and what is wrong.
void reportDamaged(BootReport& report, std::u16string_view path, std::string_view what);

// The integer as text, for messages.
inline std::string num(std::int64_t v) { return platform::decimal(v); }

}  // namespace server::index
