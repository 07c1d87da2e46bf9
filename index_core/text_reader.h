// index_core/text_reader.h
//
// Reads one corpus text (or an external entity of one) into memory, finds
// its character encoding (a Unicode signature, else the encoding declared in
// the XML declaration, else UTF-8), decodes it to UTF-16 for the XML parser,
// and converts parser positions (1-based line and UTF-16 column of the
// decoded text) back into byte offsets of the file as stored. The index
// keeps those offsets so that a byte range of the file can be cut out and
// decoded again later.
//
// Lines are broken by LF, CR LF (one break) and a lone CR. Byte offsets
// count from the start of the file, signature included, and are below
// 2^31: larger files are refused. Not thread-safe; one reader per file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <xercesc/framework/MemBufInputSource.hpp>

namespace indexer {

class LogSink;

class CTextReader {
 public:
  // Files of this size or more cannot be indexed: byte offsets are 32-bit
  // signed in the index.
  static constexpr std::uint64_t kMaxFileSize = std::uint64_t{1} << 31;

  // log receives the "error" entries of Read; it may be null and must
  // outlive the reader.
  CTextReader(std::u16string path, LogSink* log);
  virtual ~CTextReader();
  CTextReader(const CTextReader&) = delete;
  CTextReader& operator=(const CTextReader&) = delete;

  // Reads and decodes the whole file. On failure logs "Cannot open file %s",
  // "Error reading file %s" or "Bad encoding %s" (type "error") and returns
  // false; the reader then holds no text.
  bool Read();
  // Read in two steps, so that the first can run ahead on another thread:
  // Load reads and decodes and logs nothing; ReportLoad then logs what Read
  // would have and returns what Read would have. Nothing else may use the
  // reader while Load runs.
  bool Load();
  bool ReportLoad();

  // A new memory input source over the decoded text, for the parser; its
  // system identifier is the path. It points into this reader, which must
  // outlive the parse.
  std::unique_ptr<xercesc::MemBufInputSource> InputSource() const;

  // Byte offset in the file of (line, column); line 0 gives 0. The two
  // differ only in the cache that keeps their last answer. Positions past a
  // line's end give the offset behind its break; lines past the last give
  // the file size.
  std::uint32_t ByteOffsetA(int line, int column);
  std::uint32_t ByteOffsetB(int line, int column);

  const std::u16string& path() const { return path_; }
  // The encoding found (an ICU converter name); empty before Read.
  const std::string& encoding() const { return encoding_; }
  std::uint32_t signatureLength() const { return signatureLength_; }
  std::u16string_view text() const { return text_; }
  std::size_t unitCount() const { return text_.size(); }
  std::size_t lineCount() const { return lineStart_.size(); }
  // Units of a line (1-based) without its break; 0 for a line it lacks.
  int lineLength(int line) const {
    return line >= 1 && static_cast<std::size_t>(line) <= lineLength_.size()
               ? static_cast<int>(lineLength_[static_cast<std::size_t>(line) - 1])
               : 0;
  }
  // Bytes that are not text in the encoding (a stray or truncated
  // sequence, an encoded surrogate, an overlong form; bytes a legacy
  // encoding leaves unassigned) decode to U+FFFD. How many substitutions
  // there were, and the line and column where each run of them begins
  // among the first kMaxBadSequences.
  static constexpr std::size_t kMaxBadSequences = 100;
  struct Place {
    int line = 0;
    int column = 0;
  };
  std::size_t badSequenceCount() const { return badCount_; }
  std::vector<Place> badSequences() const;
  // File bytes (after the signature) that produced unit i.
  std::uint32_t unitByteCount(std::size_t i) const {
    const std::uint8_t c = unitBytes_[i];
    return c != kUnitCountEscape ? c : largeUnitByteCount(i);
  }

 private:
  struct PositionCache {
    int line = -1;
    int column = -1;
    std::uint32_t offset = 0;
  };

  bool findEncodingAndDecode(const std::string& bytes);
  bool decode(const char* begin, const char* end);
  void setUnitByteCount(std::size_t i, std::uint32_t count);
  std::uint32_t largeUnitByteCount(std::size_t i) const;
  void buildTables();
  // Bytes (after the signature) before unit u, 0 <= u <= unitCount().
  std::uint32_t offsetOfUnit(std::size_t u) const;
  std::uint32_t byteOffset(int line, int column, PositionCache& cache) const;
  bool load();
  void noteFailure(const char16_t* format);
  void clear();

  std::u16string path_;
  LogSink* log_;
  std::u16string failure_;  // the error entry of the last Load, empty when it succeeded
  bool loaded_ = false;     // what the last Load returned
  std::string encoding_;
  std::uint32_t signatureLength_ = 0;
  std::u16string text_;
  std::uint32_t bytesConsumed_ = 0;
  // One byte per unit: the file bytes that produced it. A count above 254
  // (possible only with stateful encodings) is kUnitCountEscape here and
  // the real count lives in largeCounts_.
  static constexpr std::uint8_t kUnitCountEscape = 255;
  std::vector<std::uint8_t> unitBytes_;
  std::unordered_map<std::size_t, std::uint32_t> largeCounts_;
  // offsetOfUnit(k * kCheckpointStride) for every k; keeps every position
  // query to a bounded walk, in whatever order queries come.
  static constexpr std::size_t kCheckpointStride = 64;
  std::vector<std::uint32_t> checkpoints_;
  // Per stride: the byte count shared by all its units, or
  // kUnitCountEscape when they differ (offsetOfUnit then walks).
  std::vector<std::uint8_t> strideUnits_;
  // Per line (index = line - 1): first unit, length in units without the
  // break, byte offset (after the signature) behind the break; the last
  // line ends at the total byte count.
  std::vector<std::uint32_t> lineStart_;
  std::vector<std::uint32_t> lineLength_;
  std::vector<std::uint32_t> lineEnd_;
  PositionCache cacheA_;
  PositionCache cacheB_;
  std::vector<std::size_t> badUnits_;  // unit indexes of substitutions
  std::size_t badCount_ = 0;
};

}  // namespace indexer
