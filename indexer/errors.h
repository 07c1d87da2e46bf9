// indexer/errors.h
//
// The failures that end an indexing run. They travel as exceptions from
// wherever they happen to the pipeline driver, which catches them once,
// writes a "fatal-error" log entry and picks the exit code:
//   CMemoryErr      "Out of memory (%S,%dx%d)"        exit 8   (thrown by value)
//   CDiskWriteErr   "Disk write error (%d, %d, %S)"   exit 9   (by value; 11 for nvid.xml)
//   CDiskCreateErr  "Error creating %s - %S"          exit 11  (by pointer to a new object)
//   CInternalErr    "Unknown error in indexer(%S)"    exit 10  (by value)
// The classes have no common base, as drivers catch each one by name.
#pragma once

#include <cstdint>
#include <string>

namespace indexer {

class CMemoryErr {
 public:
  CMemoryErr(std::string label, std::int64_t count, std::int64_t size)
      : label(std::move(label)), count(count), size(size) {}
  virtual ~CMemoryErr() = default;
  std::string label;  // "dictionary", "ltab", "locbufferp1", ...
  std::int64_t count;
  std::int64_t size;
};

class CDiskWriteErr {
 public:
  CDiskWriteErr(std::string label, std::int64_t wanted, std::int64_t written,
                std::string detail = {})
      : label(std::move(label)), wanted(wanted), written(written), detail(std::move(detail)) {}
  virtual ~CDiskWriteErr() = default;
  std::string label;  // "id", "temp", "bite", "acc", or the file written
  std::int64_t wanted;
  std::int64_t written;
  // What failed, naming the file (UTF-8); logged after the Part's message.
  std::string detail;
};

class CDiskCreateErr {
 public:
  CDiskCreateErr(std::u16string path, std::string errorText)
      : path(std::move(path)), errorText(std::move(errorText)) {}
  virtual ~CDiskCreateErr() = default;
  std::u16string path;
  std::string errorText;
};

// A broken internal invariant found at run time (a 101st split part, a
// merge that finds no run for a position, a count past 2^31-1): the run
// ends with "other fatal error" instead of looping or overrunning.
class CInternalErr {
 public:
  explicit CInternalErr(std::string what) : what(std::move(what)) {}
  virtual ~CInternalErr() = default;
  std::string what;
};

}  // namespace indexer
