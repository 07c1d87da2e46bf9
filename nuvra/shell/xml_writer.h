// nuvra/shell/xml_writer.h
//
// XMLWriter: every XML file the client writes (hit, collocation, analysis,
// word and value listings, the XML companion of a saved query, the XML
// copy of a partition) goes through it. It owns the output file, writes
// the declaration (with a byte-order mark where the encoding needs one)
// and turns the client's two kinds of text into the bytes of the chosen
// encoding:
//   0      UTF-16LE with the byte-order mark FF FE
//   1      UTF-8 without a byte-order mark
//   other  ISO-8859-1; characters above U+00FF as "&#N;" references
// Narrow text (markup, numbers, server text) is the client's UTF-8 in
// which a decimal reference "&#N;" stands for the one character N; wide
// text (corpus words, hit text) is UTF-16 and is written as it is. In every
// encoding a line feed reaches the file as CR LF. A character above U+FFFF
// is one character everywhere: four bytes in UTF-8, a surrogate pair in
// UTF-16, one reference in ISO-8859-1.
//
// Calling order: construct, Open, WriteHeader, any number of Write and
// WriteW, Close. Writes are buffered; the first failure is kept and
// returned by Flush and Close, after which nothing more is written.
// Used on one thread at a time.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/file.h"
#include "platform/status.h"

namespace shell {

class CPersistentData;

class XMLWriter {
 public:
  enum Encoding { kUtf16 = 0, kUtf8 = 1, kLatin1 = 2 };

  // The user's choice: the shared persistent values "xml"/"encoding"
  // (default 0) and "xml"/"header" (default "").
  XMLWriter();
  explicit XMLWriter(const CPersistentData& persist);
  // A fixed encoding (the saved-query companion and the partition copy
  // pass 1); the header text is empty.
  explicit XMLWriter(int encoding);
  virtual ~XMLWriter();

  // Creates the file (an existing one is truncated); false when it cannot.
  bool Open(const std::filesystem::path& path);
  // FF FE in UTF-16, then the declaration through Write.
  void WriteHeader();
  void Write(std::string_view text);
  // The text up to its first NUL unit.
  void WriteW(std::u16string_view text);
  platform::Status Flush();
  platform::Status Close();
  // The first failure of a write so far (ok when none).
  const platform::Status& Failure() const { return failure_; }

  int GetEncoding() const { return encoding_; }
  // The user's header text of the XML set-up. No operation writes it.
  const std::string& GetHeaderText() const { return header_; }

  // "&" as "&amp;" and "<" as "&lt;"; nothing else changes.
  static std::string Escape(std::string_view text);
  static std::u16string EscapeW(std::u16string_view text);
  static std::string EscapeChar(char c);
  static std::u16string EscapeCharW(char16_t c);

  // The bytes of one character (a code point) in this writer's encoding.
  std::string EncodeChar(char32_t c) const;

 private:
  void Put(std::string_view bytes);

  platform::OutputFile file_;
  int encoding_ = kUtf16;
  std::string header_;
  platform::Status failure_;
};

}  // namespace shell
