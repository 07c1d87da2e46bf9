// index_core/text_reader.cpp
#include "index_core/text_reader.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include <unicode/ucnv.h>

#include "index_core/log_sink.h"
#include "platform/file.h"
#include "platform/format.h"
#include "platform/path.h"

namespace indexer {

namespace {

constexpr std::size_t kMaxEncodingName = 128;

bool isXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The encoding named by an XML declaration at the start of bytes, or empty.
// The declaration ends at its first ">"; the value may stand in either
// kind of quotes and "=" may have blanks around it, as XML allows.
std::string declaredEncoding(const std::string& bytes) {
  if (bytes.compare(0, 5, "<?xml") != 0) return {};
  std::size_t end = bytes.find('>');
  if (end == std::string::npos) return {};
  std::string_view decl(bytes.data(), end);
  std::size_t pos = 5;
  while (true) {
    pos = decl.find("encoding", pos);
    if (pos == std::string_view::npos) return {};
    bool standsAlone = isXmlSpace(decl[pos - 1]);
    pos += 8;
    if (standsAlone) break;
  }
  while (pos < decl.size() && isXmlSpace(decl[pos])) ++pos;
  if (pos >= decl.size() || decl[pos] != '=') return {};
  ++pos;
  while (pos < decl.size() && isXmlSpace(decl[pos])) ++pos;
  if (pos >= decl.size() || (decl[pos] != '"' && decl[pos] != '\'')) return {};
  char quote = decl[pos++];
  std::size_t close = decl.find(quote, pos);
  if (close == std::string_view::npos) return {};
  std::string_view value = decl.substr(pos, std::min(close - pos, kMaxEncodingName));
  return std::string(value);
}

bool isBreak(char16_t c) { return c == u'\n' || c == u'\r'; }

// Where the converter met bytes that are not text in the encoding: the
// unit index of each substitution character it put in their place.
struct BadBytes {
  const char16_t* chunk = nullptr;  // the chunk being decoded
  std::size_t at = 0;               // its first unit's index in the text
  std::vector<std::size_t>* units;
  std::size_t* count;
};

void recordBadBytes(const void* context, UConverterToUnicodeArgs* args, const char* codeUnits,
                    int32_t length, UConverterCallbackReason reason, UErrorCode* err) {
  if (reason == UCNV_UNASSIGNED || reason == UCNV_ILLEGAL || reason == UCNV_IRREGULAR) {
    const auto* bad = static_cast<const BadBytes*>(context);
    if (bad->units->size() < CTextReader::kMaxBadSequences)
      bad->units->push_back(bad->at + static_cast<std::size_t>(args->target - bad->chunk));
    ++*bad->count;
  }
  UCNV_TO_U_CALLBACK_SUBSTITUTE(nullptr, args, codeUnits, length, reason, err);
}

}  // namespace

CTextReader::CTextReader(std::u16string path, LogSink* log)
    : path_(std::move(path)), log_(log) {}

CTextReader::~CTextReader() = default;

void CTextReader::noteFailure(const char16_t* format) {
  failure_ = platform::format(format, path_);
}

void CTextReader::clear() {
  text_.clear();
  text_.shrink_to_fit();
  unitBytes_.clear();
  unitBytes_.shrink_to_fit();
  largeCounts_.clear();
  checkpoints_.clear();
  strideUnits_.clear();
  lineStart_.clear();
  lineLength_.clear();
  lineEnd_.clear();
  bytesConsumed_ = 0;
  cacheA_ = {};
  cacheB_ = {};
  badUnits_.clear();
  badCount_ = 0;
}

bool CTextReader::Read() {
  Load();
  return ReportLoad();
}

bool CTextReader::ReportLoad() {
  if (!failure_.empty() && log_ != nullptr) log_->log(u"error", failure_);
  return loaded_;
}

bool CTextReader::Load() {
  loaded_ = false;
  loaded_ = load();
  return loaded_;
}

bool CTextReader::load() {
  clear();
  failure_.clear();
  platform::InputFile in;
  if (!in.open(platform::fsPath(path_))) {
    noteFailure(u"Cannot open file %s");
    return false;
  }
  // Refused before anything is allocated: offsets past 2^31-1 would not
  // fit the index, and a cut text would be indexed wrongly.
  if (in.size() >= kMaxFileSize) {
    noteFailure(u"Error reading file %s");
    return false;
  }
  std::string bytes(static_cast<std::size_t>(in.size()), '\0');
  if (!bytes.empty() && !in.readAt(0, bytes.data(), bytes.size())) {
    noteFailure(u"Error reading file %s");
    return false;
  }
  in.close();
  if (!findEncodingAndDecode(bytes)) {
    clear();
    return false;
  }
  buildTables();
  return true;
}

bool CTextReader::findEncodingAndDecode(const std::string& bytes) {
  UErrorCode status = U_ZERO_ERROR;
  int32_t signature = 0;
  const char* name = ucnv_detectUnicodeSignature(
      bytes.data(), static_cast<int32_t>(std::min<std::size_t>(bytes.size(), 64)), &signature,
      &status);
  if (U_SUCCESS(status) && name != nullptr) {
    encoding_ = name;
    signatureLength_ = static_cast<std::uint32_t>(signature);
  } else {
    encoding_ = declaredEncoding(bytes);
    if (encoding_.empty()) encoding_ = "UTF-8";
    signatureLength_ = 0;
  }
  return decode(bytes.data() + signatureLength_, bytes.data() + bytes.size());
}

bool CTextReader::decode(const char* begin, const char* end) {
  UErrorCode status = U_ZERO_ERROR;
  UConverter* cnv = ucnv_open(encoding_.c_str(), &status);
  if (U_FAILURE(status) || cnv == nullptr) {
    failure_ = platform::format(u"Bad encoding %s", encoding_);
    return false;
  }
  std::size_t size = static_cast<std::size_t>(end - begin);
  bool wide = encoding_.find("16") != std::string::npos || encoding_.find("32") != std::string::npos;
  text_.reserve(wide ? size / 2 : size);
  unitBytes_.reserve(text_.capacity());

  // Decoded a chunk at a time, so only the chunk needs the converter's
  // offset of every unit. The byte count of a unit is the distance from its
  // offset to the next unit's (the first unit's from 0, the last unit's to
  // the end); offsets never go back, and a unit the converter made from its
  // own state (offset -1) takes the offset of the unit before.
  constexpr std::size_t kChunk = 1 << 16;
  std::vector<char16_t> chunk(kChunk);
  std::vector<int32_t> offsets(kChunk);
  std::int64_t previousStart = 0;
  const char* source = begin;
  // Bytes that are not text still decode (to U+FFFD, as the parser would
  // read them), but where they stand is kept for the log.
  BadBytes bad{chunk.data(), 0, &badUnits_, &badCount_};
  ucnv_setToUCallBack(cnv, recordBadBytes, &bad, nullptr, nullptr, &status);
  do {
    char16_t* target = chunk.data();
    const char* callStart = source;
    bad.at = text_.size();
    status = U_ZERO_ERROR;
    ucnv_toUnicode(cnv, &target, chunk.data() + kChunk, &source, end, offsets.data(), true,
                   &status);
    const std::size_t got = static_cast<std::size_t>(target - chunk.data());
    const std::size_t at = text_.size();
    text_.append(chunk.data(), got);
    unitBytes_.resize(at + got, 0);
    const std::int64_t base = callStart - begin;
    for (std::size_t i = 0; i < got; ++i) {
      std::int64_t start = previousStart;
      if (offsets[i] >= 0) start = std::max(start, offsets[i] + base);
      if (at + i > 0) {
        setUnitByteCount(at + i - 1, static_cast<std::uint32_t>(start - previousStart));
        previousStart = start;
      }
    }
  } while (status == U_BUFFER_OVERFLOW_ERROR);
  ucnv_close(cnv);
  if (U_FAILURE(status) || source != end) {
    noteFailure(u"Error reading file %s");
    return false;
  }
  if (!text_.empty())
    setUnitByteCount(text_.size() - 1,
                     static_cast<std::uint32_t>(static_cast<std::int64_t>(size) - previousStart));
  bytesConsumed_ = static_cast<std::uint32_t>(size);
  return true;
}

std::vector<CTextReader::Place> CTextReader::badSequences() const {
  std::vector<Place> out;
  for (std::size_t k = 0; k < badUnits_.size(); ++k) {
    // One sequence can give several substitutions in a row: one place.
    const std::size_t u = badUnits_[k];
    if (k > 0 && badUnits_[k - 1] + 1 == u) continue;
    const auto next = std::upper_bound(lineStart_.begin(), lineStart_.end(), u);
    const std::size_t line = static_cast<std::size_t>(next - lineStart_.begin());
    if (line == 0) continue;
    out.push_back({static_cast<int>(line), static_cast<int>(u - lineStart_[line - 1]) + 1});
  }
  return out;
}

void CTextReader::setUnitByteCount(std::size_t i, std::uint32_t count) {
  if (count >= kUnitCountEscape) [[unlikely]] {
    unitBytes_[i] = kUnitCountEscape;
    largeCounts_[i] = count;
  } else {
    unitBytes_[i] = static_cast<std::uint8_t>(count);
  }
}

std::uint32_t CTextReader::largeUnitByteCount(std::size_t i) const { return largeCounts_.at(i); }

void CTextReader::buildTables() {
  std::size_t n = text_.size();
  checkpoints_.assign(n / kCheckpointStride + 1, 0);
  strideUnits_.assign(n / kCheckpointStride + 1, 0);
  lineStart_.assign(1, 0);
  std::uint32_t offset = 0;
  std::uint32_t lineBegin = 0;
  for (std::size_t k = 0; k * kCheckpointStride < n; ++k) {
    // A stride whose units all come from the same number of bytes (all of
    // them in a single-byte or ASCII text) needs no walk later.
    const std::size_t end = std::min(n, (k + 1) * kCheckpointStride);
    const std::uint8_t first = unitBytes_[k * kCheckpointStride];
    bool uniform = first != kUnitCountEscape;
    for (std::size_t i = k * kCheckpointStride + 1; i < end && uniform; ++i)
      uniform = unitBytes_[i] == first;
    strideUnits_[k] = uniform ? first : kUnitCountEscape;
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (i % kCheckpointStride == 0) checkpoints_[i / kCheckpointStride] = offset;
    offset += unitByteCount(i);
    char16_t c = text_[i];
    if (!isBreak(c)) continue;
    std::uint32_t length = static_cast<std::uint32_t>(i) - lineBegin;
    if (c == u'\r' && i + 1 < n && text_[i + 1] == u'\n') {
      ++i;
      if (i % kCheckpointStride == 0) checkpoints_[i / kCheckpointStride] = offset;
      offset += unitByteCount(i);
    }
    lineLength_.push_back(length);
    lineEnd_.push_back(offset);
    lineBegin = static_cast<std::uint32_t>(i + 1);
    lineStart_.push_back(lineBegin);
  }
  if (n % kCheckpointStride == 0) checkpoints_[n / kCheckpointStride] = offset;
  lineLength_.push_back(static_cast<std::uint32_t>(n) - lineBegin);
  lineEnd_.push_back(bytesConsumed_);
}

std::uint32_t CTextReader::offsetOfUnit(std::size_t u) const {
  std::size_t k = u / kCheckpointStride;
  std::uint32_t offset = checkpoints_[k];
  const std::size_t from = k * kCheckpointStride;
  if (strideUnits_[k] != kUnitCountEscape)
    return offset + static_cast<std::uint32_t>(strideUnits_[k]) * static_cast<std::uint32_t>(u - from);
  // Summed without a branch per unit; a count too large for its byte
  // (only from stateful encodings) sends the walk the long way.
  std::uint32_t sum = 0;
  bool escaped = false;
  for (std::size_t i = from; i < u; ++i) {
    sum += unitBytes_[i];
    escaped |= unitBytes_[i] == kUnitCountEscape;
  }
  if (!escaped) return offset + sum;
  for (std::size_t i = from; i < u; ++i) offset += unitByteCount(i);
  return offset;
}

std::uint32_t CTextReader::byteOffset(int line, int column, PositionCache& cache) const {
  if (line <= 0) return 0;
  if (line == cacheA_.line && column == cacheA_.column) return cacheA_.offset;
  if (line == cacheB_.line && column == cacheB_.column) return cacheB_.offset;
  std::uint32_t relative;
  if (lineStart_.empty()) {
    relative = 0;  // nothing read
  } else if (static_cast<std::size_t>(line) > lineStart_.size()) {
    relative = bytesConsumed_;
  } else {
    auto l = static_cast<std::size_t>(line - 1);
    std::uint32_t into = column <= 1 ? 0 : static_cast<std::uint32_t>(column - 1);
    if (into == 0)
      relative = l == 0 ? 0 : lineEnd_[l - 1];
    else if (into <= lineLength_[l])
      relative = offsetOfUnit(lineStart_[l] + into);
    else
      relative = lineEnd_[l];
  }
  cache = {line, column, signatureLength_ + relative};
  return cache.offset;
}

std::uint32_t CTextReader::ByteOffsetA(int line, int column) {
  return byteOffset(line, column, cacheA_);
}

std::uint32_t CTextReader::ByteOffsetB(int line, int column) {
  return byteOffset(line, column, cacheB_);
}

std::unique_ptr<xercesc::MemBufInputSource> CTextReader::InputSource() const {
  // The units are in the machine's byte order; say which, so the parser
  // needs no signature and ignores the encoding the text declares.
  const XMLCh* encoding =
      std::endian::native == std::endian::little ? u"UTF-16LE" : u"UTF-16BE";
  auto source = std::make_unique<xercesc::MemBufInputSource>(
      reinterpret_cast<const XMLByte*>(text_.data()), text_.size() * sizeof(char16_t),
      path_.c_str(), false);
  source->setEncoding(encoding);
  return source;
}

}  // namespace indexer
