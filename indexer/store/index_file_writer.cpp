// indexer/store/index_file_writer.cpp
#include "indexer/store/index_file_writer.h"

#include <algorithm>

#include "indexer/errors.h"
#include "index_core/index_codec.h"

namespace indexer {

// Forwards each operation to a platform output file and turns a failed status into an exception,
// so callers carry no status checks. A failed write or seek goes through fail, which abandons the
// output before throwing; a failed open or close throws directly.
void IndexFileWriter::open(const std::filesystem::path& path, std::string label,
                           platform::OutputFile::Mode mode) {
  label_ = std::move(label);
  platform::Status s = out_.open(path, mode);
  if (!s) throw CDiskWriteErr(label_, 0, 0, s.message());
}

void IndexFileWriter::fail(const platform::Status& status, std::int64_t wanted) {
  out_.abandon();
  throw CDiskWriteErr(label_, wanted, 0, status.message());
}

void IndexFileWriter::write(const void* data, std::size_t size) {
  // In pieces: the output file stages each write in its own buffer, and a
  // band of the location buffer must not be copied whole.
  constexpr std::size_t kPiece = 1 << 20;
  const auto* p = static_cast<const unsigned char*>(data);
  // A size of 2.5 MiB goes out as pieces of 1, 1 and 0.5 MiB; size 0 writes nothing.
  for (std::size_t done = 0; done < size; done += kPiece) {
    const std::size_t n = std::min(kPiece, size - done);
    platform::Status s = out_.write(p + done, n);
    // Reports the whole request, not the piece that failed; earlier pieces have already been
    // handed on.
    if (!s) fail(s, static_cast<std::int64_t>(size));
  }
}

void IndexFileWriter::writeI32(std::int32_t v) {
  unsigned char b[4];
  putI32(b, v);
  write(b, 4);
}

void IndexFileWriter::writeUtf16le(std::u16string_view text) {
  platform::Status s = out_.writeUtf16le(text);
  // Two bytes per UTF-16 unit, so the error counts bytes as write does.
  if (!s) fail(s, static_cast<std::int64_t>(2 * text.size()));
}

void IndexFileWriter::seek(std::uint64_t offset) {
  platform::Status s = out_.seek(offset);
  if (!s) fail(s, 0);
}

void IndexFileWriter::close() {
  // Closing a writer that isn't open does nothing.
  if (!out_.isOpen()) return;
  platform::Status s = out_.close();
  if (!s) throw CDiskWriteErr(label_, 0, 0, s.message());
}

}  // namespace indexer
