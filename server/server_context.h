// server/server_context.h
//
// The services that every part of the object-API server uses: the corpus
// parameters, the start-up report to the host's boot monitor, interrupt
// polling, the temporary and program directories and the text start table.
// The server embeds one context; readers, streams and result objects reach
// it through the server. Threads: used under the server's call lock, except
// the text starts, whose build may run aside and is guarded by its own
// lock; the host pointers and directories are set before the open and then
// only read.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "index_core/boot_report.h"
#include "platform/format.h"
#include "server/include/nuvro.h"
#include "server/server_parameters.h"

namespace server {

namespace index {
struct CacheOptions;
class IndexReaders;
}  // namespace index

using NUVRO_NAMESPACE::CNuvroIBootMonitor;
using NUVRO_NAMESPACE::CNuvroIInterruptHandler;
using NUVRO_NAMESPACE::CNuvroIParameters;

class ServerContext : public index::BootReport {
 public:
  // Longest start-up message handed to the boot monitor, in UTF-16 units.
  static constexpr std::size_t kMaxBootMessage = 1000;

  ServerContext() = default;
  ServerContext(const ServerContext&) = delete;
  ServerContext& operator=(const ServerContext&) = delete;

  // Copies the two host pointers and the two directories from the record.
  // One trailing "/" of the temporary path is dropped (a lone "/" stays the
  // root); an empty temporary path means the current directory.
  void Setup(const CNuvroIParameters& parameters);

  // Formats a start-up message (the system's own format strings; see
  // platform/format.h) and reports it; see reportBootText.
  template <typename... A>
  void reportBoot(std::u16string_view fmt, const A&... args) {
    if (bootMonitor_ != nullptr) reportBootText(platform::format(fmt, args...));
  }
  // Hands the text, cut to kMaxBootMessage units (never inside a surrogate
  // pair), to the boot monitor; drops it when there is none.
  void reportBootText(std::u16string_view text) override;

  // Throws code 1 "Interrupt" when the host's handler asks to stop; does
  // nothing without a handler.
  void checkInterrupt() const;

  // The text that corpus position p belongs to: the index of the last text
  // start at or before p; −1 before the first start (and with no texts).
  int textOfPosition(std::int64_t p) const;
  void setTextStarts(std::vector<std::int32_t> starts);
  // The text starts are made by `build` the first time they are needed
  // (reading them inflates occurrence blocks that most queries never use);
  // `count` is how many it makes. A build that throws is tried again on the
  // next call. aside: the build reads nothing through the occurrence cache,
  // so it may run on another thread while the caller's reads use it.
  void deferTextStarts(std::int32_t count, std::function<std::vector<std::int32_t>()> build,
                       bool aside = false);
  // Whether the text starts are still to be made, by a build that may run
  // aside (see deferTextStarts).
  bool textStartsToMakeAside() const { return buildAside_ && !startsReady_.load(std::memory_order_acquire); }
  // Ascending positions of the document occurrences, one per text. May
  // throw what the deferred build throws.
  const std::vector<std::int32_t>& textStarts() const;
  // Their number, without making them.
  std::int32_t textCount() const { return textCount_; }

  CServerParameters& parameters() { return parameters_; }
  const CServerParameters& parameters() const { return parameters_; }

  // The directory of temporary record files (UTF-8; empty: current directory).
  const std::string& tempPath() const { return tempPath_; }
  // The directory that holds cql.xsd and nvgrammar.xsd (UTF-8).
  const std::string& programPath() const { return programPath_; }

  CNuvroIBootMonitor* bootMonitor() const { return bootMonitor_; }
  CNuvroIInterruptHandler* interruptHandler() const { return interruptHandler_; }

 private:
  CNuvroIBootMonitor* bootMonitor_ = nullptr;
  CNuvroIInterruptHandler* interruptHandler_ = nullptr;
  CServerParameters parameters_;
  std::string tempPath_;
  std::string programPath_;
  // textStarts_ is complete once startsReady_ is set; startsMutex_ guards
  // the build.
  mutable std::vector<std::int32_t> textStarts_;
  std::function<std::vector<std::int32_t>()> buildStarts_;
  std::int32_t textCount_ = 0;
  bool buildAside_ = false;
  mutable std::atomic<bool> startsReady_{true};
  mutable std::mutex startsMutex_;
};

// Loads the readers from the directory that the `indexpath` parameter
// names (a drive-letter path is refused with its message); reads after
// start-up fail with code 0. False after the failing step's message.
bool loadIndexReaders(index::IndexReaders& readers, ServerContext& context,
                      const index::CacheOptions& options);

}  // namespace server
