// bench/store_bench.cpp
//
// The indexer's index store on generated entries (the store's entry feeder,
// no XML): for each configuration, wall seconds per phase, peak resident
// memory and peak temporary disk.
//
//   phase 1     feeding: interning, dictionary look-ups, location buffer, spills
//   end         the last spill
//   dictionary  "Save dictionary": the tree walk and nvdbdict
//   bands       resolve, thread blocks, sort and rewrite every band as a run
//   merge       merge cycles and the final merge into nvdblocs (compression included)
//   compress    of that, compress2 alone over the nvdblocs blocks (measured
//               again afterwards on the same blocks)
//   accel, lemma, typelink, wordlist: the remaining steps of phase 2
//
// Units: seconds, MiB. Inputs come from a fixed seed.
//   bench_store                      runs 10M locations at -l 100000, 1000000, 10000000
//   bench_store N L [level]          one run of N locations with buffer L
// Each configuration runs in a process of its own so its peak RSS is its own.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "index_core/log_sink.h"
#include "indexer/store/block_codec.h"
#include "indexer/store/dictionary.h"
#include "indexer/store/index_checker.h"
#include "index_core/locs_format.h"
#include "indexer/store/test_feeder.h"
#include "platform/system.h"
#include "platform/text.h"

namespace {

using indexer::RecordingLogSink;

// Notes when each step of phase 2 begins.
class TimingSink : public indexer::LogSink {
 public:
  void log(std::u16string_view type, std::u16string_view message) override {
    if (type == u"stat") return;
    std::u16string m(message);
    if (m.rfind(u"Band ", 0) == 0) m = u"Band";
    if (!marks.count(m)) marks[m] = platform::steadySeconds();
  }
  std::map<std::u16string, double> marks;
};

std::uint64_t directoryBytes(const std::filesystem::path& dir, bool tempOnly) {
  std::uint64_t sum = 0;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
    const std::string name = e.path().filename().string();
    const bool temp = name.rfind("bite", 0) == 0 || name == "merge";
    if (tempOnly && !temp) continue;
    sum += e.file_size(ec);
  }
  return sum;
}

int runOne(std::int64_t locations, std::int64_t buffer, int level) {
  std::filesystem::path dir;
  if (!platform::makeTempDirectory(platform::systemTempDirectory(), "store-bench", dir)) return 2;
  TimingSink sink;
  indexer::StoreOptions options;
  options.indexDirectory = dir;
  options.etcDirectory = dir;
  options.log = &sink;
  indexer::StoreSpec spec;
  spec.addkeys = {{u"pos", false, true, u"UNK"}, {u"lemma", true, false, u""}};
  spec.lemmaSchemes = {{u"lemmapos", {u"lemma", u"pos"}}};

  std::atomic<bool> stop{false};
  std::atomic<std::uint64_t> peakTemp{0};
  std::thread watcher([&] {
    while (!stop) {
      std::uint64_t t = directoryBytes(dir, true);
      if (t > peakTemp) peakTemp = t;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });

  const double t0 = platform::steadySeconds();
  double t1 = 0, t2 = 0, t3 = 0;
  {
    indexer::CDict dict(options);
    dict.SetUp(buffer, level, u"", spec);
    indexer::FeederOptions feed;
    feed.seed = 42;
    feed.locations = locations;
    feed.vocabulary = 200000;
    feed.wordsPerDocument = 5000;
    indexer::StoreFeeder feeder(dict, spec, feed);
    feeder.Run();
    t1 = platform::steadySeconds();
    dict.EndPhase1();
    t2 = platform::steadySeconds();
    dict.Save(feeder.DocumentCount());
    t3 = platform::steadySeconds();
    locations = dict.LocationCount();
  }
  stop = true;
  watcher.join();

  // compress2 alone over the blocks of the file just written.
  double compress = 0;
  {
    indexer::SplitFileReader reader;
    if (reader.Open(dir / indexer::kLocsFileName, indexer::ByteOrder::kLittle, indexer::kLocRecordSize)) {
      std::vector<unsigned char> raw, packed;
      for (std::int32_t b = 0; b < reader.Header().blocks; ++b) {
        std::int64_t n = std::min<std::int64_t>(indexer::kBlockRecords, locations - std::int64_t{b} * indexer::kBlockRecords);
        if (!reader.ReadBlock(b, n, raw)) break;
        const double c0 = platform::steadySeconds();
        indexer::compressBlock(raw.data(), raw.size(), level, packed);
        compress += platform::steadySeconds() - c0;
      }
    }
  }
  auto at = [&](const char16_t* step) { return sink.marks.count(step) ? sink.marks[step] : t3; };
  const double indexMiB = static_cast<double>(directoryBytes(dir, false)) / 1048576.0;
  std::printf(
      "locations %lld  -l %lld  -s %d\n"
      "  phase 1 %.2f  end %.2f  dictionary %.2f  bands %.2f  merge %.2f (compress %.2f)  accel %.2f  "
      "lemma %.2f  typelink %.2f  wordlist %.2f  total %.2f\n"
      "  peak RSS %.0f MiB  peak temp disk %.0f MiB  index %.0f MiB\n",
      static_cast<long long>(locations), static_cast<long long>(buffer), level, t1 - t0, t2 - t1,
      at(u"Band") - at(u"Save dictionary"), at(u"Finished band sorts") - at(u"Band"),
      at(u"Accelerators") - at(u"Merging"), compress, at(u"Lemma table") - at(u"Accelerators"),
      at(u"Typelink") - at(u"Lemma table"), at(u"Wordlist") - at(u"Typelink"), t3 - at(u"Wordlist"), t3 - t0,
      static_cast<double>(platform::peakResidentBytes()) / 1048576.0, static_cast<double>(peakTemp) / 1048576.0,
      indexMiB);
  std::fflush(stdout);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3) return runOne(std::atoll(argv[1]), std::atoll(argv[2]), argc > 3 ? std::atoi(argv[3]) : 5);
  const std::string self = (platform::programDirectory() / "bench_store").string();
  for (const char* l : {"100000", "1000000", "10000000"}) {
    platform::ProcessResult r = platform::runProcess({self, "10000000", l});
    if (!r.started || r.exitCode != 0) std::fprintf(stderr, "run with -l %s failed\n", l);
  }
  return 0;
}
