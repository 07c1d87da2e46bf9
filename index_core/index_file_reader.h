// index_core/index_file_reader.h
//
// CIndexFileReader: one index file mapped into memory and read in the byte
// order of its index. Every access is bounds-checked by the caller through
// has(); the decoders never read past the end of the file. Loaders report a
// damaged file through reportDamaged, which names the file.
// Not thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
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

// Fixed-size records of an index file, Size bytes each, decoded by Decode
// in its byte order as they are read: a view over the mapped file, valid as
// long as the reader.
template <class T, std::size_t Size, T (*Decode)(const unsigned char*, indexer::ByteOrder)>
class DecodedValues {
 public:
  DecodedValues() = default;
  DecodedValues(const unsigned char* bytes, std::size_t count, indexer::ByteOrder order)
      : bytes_(bytes), count_(count), order_(order) {}
  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  // Precondition: i < size().
  T operator[](std::size_t i) const { return Decode(bytes_ + Size * i, order_); }
  // Values [offset, offset + count). Precondition: offset + count <= size().
  DecodedValues subspan(std::size_t offset, std::size_t count) const {
    return DecodedValues(bytes_ + Size * offset, count, order_);
  }

  class Iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = T;
    Iterator() = default;
    Iterator(const DecodedValues* values, std::size_t i) : values_(values), i_(i) {}
    T operator*() const { return (*values_)[i_]; }
    Iterator& operator++() {
      ++i_;
      return *this;
    }
    Iterator operator++(int) {
      Iterator before = *this;
      ++i_;
      return before;
    }
    bool operator==(const Iterator& o) const { return i_ == o.i_; }

   private:
    const DecodedValues* values_ = nullptr;
    std::size_t i_ = 0;
  };
  Iterator begin() const { return Iterator(this, 0); }
  Iterator end() const { return Iterator(this, count_); }

 private:
  const unsigned char* bytes_ = nullptr;
  std::size_t count_ = 0;
  indexer::ByteOrder order_ = indexer::ByteOrder::kLittle;
};

// Integers of an index file.
using Int32Values = DecodedValues<std::int32_t, 4, indexer::getI32>;

// "The file %s is damaged: %s\n" with the path and what is wrong.
void reportDamaged(BootReport& report, std::u16string_view path, std::string_view what);

// The integer as text, for messages.
inline std::string num(std::int64_t v) { return platform::decimal(v); }

}  // namespace server::index
