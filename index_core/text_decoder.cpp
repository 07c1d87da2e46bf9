// index_core/text_decoder.cpp
#include "index_core/text_decoder.h"

#include <algorithm>
#include <vector>

#include <unicode/ucnv.h>

#include "platform/text.h"

namespace indexer {

TextDecoder::~TextDecoder() {
  for (auto& [name, c] : converters_) ucnv_close(c.cnv);
}

bool TextDecoder::Select(std::u16string_view encoding) {
  current_ = nullptr;
  auto it = converters_.find(encoding);
  if (it == converters_.end()) {
    UErrorCode status = U_ZERO_ERROR;
    const std::string narrow = platform::utf16ToUtf8(encoding);
    UConverter* cnv = narrow.empty() ? nullptr : ucnv_open(narrow.c_str(), &status);
    if (cnv == nullptr || U_FAILURE(status)) {
      if (cnv != nullptr) ucnv_close(cnv);
      return false;
    }
    bool stateful = false;
    switch (ucnv_getType(cnv)) {
      case UCNV_ISO_2022:
      case UCNV_UTF7:
      case UCNV_IMAP_MAILBOX:
      case UCNV_SCSU:
      case UCNV_BOCU1:
      case UCNV_HZ:
      case UCNV_EBCDIC_STATEFUL:
      case UCNV_UTF16:
      case UCNV_UTF32:
        stateful = true;
        break;
      default:
        break;
    }
    it = converters_.emplace(std::u16string(encoding), Converter{cnv, stateful}).first;
  }
  ucnv_resetToUnicode(it->second.cnv);
  current_ = &it->second;
  return true;
}

namespace {

// Whether byte i of UTF-8 bytes begins a character (or is the end) and the
// bytes before it end one: a converter run up to i then emits exactly the
// units of the bytes before i.
bool utf8Boundary(std::string_view bytes, std::int64_t i) {
  if (i <= 0 || i >= static_cast<std::int64_t>(bytes.size())) return true;
  auto byte = [&](std::int64_t k) { return static_cast<unsigned char>(bytes[static_cast<std::size_t>(k)]); };
  if ((byte(i) & 0xC0) == 0x80) return false;
  std::int64_t lead = i - 1;
  while (lead > i - 4 && lead > 0 && (byte(lead) & 0xC0) == 0x80) --lead;
  const unsigned char c = byte(lead);
  const std::int64_t length = c < 0x80 ? 1 : c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 1;
  return i - lead == length;
}

}  // namespace

bool TextDecoder::Decode(std::string_view bytes, std::int64_t skip, std::int64_t& start,
                         std::int64_t& end, std::u16string& out) {
  if (current_ == nullptr) return false;
  UConverter* cnv = current_->cnv;
  ucnv_resetToUnicode(cnv);
  const std::int64_t size = static_cast<std::int64_t>(bytes.size());
  const UConverterType type = ucnv_getType(cnv);
  const bool singleByte = type == UCNV_SBCS || type == UCNV_LATIN_1 || type == UCNV_US_ASCII;
  if (skip == 0 && 0 <= start && start <= end && end <= size &&
      (singleByte || (type == UCNV_UTF8 && utf8Boundary(bytes, start) && utf8Boundary(bytes, end)))) {
    // Start and end lie between characters: three runs of the converter
    // count the units before each, without an offset for every unit.
    // These encodings give at most one unit per byte.
    std::u16string text(bytes.size() + 4, u'\0');
    char16_t* target = text.data();
    char16_t* const limit = text.data() + text.size();
    const char* source = bytes.data();
    UErrorCode status = U_ZERO_ERROR;
    const std::int64_t cuts[3] = {start, end, size};
    std::int64_t units[3] = {0, 0, 0};
    for (int k = 0; k < 3 && U_SUCCESS(status); ++k) {
      ucnv_toUnicode(cnv, &target, limit, &source, bytes.data() + cuts[k], nullptr, k == 2, &status);
      units[k] = target - text.data();
    }
    if (U_SUCCESS(status)) {
      text.resize(static_cast<std::size_t>(units[2]));
      start = units[0];
      end = units[1];
      out = std::move(text);
      return true;
    }
    ucnv_resetToUnicode(cnv);  // the general way below
  }
  // Most encodings give at most one unit per byte; the buffer grows for
  // those that give more.
  std::u16string text(bytes.size() + 16, u'\0');
  std::vector<int32_t> offsets(text.size());
  const char* source = bytes.data();
  const char* sourceEnd = bytes.data() + bytes.size();
  std::size_t produced = 0;
  UErrorCode status = U_ZERO_ERROR;
  for (;;) {
    char16_t* target = text.data() + produced;
    const char* callStart = source;
    status = U_ZERO_ERROR;
    ucnv_toUnicode(cnv, &target, text.data() + text.size(), &source, sourceEnd, offsets.data() + produced, true,
                   &status);
    const std::size_t got = static_cast<std::size_t>(target - (text.data() + produced));
    const std::int32_t base = static_cast<std::int32_t>(callStart - bytes.data());
    for (std::size_t i = produced; i < produced + got; ++i)
      if (offsets[i] >= 0) offsets[i] += base;
    produced += got;
    if (status != U_BUFFER_OVERFLOW_ERROR) break;
    text.resize(text.size() * 2);
    offsets.resize(text.size());
  }
  if (U_FAILURE(status)) return false;
  // A unit the converter made from its own state (offset −1) belongs to the
  // bytes of the unit before it.
  std::int64_t previous = 0;
  std::size_t first = 0;  // the first unit kept
  bool haveFirst = false;
  std::int64_t mappedStart = -1, mappedEnd = -1;
  for (std::size_t i = 0; i < produced; ++i) {
    const std::int64_t at = offsets[i] >= 0 ? std::max<std::int64_t>(offsets[i], previous) : previous;
    previous = at;
    if (!haveFirst && at >= skip) {
      first = i;
      haveFirst = true;
    }
    if (mappedStart < 0 && at >= start) mappedStart = static_cast<std::int64_t>(i);
    if (mappedEnd < 0 && at >= end) mappedEnd = static_cast<std::int64_t>(i);
  }
  if (!haveFirst) first = produced;
  if (mappedStart < 0) mappedStart = static_cast<std::int64_t>(produced);
  if (mappedEnd < 0) mappedEnd = static_cast<std::int64_t>(produced);
  start = std::max<std::int64_t>(mappedStart, static_cast<std::int64_t>(first)) - static_cast<std::int64_t>(first);
  end = std::max<std::int64_t>(mappedEnd, static_cast<std::int64_t>(first)) - static_cast<std::int64_t>(first);
  text.resize(produced);
  text.erase(0, first);
  out = std::move(text);
  return true;
}

}  // namespace indexer
