// nuvra/shell/archive.cpp
#include "nuvra/shell/archive.h"

#include "platform/text.h"
#include "platform/utf_convert.h"

namespace shell {

namespace {

// Whether bytes are well-formed UTF-8 (the converter would otherwise put
// U+FFFD in place of an old file's 8-bit characters).
bool IsUtf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    char32_t c = 0;
    std::size_t length = 0;
    if (!platform::decodeUtf8At(bytes, i, c, length)) return false;
    i += length;
  }
  return true;
}

}  // namespace

void ArchiveWriter::WriteU16(std::uint16_t v) {
  bytes_ += static_cast<char>(v & 0xFF);
  bytes_ += static_cast<char>(v >> 8);
}

void ArchiveWriter::WriteInt32(std::int32_t v) {
  const auto u = static_cast<std::uint32_t>(v);
  for (int shift = 0; shift < 32; shift += 8) bytes_ += static_cast<char>((u >> shift) & 0xFF);
}

void ArchiveWriter::WriteLength(std::size_t n) {
  if (n < 0xFF) {
    bytes_ += static_cast<char>(n);
  } else if (n < 0xFFFE) {
    bytes_ += '\xFF';
    WriteU16(static_cast<std::uint16_t>(n));
  } else {
    bytes_ += '\xFF';
    WriteU16(0xFFFF);
    WriteInt32(static_cast<std::int32_t>(static_cast<std::uint32_t>(n)));
  }
}

void ArchiveWriter::WriteString(std::string_view text) {
  WriteLength(text.size());
  bytes_ += text;
}

void ArchiveWriter::WriteWideString(std::u16string_view text) {
  bytes_ += '\xFF';
  WriteU16(0xFFFE);
  WriteLength(text.size());
  for (char16_t u : text) WriteU16(static_cast<std::uint16_t>(u));
}

void ArchiveWriter::WriteTextString(std::string_view utf8) {
  bool ascii = true;
  for (char c : utf8) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii) WriteString(utf8);
  else WriteWideString(platform::utf8ToUtf16(utf8));
}

void ArchiveWriter::WriteObjectTag(std::string_view className, std::uint16_t schema) {
  for (const auto& [name, index] : classes_) {
    if (name != className) continue;
    if (index < 0x7FFF) {
      WriteU16(static_cast<std::uint16_t>(0x8000 | index));
    } else {
      WriteU16(0x7FFF);
      WriteInt32(static_cast<std::int32_t>(0x80000000u | index));
    }
    ++counter_;  // the object
    return;
  }
  WriteU16(0xFFFF);
  WriteU16(schema);
  WriteU16(static_cast<std::uint16_t>(className.size()));
  bytes_ += className;
  classes_.emplace_back(std::string(className), counter_++);
  ++counter_;  // the object
}

ArchiveReader::Tag ArchiveReader::ReadObjectTag(std::string& className, std::uint16_t& schema) {
  std::uint16_t tag = 0;
  if (!ReadU16(tag)) return Tag::kFail;
  if (tag == 0) return Tag::kNull;
  if (tag == 0xFFFF) {
    std::uint16_t length = 0;
    if (!ReadU16(schema) || !ReadU16(length)) return Tag::kFail;
    if (length == 0 || length > Remaining()) {
      Fail();
      return Tag::kFail;
    }
    className.assign(bytes_.substr(pos_, length));
    pos_ += length;
    for (char c : className)
      if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x80) {
        Fail();
        return Tag::kFail;
      }
    classes_.push_back({counter_++, className, schema});
    ++counter_;
    return Tag::kObject;
  }
  std::uint32_t index = 0;
  if (tag == 0x7FFF) {
    std::uint32_t big = 0;
    if (!ReadU32(big)) return Tag::kFail;
    if ((big & 0x80000000u) == 0) {
      Fail();
      return Tag::kFail;
    }
    index = big & 0x7FFFFFFFu;
  } else if ((tag & 0x8000) != 0) {
    index = tag & 0x7FFFu;
  } else {
    Fail();  // a reference to an object read before
    return Tag::kFail;
  }
  for (const ClassEntry& c : classes_) {
    if (c.index != index) continue;
    className = c.name;
    schema = c.schema;
    ++counter_;
    return Tag::kObject;
  }
  Fail();
  return Tag::kFail;
}

