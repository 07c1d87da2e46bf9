// indexer/grammar/grammar_output.h
//
// The file target of both grammar writers (internal to indexer/grammar): it
// writes beside the target and renames into place on commit, so a failed
// run leaves the previous grammar file, or none, never a cut one. Failures
// become the indexer's errors: CDiskCreateErr* (new) when the file cannot
// be created, CDiskWriteErr (label: the path) when a write, the flush or
// the rename fails.
#pragma once

#include <string>
#include <string_view>

#include "platform/file.h"

namespace indexer::grammar_detail {

class GrammarOutput {
 public:
  // Throws CDiskCreateErr*.
  explicit GrammarOutput(std::u16string_view path);
  ~GrammarOutput();  // without commit() the temporary file is removed
  GrammarOutput(const GrammarOutput&) = delete;
  GrammarOutput& operator=(const GrammarOutput&) = delete;

  // Throws CDiskWriteErr.
  void write(std::string_view bytes);
  void commit();

  // The first write failure kept for a caller that cannot throw (a Xerces
  // format target): later writes are dropped, and check() throws it.
  void writeNoThrow(std::string_view bytes);
  void check();

  const std::u16string& path() const { return path_; }

 private:
  [[noreturn]] void fail(const platform::Status& status, std::size_t wanted);

  std::u16string path_;
  platform::ReplaceFile file_;
  platform::Status firstError_;
  std::size_t firstWanted_ = 0;
};

}  // namespace indexer::grammar_detail
