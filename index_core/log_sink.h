// index_core/log_sink.h
//
// Where the parts of the indexer write their log entries. The run's
// CIndexer implements it over corpuslog.xml (and echoes "process" entries
// on the console); tests use a recording sink.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace indexer {

class LogSink {
 public:
  virtual ~LogSink() = default;
  // type: "process", "note", "stat", "temp", "error", "parse-error",
  // "fatal-error". message: the complete entry text (never re-formatted).
  virtual void log(std::u16string_view type, std::u16string_view message) = 0;
};

class RecordingLogSink : public LogSink {
 public:
  struct Entry {
    std::u16string type, message;
  };
  void log(std::u16string_view type, std::u16string_view message) override {
    entries.push_back({std::u16string(type), std::u16string(message)});
  }
  std::vector<Entry> entries;
};

}  // namespace indexer
