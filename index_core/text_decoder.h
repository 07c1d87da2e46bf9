// index_core/text_decoder.h
//
// Reads bytes of a text entity's file back as UTF-16 with the ICU
// converter of the entity's recorded encoding, and maps byte offsets
// inside the bytes to unit indexes of the text. Both servers show hits
// from the source files through it. One converter per encoding name is
// opened on first use and kept.
//
// Encodings whose converters keep state across bytes (ISO-2022, UTF-7,
// SCSU, BOCU-1, HZ, stateful EBCDIC, and UTF-16/UTF-32 whose byte order
// only a signature gives) cannot be decoded from the middle of a file:
// for them fromStart() is true and the caller reads from the file's start
// and skips what lies before the range.
// Not thread-safe: each caller keeps its own decoder.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

struct UConverter;

namespace indexer {

class TextDecoder {
 public:
  TextDecoder() = default;
  ~TextDecoder();
  TextDecoder(const TextDecoder&) = delete;
  TextDecoder& operator=(const TextDecoder&) = delete;

  // Makes the converter of the encoding the current one, reset. False when
  // ICU has none of that name (the current one is then none).
  bool Select(std::u16string_view encoding);
  // Whether the current converter must start at the file's start.
  bool fromStart() const { return current_ != nullptr && current_->fromStart; }

  // Decodes bytes with the current converter into text. The units made
  // from the bytes before skip are dropped; start and end go in as byte
  // offsets into bytes and come out as the indexes, in text, of the first
  // units whose bytes begin at or after them (the text's length when none
  // does). False when there is no current converter or ICU fails.
  bool Decode(std::string_view bytes, std::int64_t skip, std::int64_t& start, std::int64_t& end,
              std::u16string& text);

 private:
  struct Converter {
    UConverter* cnv = nullptr;
    bool fromStart = false;
  };
  std::map<std::u16string, Converter, std::less<>> converters_;
  Converter* current_ = nullptr;
};

}  // namespace indexer
