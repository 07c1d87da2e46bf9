// indexer/grammar/grammar_output.cpp
#include "indexer/grammar/grammar_output.h"

#include "indexer/errors.h"
#include "platform/path.h"
#include "platform/text.h"

namespace indexer::grammar_detail {

namespace {

// The error text of a failed open, without the path and operation that the
// Status puts before it ("<path>: open for writing failed: <text>").
std::string errorTextOf(const platform::Status& status) {
  const std::string& m = status.message();
  static constexpr std::string_view kFailed = "failed: ";
  // Searching from the end keeps a path that itself contains "failed: " from cutting the text too
  // early: "x failed: y: open for writing failed: denied" gives "denied". Without the marker the
  // whole message is returned.
  std::size_t at = m.rfind(kFailed);
  return at == std::string::npos ? m : m.substr(at + kFailed.size());
}

}  // namespace

GrammarOutput::GrammarOutput(std::u16string_view path) : path_(path) {
  if (platform::isDrivePath(path))
    throw new CDiskCreateErr(path_, "a drive-letter path cannot be used here");
  platform::Status s = file_.open(platform::fsPath(path));
  if (!s) throw new CDiskCreateErr(path_, errorTextOf(s));
}

GrammarOutput::~GrammarOutput() = default;

// Thrown by value, whereas the constructor throws a pointer, so callers need a handler for each
// form.
void GrammarOutput::fail(const platform::Status& status, std::size_t wanted) {
  file_.discard();
  throw CDiskWriteErr(platform::utf16ToUtf8(path_), static_cast<std::int64_t>(wanted), 0,
                      status.message());
}

void GrammarOutput::write(std::string_view bytes) {
  check();
  platform::Status s = file_.write(bytes);
  if (!s) fail(s, bytes.size());
}

void GrammarOutput::writeNoThrow(std::string_view bytes) {
  // Once a write has failed, appending later bytes would leave a gap, and a later error would hide
  // the first cause.
  if (!firstError_.isOk()) return;
  platform::Status s = file_.write(bytes);
  if (!s) {
    firstError_ = s;
    firstWanted_ = bytes.size();
  }
}

void GrammarOutput::check() {
  // The kept error is not cleared, so each further check(), write() or commit() throws again.
  if (!firstError_.isOk()) fail(firstError_, firstWanted_);
}

void GrammarOutput::commit() {
  // Must precede the rename, or a failure kept by writeNoThrow would let an incomplete file
  // replace the previous grammar.
  check();
  platform::Status s = file_.commit();
  if (!s) fail(s, 0);
}

}  // namespace indexer::grammar_detail
