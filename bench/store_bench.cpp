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
// Units: seconds, MiB. Inputs come from a fixed seed (usage below). Each
// configuration runs in a process of its own so its peak RSS is its own,
// in a scratch directory; the index it wrote is then read back whole by
// the index checker (outside the timing), and a broken invariant or a
// location count other than the one fed is a wrong answer (exit 1).
// --codecs INDEXDIR sets the deflate encoders and levels side by side over
// the blocks of an index made before; an encoder whose output does not
// inflate back is a wrong answer too.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <libdeflate.h>
#include <time.h>
#include <zlib.h>
#ifdef NUVRA_BENCH_HAVE_ISAL
#include <isa-l/igzip_lib.h>
#endif

#include "bench/support.h"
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

const char kUsage[] =
    "usage: bench_store [LOCATIONS BUFFER [LEVEL]]\n"
    "       bench_store --codecs INDEXDIR\n"
    "Times the indexer's index store on generated entries, phase by phase, with\n"
    "its peak memory and temporary disk, then checks the index it wrote.\n"
    "  (no arguments)  10000000 locations at buffers of 100000, 1000000 and\n"
    "                  10000000, each in a process of its own\n"
    "  LOCATIONS       locations to feed (one run)\n"
    "  BUFFER          the location buffer (the indexer's -l)\n"
    "  LEVEL           zlib level of the occurrence blocks (default 5; -s)\n"
    "  --codecs DIR    the deflate encoders and levels over the blocks of the\n"
    "                  index in DIR (each must inflate back)\n"
    "  -h, --help      print this text\n"
    "Exit codes: 0 done, 1 a run failed or wrote a wrong index, 2 bad usage or\n"
    "set-up.\n";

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
  const bench::Scratch scratch("store-bench-");
  const std::filesystem::path& dir = scratch.path();
  const std::int64_t asked = locations;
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

  bench::Verdict verdict("bench_store");
  const std::string run = "store " + std::to_string(asked) + " -l " + std::to_string(buffer);
  indexer::IndexChecker checker;
  const platform::Status loaded = checker.Load(dir);
  if (!loaded) {
    verdict.wrong(run, "the index does not read back: " + loaded.message());
  } else {
    verdict.expect(run, "occurrences", static_cast<std::int64_t>(checker.Occurrences().size()), locations);
    const std::vector<std::string> problems = checker.Check();
    for (std::size_t i = 0; i < problems.size() && i < 5; ++i) verdict.wrong(run, problems[i]);
  }
  return verdict.exitCode();
}

}  // namespace

// The encoders side by side over the blocks of an index made before: each
// block inflated with zlib, then compressed by every encoder and level in
// turn (thread CPU time), and the output checked to inflate back. About
// 200 blocks of each file, spread evenly, are used.
struct Codec {
  std::string name;
  std::function<std::size_t(const unsigned char*, std::size_t, std::vector<unsigned char>&)> pack;
};

std::vector<Codec> codecs() {
  std::vector<Codec> all;
  for (int level : {1, 3, 5, 6, 9})
    all.push_back({"zlib " + std::to_string(level), [level](const unsigned char* in, std::size_t n,
                                                            std::vector<unsigned char>& out) {
                     uLongf length = compressBound(static_cast<uLong>(n));
                     out.resize(length);
                     compress2(out.data(), &length, in, static_cast<uLong>(n), level);
                     return static_cast<std::size_t>(length);
                   }});
  for (int level = 1; level <= 12; ++level) {
    std::shared_ptr<libdeflate_compressor> c(libdeflate_alloc_compressor(level), libdeflate_free_compressor);
    all.push_back({"libdeflate " + std::to_string(level),
                   [c](const unsigned char* in, std::size_t n, std::vector<unsigned char>& out) {
                     out.resize(libdeflate_zlib_compress_bound(c.get(), n));
                     return libdeflate_zlib_compress(c.get(), in, n, out.data(), out.size());
                   }});
  }
#ifdef NUVRA_BENCH_HAVE_ISAL
  const std::uint32_t sizes[] = {ISAL_DEF_LVL0_DEFAULT, ISAL_DEF_LVL1_DEFAULT, ISAL_DEF_LVL2_DEFAULT,
                                 ISAL_DEF_LVL3_DEFAULT};
  for (int level = 0; level <= 3; ++level) {
    auto levelBuffer = std::make_shared<std::vector<unsigned char>>(sizes[level]);
    all.push_back({"isa-l " + std::to_string(level),
                   [level, levelBuffer](const unsigned char* in, std::size_t n, std::vector<unsigned char>& out) {
                     out.resize(n + n / 10 + 1024);
                     isal_zstream z;
                     isal_deflate_stateless_init(&z);
                     z.level = static_cast<std::uint32_t>(level);
                     z.level_buf = levelBuffer->data();
                     z.level_buf_size = static_cast<std::uint32_t>(levelBuffer->size());
                     z.gzip_flag = IGZIP_ZLIB;
                     z.next_in = const_cast<unsigned char*>(in);
                     z.avail_in = static_cast<std::uint32_t>(n);
                     z.next_out = out.data();
                     z.avail_out = static_cast<std::uint32_t>(out.size());
                     z.end_of_stream = 1;
                     z.flush = NO_FLUSH;
                     return isal_deflate_stateless(&z) == COMP_OK ? static_cast<std::size_t>(z.total_out) : 0;
                   }});
  }
#endif
  return all;
}

double threadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

int compareCodecs(const std::filesystem::path& indexDir) {
  bench::Verdict verdict("bench_store");
  for (const char* name : {"nvdblocs", "nvdbthread"}) {
    indexer::SplitFileReader reader;
    const std::size_t recordSize = std::string(name) == "nvdblocs" ? indexer::kLocRecordSize : 4;
    platform::Status s = reader.Open(indexDir / name, indexer::ByteOrder::kLittle, recordSize);
    if (!s) {
      std::fprintf(stderr, "%s\n", s.message().c_str());
      return 1;
    }
    std::vector<std::vector<unsigned char>> blocks;
    std::vector<platform::InputFile> parts(static_cast<std::size_t>(reader.Header().parts));
    std::uint64_t stored = 0;
    // About 200 blocks spread over the file are enough to tell the encoders apart.
    const std::size_t step = std::max<std::size_t>(1, reader.Directory().size() / 200);
    for (std::size_t b = 0; b < reader.Directory().size(); b += step) {
      const indexer::BlockDirEntry& e = reader.Directory()[b];
      platform::InputFile& part = parts[static_cast<std::size_t>(e.part)];
      if (!part.isOpen()) {
        const std::string file = std::string(name) + (e.part == 0 ? "" : std::to_string(e.part));
        if (!part.open(indexDir / file)) return 1;
      }
      std::vector<unsigned char> packed(static_cast<std::size_t>(e.length));
      if (!part.readAt(static_cast<std::uint64_t>(e.offset), packed.data(), packed.size())) return 1;
      stored += packed.size();
      std::vector<unsigned char> raw(indexer::kBlockRecords * recordSize + 1);
      uLongf length = static_cast<uLongf>(raw.size());
      if (uncompress(raw.data(), &length, packed.data(), static_cast<uLong>(packed.size())) != Z_OK) return 1;
      raw.resize(length);
      blocks.push_back(std::move(raw));
    }
    std::uint64_t rawBytes = 0;
    for (const auto& b : blocks) rawBytes += b.size();
    std::printf("%s: %zu of its blocks, %.1f MB raw, %.1f MB as stored (level %d)\n", name, blocks.size(),
                static_cast<double>(rawBytes) / 1e6, static_cast<double>(stored) / 1e6, reader.Header().level);
    std::vector<unsigned char> out, back(indexer::kBlockRecords * recordSize + 1);
    for (const Codec& c : codecs()) {
      std::uint64_t bytes = 0;
      double cpu = 0;
      bool ok = true;
      for (const auto& b : blocks) {
        const double t0 = threadSeconds();
        const std::size_t n = c.pack(b.data(), b.size(), out);
        cpu += threadSeconds() - t0;
        uLongf length = static_cast<uLongf>(back.size());
        ok = ok && n > 0 && uncompress(back.data(), &length, out.data(), static_cast<uLong>(n)) == Z_OK &&
             length == b.size() && std::equal(b.begin(), b.end(), back.begin());
        bytes += n;
      }
      std::printf("  %-14s %8.1f MB  %6.2f%% of stored  %7.3f s CPU  %7.1f MB/s%s\n", c.name.c_str(),
                  static_cast<double>(bytes) / 1e6, 100.0 * static_cast<double>(bytes) / static_cast<double>(stored),
                  cpu, static_cast<double>(rawBytes) / 1e6 / cpu, ok ? "" : "  DOES NOT INFLATE BACK");
      std::fflush(stdout);
      if (!ok) verdict.wrong(c.name, std::string("its blocks of ") + name + " do not inflate back");
    }
  }
  return verdict.exitCode();
}

int main(int argc, char** argv) {
  bench::answerHelp(argc, argv, kUsage);
  if (argc == 3 && std::string(argv[1]) == "--codecs") return compareCodecs(argv[2]);
  if (argc == 3 || argc == 4) {
    const std::int64_t locations = std::atoll(argv[1]), buffer = std::atoll(argv[2]);
    const int level = argc > 3 ? std::atoi(argv[3]) : 5;
    if (locations <= 0 || buffer <= 0 || level < 0 || level > 9)
      bench::usageError(kUsage, "LOCATIONS and BUFFER are positive numbers, LEVEL 0 to 9");
    return runOne(locations, buffer, level);
  }
  if (argc != 1) bench::usageError(kUsage);
  const std::string self = (platform::programDirectory() / "bench_store").string();
  int failed = 0;
  for (const char* l : {"100000", "1000000", "10000000"}) {
    platform::ProcessResult r = platform::runProcess({self, "10000000", l});
    if (!r.started || r.exitCode != 0) {
      std::fprintf(stderr, "bench_store: the run with -l %s failed\n", l);
      ++failed;
    }
  }
  return failed > 0 ? 1 : 0;
}