bool ArchiveReader::Fail() {
  pos_ = bytes_.size();
  return false;
}

bool ArchiveReader::ReadU8(std::uint8_t& v) {
  if (bytes_.size() - pos_ < 1) return Fail();
  v = static_cast<std::uint8_t>(bytes_[pos_++]);
  return true;
}

bool ArchiveReader::ReadU16(std::uint16_t& v) {
  if (bytes_.size() - pos_ < 2) return Fail();
  v = static_cast<std::uint16_t>(static_cast<unsigned char>(bytes_[pos_]) |
                                 static_cast<unsigned char>(bytes_[pos_ + 1]) << 8);
  pos_ += 2;
  return true;
}

bool ArchiveReader::ReadU32(std::uint32_t& v) {
  if (bytes_.size() - pos_ < 4) return Fail();
  v = 0;
  for (int k = 3; k >= 0; --k) v = v << 8 | static_cast<unsigned char>(bytes_[pos_ + static_cast<std::size_t>(k)]);
  pos_ += 4;
  return true;
}

bool ArchiveReader::ReadInt32(std::int32_t& v) {
  std::uint32_t u = 0;
  if (!ReadU32(u)) return false;
  v = static_cast<std::int32_t>(u);
  return true;
}

bool ArchiveReader::ReadRaw(bool& wide, std::string_view& raw, std::uint64_t& length) {
  wide = false;
  length = 0;
  for (;;) {
    std::uint8_t b = 0;
    if (!ReadU8(b)) return false;
    if (b < 0xFF) {
      length = b;
      break;
    }
    std::uint16_t w = 0;
    if (!ReadU16(w)) return false;
    if (w == 0xFFFE && !wide) {
      wide = true;  // the length follows in its own form
      continue;
    }
    if (w < 0xFFFF) {
      length = w;
      break;
    }
    std::uint32_t d = 0;
    if (!ReadU32(d)) return false;
    if (d == 0xFFFFFFFF) return Fail();  // a 64-bit length: never written here
    length = d;
    break;
  }
  const std::uint64_t bytes = wide ? length * 2 : length;
  if (bytes > bytes_.size() - pos_) return Fail();
  raw = bytes_.substr(pos_, static_cast<std::size_t>(bytes));
  pos_ += static_cast<std::size_t>(bytes);
  return true;
}

namespace {

std::u16string UnitsOf(std::string_view raw, std::uint64_t length) {
  std::u16string units(static_cast<std::size_t>(length), u'\0');
  for (std::size_t i = 0; i < units.size(); ++i)
    units[i] = static_cast<char16_t>(static_cast<unsigned char>(raw[2 * i]) |
                                     static_cast<unsigned char>(raw[2 * i + 1]) << 8);
  return units;
}

}  // namespace

bool ArchiveReader::ReadString(std::string& text) {
  bool wide = false;
  std::string_view raw;
  std::uint64_t length = 0;
  if (!ReadRaw(wide, raw, length)) return false;
  if (wide) text = platform::utf16ToUtf8(UnitsOf(raw, length));
  else text = IsUtf8(raw) ? std::string(raw) : platform::utf16ToUtf8(platform::latin1ToUtf16(raw));
  return true;
}

bool ArchiveReader::ReadWideString(std::u16string& text) {
  bool wide = false;
  std::string_view raw;
  std::uint64_t length = 0;
  if (!ReadRaw(wide, raw, length)) return false;
  if (wide) text = UnitsOf(raw, length);
  else text = IsUtf8(raw) ? platform::utf8ToUtf16(raw) : platform::latin1ToUtf16(raw);
  return true;
}

}  // namespace shell
