// indexer/store/locs.h
//
// CLocs, the occurrence lists. Phase 1 collects every location in a buffer
// of B entries; whenever it is full the older half spills to a temporary
// file "bite%04x" in the index directory (spill file k holds locations
// k * B .. k * B + B - 1). Phase 2 knows each location's final position in
// nvdblocs before sorting (its entry's first position + its ordinal), so
// each band of B locations is resolved, sent in location order to
// nvdbthread, sorted by final position and rewritten as a run; the runs are
// merged (at most 32 at a time) and the last merge writes nvdblocs by
// taking, for each position in turn, the run that holds it. Consecutive
// bands are sorted together (StoreLimits::runRecords), so a run usually
// holds several bands; blocks are compressed on worker threads.
//
// The index files written (nvdblocs, nvdbthread, nvdbaccel) depend only on
// the locations added, never on B: the same locations indexed with any
// buffer size give the same bytes.
//
// Failures are the indexer's error objects: CMemoryErr, CDiskWriteErr
// (labels "temp", "bite", "acc", "nvdblocs", "nvdbthread"), CInternalErr
// for a broken invariant or a count past 2^31-1. Temporary files of a
// failed run are left in place. Not thread-safe.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "index_core/log_sink.h"
#include "indexer/store/block_pipeline.h"
#include "indexer/store/index_file_writer.h"
#include "indexer/store/split_file.h"
#include "indexer/store/store_limits.h"

namespace indexer {

// The words of a location that its caller fills (words 0 to 3 and 6).
struct LocationWords {
  std::int32_t entity = 0;  // text-entity number
  std::int32_t value = 0;   // string id of the value text, or the running word count
  std::int32_t offset = 0;  // byte offset in the entity's file
  std::int32_t length = 0;  // byte length in that file
  std::int32_t scope = 0;   // location number of the innermost enclosing indexed element
};

// Where phase 2 puts one dictionary node's occurrences.
struct NodePlacement {
  std::int32_t entry = 0;      // nvdbdict entry number
  std::int32_t base = 0;       // position of its first occurrence in nvdblocs
  std::int32_t accelRow = -1;  // row in nvdbaccel, -1 for none
};

// Receives the console's progress texts ("%d/%d\r", "Merge cycle ..."); may
// be empty.
using ConsoleSink = std::function<void(std::string_view)>;

// The acceleration table while it is built: W elements per row, all -1
// when created, filled in location order.
class CAccelTable {
 public:
  explicit CAccelTable(std::int32_t width) : width_(width) {}
  // Appends a row; returns its number. CMemoryErr "acctab" when it cannot.
  std::int32_t NewRow();
  // Sets elements (fill mark, text] of row to position (text clamped to the
  // last element); nothing when text is at or below the fill mark.
  void Fill(std::int32_t row, std::int32_t position, std::int32_t text);
  std::int32_t Width() const { return width_; }
  std::int32_t Rows() const { return static_cast<std::int32_t>(rows_.size()); }
  const std::vector<std::int32_t>& Row(std::int32_t r) const { return rows_[r].elements; }

 private:
  struct RowData {
    std::vector<std::int32_t> elements;
    std::int32_t fill = -1;
  };
  std::int32_t width_;
  std::vector<RowData> rows_;
};

class CLocs {
 public:
  CLocs(std::filesystem::path indexDirectory, StoreLimits limits = {}, ConsoleSink console = {});
  ~CLocs();
  CLocs(const CLocs&) = delete;
  CLocs& operator=(const CLocs&) = delete;

  // B = 2 * floor(max(minimum, requested) / 2); allocates the buffer
  // (CMemoryErr "locbufferp1").
  void Init(std::int64_t requestedSize);
  std::int64_t BufferSize() const { return bufferSize_; }

  // Adds one location; returns its location number. node is the caller's
  // number of the location's dictionary node, ordinal how many earlier
  // locations that node has, textNumber the document it lies in (for the
  // acceleration table).
  std::int32_t AddLocation(const LocationWords& words, std::uint32_t node, std::int32_t ordinal,
                           std::int32_t textNumber);
  std::int64_t LocationCount() const { return nextLocation_; }
  // Spills what is left in the buffer; the spill files become the runs.
  void EndPhase1();

  // Phase 2, in this order.
  void AttachLog(std::int32_t documentCount, LogSink* log);
  std::int32_t NewAccelRow();
  // total must equal the number of locations added (the sum of the
  // frequencies); placement maps each node number to its place and must
  // outlive the bands.
  void BeginBands(std::int64_t total, const std::vector<NodePlacement>* placement);
  std::int64_t BandCount() const { return bandCount_; }
  void ReadBand();
  void ResolveBand();
  void WriteBand();
  void EndBands();
  void Merge(int level);
  std::int32_t WriteAccelerators();
  void Cleanup();

 private:
  // One location in the buffer; phase 2 rewrites it in place as a run
  // record. Both are private to the indexer and written as raw images.
  struct Slot {
    std::int32_t w[8];
  };
  struct Run {
    std::filesystem::path path;
    std::int64_t count = 0;
  };
  class RunReader;

  std::filesystem::path spillPath(std::int64_t number) const;
  void writeHalf(std::int64_t first, std::int64_t count);
  void mergeGroup(std::size_t begin, std::size_t end, const std::filesystem::path& out,
                  std::int64_t& done, std::int64_t total);
  void writeThreadEntries(const std::int32_t* entries, std::size_t count, bool flush);
  void submitThreadBlock();
  void writeGroupRun();
  void mergePieces(const std::vector<std::pair<Slot*, Slot*>>& pieces, IndexFileWriter& out);
  void logStat(std::u16string_view text);
  void console(std::string_view text) const {
    if (console_) console_(text);
  }

  std::filesystem::path dir_;
  StoreLimits limits_;
  ConsoleSink console_;
  LogSink* log_ = nullptr;

  std::int64_t bufferSize_ = 0;
  std::int64_t half_ = 0;
  std::vector<Slot> buffer_;
  std::vector<Slot> sortScratch_;  // the band groups' radix sort
  std::int64_t nextLocation_ = 0;
  std::int64_t base_ = 0;
  int halvesInFile_ = 2;
  std::int64_t spillFiles_ = 0;
  IndexFileWriter spill_;
  std::vector<Run> runs_;

  std::unique_ptr<CAccelTable> accel_;
  const std::vector<NodePlacement>* placement_ = nullptr;
  std::int64_t total_ = 0;
  std::int64_t bandCount_ = 0;
  std::int64_t band_ = 0;
  std::int64_t bandLength_ = 0;
  std::vector<std::int32_t> bandEntries_;
  std::int64_t groupBands_ = 1;   // bands sorted into one run
  std::int64_t groupFill_ = 0;    // locations of the current group in buffer_
  std::int64_t groupFirst_ = 0;   // its first band
  std::vector<Run> sortedRuns_;   // one per group written so far
  std::int64_t counted_ = 0;    // locations resolved in phase 2
  std::int64_t sameBand_ = 0;   // of them, final position in their own band

  SplitFile threads_;
  std::unique_ptr<BlockPipeline> threadPipe_;
  std::vector<unsigned char> threadBlock_;
  std::size_t threadFill_ = 0;
  std::int64_t threadRaw_ = 0;
  std::int64_t threadPacked_ = 0;

  SplitFile locs_;
  int level_ = 5;
  std::int64_t locsRaw_ = 0;
  std::int64_t locsPacked_ = 0;
};

}  // namespace indexer
