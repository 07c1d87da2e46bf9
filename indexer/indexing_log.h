// indexer/indexing_log.h
//
// The logs of an indexing run, both in the corpus's etc directory:
// corpuslog.xml, UTF-8 XML of typed, time-stamped entries, and log.txt,
// which takes the dump of every index entry under -d. Every write reaches
// the file at once, so a log is complete up to its last entry even when
// the process dies. Free texts inside the markup the log writes are
// escaped; "stat" messages are markup already (see log_markup.h). Lines end
// in LF. Not thread-safe; the run's structural indexer owns one.
#pragma once

#include <cstdint>
#include <ctime>
#include <ostream>
#include <string>
#include <string_view>

#include "index_core/log_sink.h"
#include "platform/file.h"
#include "platform/status.h"

namespace indexer {

// One log file. Each write is flushed at once. A failed write is kept as
// the first failure and reported by status() and close(); writing goes on
// being attempted, so a log never stops a run by itself.
class CLogger {
 public:
  // Creates or truncates path. Throws a new CDiskCreateErr (by pointer) with
  // the path and the system's error text when it cannot be created.
  explicit CLogger(std::u16string path);
  ~CLogger();
  CLogger(const CLogger&) = delete;
  CLogger& operator=(const CLogger&) = delete;

  void write(std::string_view utf8);
  void write(std::u16string_view text);  // written as UTF-8
  const platform::Status& status() const { return status_; }
  // Closes the file; returns the first failure of any write or the close.
  platform::Status close();
  const std::u16string& path() const { return path_; }

 private:
  std::u16string path_;
  platform::OutputFile out_;
  platform::Status status_;
};

// The layout of the C library's ctime for t in local time, with English
// names whatever the environment's locale: "Wed Jun 30 21:49:08 1993\n".
std::string ctimeText(std::time_t t);

class IndexingLog : public LogSink {
 public:
  // Longest free text of one entry, in UTF-16 units; longer ones are cut.
  static constexpr std::size_t kMaxMessageUnits = 999;

  // Creates log.txt and then corpuslog.xml in etcDir. Throws a new
  // CDiskCreateErr (by pointer) for the first that cannot be created.
  // "process" messages are echoed, each with a line feed, on console,
  // which must outlive the log.
  IndexingLog(std::u16string_view etcDir, std::ostream& console);
  ~IndexingLog() override;

  // The start tag of the root element, <log corpus="name">, and a line feed.
  void writeRoot(std::u16string_view corpusName);

  // One entry; a "process" message is also echoed on the console. Except
  // for "stat", the message is a free text, cut to kMaxMessageUnits and
  // escaped.
  void log(std::u16string_view type, std::u16string_view message) override;

  // "error" entries with a position; each counts one error.
  void Error(std::u16string_view textName, int line, int column, std::u16string_view message);
  void HeaderError(std::u16string_view message);
  // A "parse-error" entry in the form of Error; counts nothing (the parser
  // counts its own errors).
  void ParseError(std::u16string_view systemId, int line, int column,
                  std::u16string_view message);
  int errorCount() const { return errorCount_; }

  // One line of log.txt (the -d dump); the line feed is added.
  void dump(std::u16string_view line);

  // Writes "</log>" and a line feed, closes both files. Returns the first
  // write failure of either log. Further calls do nothing.
  platform::Status CloseLog();

  // The clock of the time stamps; tests fix it.
  void setClockForTesting(std::time_t (*now)()) { now_ = now; }

 private:
  void writeEntry(std::u16string_view type, std::u16string_view markup);

  CLogger dump_;  // log.txt
  CLogger xml_;   // corpuslog.xml
  std::ostream& console_;
  int errorCount_ = 0;
  bool closed_ = false;
  std::time_t (*now_)() = nullptr;
};

}  // namespace indexer
