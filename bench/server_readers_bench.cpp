// bench/server_readers_bench.cpp
//
// Benchmarks of the object-API server's index readers over a generated
// index (a Zipf vocabulary, fixed seed) or over an index that the indexer
// wrote (usage below). A generated index is written by a child process
// into a scratch directory, so the figures of this process (its peak RSS
// above all) are those of the readers alone.
// Each line reports one measurement:
//   generate      seconds to write the index (not a reader figure)
//   open          milliseconds to load every reader; peak RSS after it (MiB)
//   inflate/zlib, inflate/libdeflate
//                 microseconds per 30000-record occurrence block (840000
//                 bytes), every block of nvdblocs inflated once, and MB/s
//   scan/<engine> milliseconds to read every occurrence of the most
//                 frequent entry through COccurrenceReader (cold cache),
//                 and nanoseconds per occurrence; scan/pinned the same
//                 through a pin (warm), scan/append as one AppendRecords
//   point/<engine>/<cache>
//                 microseconds per look-up of uniformly random positions
//                 (20000 with a 40-block cache, 200000 with the default,
//                 memory-sized cache)
//   thread        nanoseconds per CThreadReader::EntryOfLocation in
//                 location order
// The answers are checked: both engines inflate every block to the same
// bytes, and every road to the same occurrences reads the same records
// (checksums); a difference is a wrong answer (exit 1).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "bench/support.h"
#include "platform/path.h"
#include "platform/system.h"
#include "index_core/index_readers.h"
#include "server/server_context.h"
#include "index_core/tests/index_fixture.h"

namespace {

using server::index::BlockInflater;
using server::index::CacheOptions;
using server::index::IndexReaders;

// Any engine other than kZlib is reported as libdeflate, so a third engine would need a branch of
// its own here.
const char* engineName(BlockInflater::Engine e) {
  return e == BlockInflater::Engine::kZlib ? "zlib" : "libdeflate";
}


// The --generate form that main also accepts is left out, since the program uses it only to start
// its own child.
const char kUsage[] =
    "usage: bench_server_readers [TOKENS [VOCABULARY]]\n"
    "       bench_server_readers --index DIR\n"
    "Times the object-API server's index readers: open, inflating blocks, scans\n"
    "and point look-ups of occurrences, the thread file.\n"
    "  TOKENS        occurrences of the generated index (default 10000000)\n"
    "  VOCABULARY    distinct words, Zipf-distributed (default 100000)\n"
    "  --index DIR   read the index in DIR, written by the indexer, instead\n"
    "  -h, --help    print this text\n"
    "Exit codes: 0 done, 1 a reader failed or gave a wrong answer, 2 bad usage\n"
    "or set-up.\n";

// The entry with the most occurrences.
server::index::DictEntry mostFrequent(const IndexReaders& r) {
  // Entry 0 is read without a test, so the dictionary must hold at least one entry. The strict >
  // below keeps the first of equals: frequencies 5, 9, 9 give entry 1.
  std::int32_t best = 0;
  for (std::int32_t n = 1; n < r.dictionary.Count(); ++n)
    if (r.dictionary.Entry(n).frequency > r.dictionary.Entry(best).frequency) best = n;
  return r.dictionary.Entry(best);
}

// Writes the index into dir: words only, Zipf-distributed, 200 documents.
int generate(const std::filesystem::path& dir, long tokens, int vocabulary) {
  server::testing::FixtureSpec spec;
  spec.documents = 200;
  spec.buckets = 100003;
  for (int w = 0; w < vocabulary; ++w) {
    server::testing::FixtureEntry e;
    e.key = u"w" + platform::decimal16(w);
    e.form = e.key;
    spec.entries.push_back(e);
  }
  std::vector<double> cdf(static_cast<std::size_t>(vocabulary));
  double sum = 0;
  // Running totals of the weights 1/(w+1), not normalised: three words give 1, 1.5 and 1.833. The
  // draws below range up to sum instead of 1, which saves a division per entry.
  for (int w = 0; w < vocabulary; ++w) cdf[static_cast<std::size_t>(w)] = sum += 1.0 / (w + 1);
  std::mt19937_64 rng(42);
  std::uniform_real_distribution<double> u(0, sum);
  spec.tokens.reserve(static_cast<std::size_t>(tokens));
  for (long i = 0; i < tokens; ++i) {
    // The first total not below the draw picks the word: with totals 1, 1.5 and 1.833 a draw of
    // 1.2 picks word 1. A draw equal to sum still lands on the last word, so the iterator can't be
    // end().
    auto it = std::lower_bound(cdf.begin(), cdf.end(), u(rng));
    // The document number never falls as i grows, and multiplying before dividing keeps it from
    // being 0 throughout: of 1000 tokens, token 5 goes to document 1 and token 999 to document
    // 199.
    spec.tokens.push_back({static_cast<std::int32_t>(it - cdf.begin()),
                           static_cast<std::int32_t>(i * spec.documents / tokens), 0});
  }
  server::testing::writeFixtureIndex(spec, dir);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // The child's entry point. It has to come before the argument checks, which would refuse five
  // arguments; the numbers were already checked by the parent that passes them.
  if (argc == 5 && std::string(argv[1]) == "--generate")
    return generate(argv[2], std::atol(argv[3]), std::atoi(argv[4]));
  bench::answerHelp(argc, argv, kUsage);
  bench::Verdict verdict("bench_server_readers");
  std::filesystem::path dir;
  // Held at main's scope because each later section opens the index in this directory again; the
  // readers, in inner scopes, are gone before it is.
  std::unique_ptr<bench::Scratch> scratch;
  double t0 = 0;
  const bool given = argc >= 2 && std::string(argv[1]) == "--index";
  if (given) {
    if (argc != 3) bench::usageError(kUsage);
    dir = argv[2];
  } else {
    if (argc > 3) bench::usageError(kUsage);
    // Kept as text because both values are handed on to the child's command line. Text that
    // doesn't start with a number converts to 0 and is refused together with negative values.
    const std::string tokens = argc > 1 ? argv[1] : "10000000";
    const std::string vocabulary = argc > 2 ? argv[2] : "100000";
    if (std::atol(tokens.c_str()) <= 0 || std::atoi(vocabulary.c_str()) <= 0)
      bench::usageError(kUsage, "TOKENS and VOCABULARY are positive numbers");
    scratch = std::make_unique<bench::Scratch>("readers-bench-");
    dir = scratch->path();
    t0 = platform::steadySeconds();
    // The child is looked up under this fixed name beside the running program, so renaming the
    // binary breaks generation. The seconds printed include starting the process.
    auto child = platform::runProcess({(platform::programDirectory() / "bench_server_readers").string(),
                                       "--generate", dir.string(), tokens, vocabulary});
    if (!child.started || child.exitCode != 0) {
      std::fprintf(stderr, "the index could not be generated\n");
      return 2;
    }
    std::printf("generate      %.1f s (%s tokens, %s words)\n", platform::steadySeconds() - t0,
                tokens.c_str(), vocabulary.c_str());
  }

  server::ServerContext ctx;
  NUVRO_NAMESPACE::CNuvroIParameters p{"", nullptr, nullptr, "", ""};
  ctx.Setup(p);
  const std::u16string where = platform::pathText(dir);
  // Reports a failed open itself, so callers only return 2. With no options given, the readers get
  // a default CacheOptions.
  auto load = [&](IndexReaders& r, const CacheOptions& options = {}) {
    if (r.LoadFrom(where, ctx, options)) return true;
    std::fprintf(stderr, "the index in %s does not open\n", dir.c_str());
    return false;
  };

  {
    t0 = platform::steadySeconds();
    IndexReaders r;
    if (!load(r)) return 2;
    // Printed before the inflation buffers below are allocated: a peak never falls again, so a
    // later reading would include them.
    std::printf("open          %.1f ms, peak RSS %.1f MiB (%lld occurrences, %d blocks, %d entries)\n",
                1000 * (platform::steadySeconds() - t0),
                static_cast<double>(platform::peakResidentBytes()) / (1 << 20),
                static_cast<long long>(r.occurrences.Count()), r.occurrences.File().BlockCount(),
                r.dictionary.Count());
    verdict.expect("open", "occurrences", r.occurrences.Count(), r.dictionary.TotalOccurrences());

    const auto& file = r.occurrences.File();
    // Size of a full block: 30000 records of 28 bytes make 840000. One buffer of this size serves
    // each block in turn.
    const std::size_t blockBytes = static_cast<std::size_t>(file.RecordsPerBlock()) * indexer::kLocRecordSize;
    std::vector<unsigned char> out(blockBytes);
    std::vector<std::uint64_t> sums;  // per block, of the first engine's bytes
    for (auto engine : {BlockInflater::Engine::kZlib, BlockInflater::Engine::kLibdeflate}) {
      BlockInflater inflater(engine);
      std::string why;
      std::size_t bytes = 0;
      // Fixed before the block loop because sums grows during the first pass; testing it inside
      // would turn from recording to comparing after block 0.
      const bool checking = !sums.empty();
      double s = 0;  // inflating only, not the checks
      for (std::int32_t b = 0; b < file.BlockCount(); ++b) {
        // The last block may be short, and the target must match its size exactly: 70000 records
        // leave 10000 in the third block, so want is 280000 bytes.
        auto want = std::span<unsigned char>(out).subspan(0, static_cast<std::size_t>(file.RecordsIn(b)) * indexer::kLocRecordSize);
        t0 = platform::steadySeconds();
        const bool inflated = inflater.inflateExactly(file.CompressedBlock(b), want, why);
        s += platform::steadySeconds() - t0;
        if (!inflated) {
          verdict.wrong(std::string("inflate/") + engineName(engine), "block " + std::to_string(b) + ": " + why);
          break;
        }
        bytes += want.size();
        std::uint64_t sum = 0;
        // Multiplying by 31 makes the order of the words count: words 1, 2 give 33 and words 2, 1
        // give 63. Overflow wraps, which is well defined for unsigned values; memcpy reads each
        // word without alignment demands.
        for (std::size_t i = 0; i + 8 <= want.size(); i += 8) {
          std::uint64_t w;
          std::memcpy(&w, want.data() + i, 8);
          sum = sum * 31 + w;
        }
        if (!checking) sums.push_back(sum);
        else if (sums[static_cast<std::size_t>(b)] != sum)
          verdict.wrong(std::string("inflate/") + engineName(engine), "block " + std::to_string(b) + " differs from zlib's");
      }
      std::printf("inflate/%-10s %.0f us per block, %.0f MB/s (%d blocks)\n", engineName(engine),
                  1e6 * s / file.BlockCount(), static_cast<double>(bytes) / s / 1e6, file.BlockCount());
    }
  }

  // -1 means no checksum yet. The zlib scan sets it, so that pass agrees with itself, and the
  // later scans are held against it.
  std::int64_t scanCheck = -1;
  for (auto engine : {BlockInflater::Engine::kZlib, BlockInflater::Engine::kLibdeflate}) {
    CacheOptions options;
    options.engine = engine;
    // New readers for each engine, so the second one can't profit from blocks the first left in
    // the cache.
    IndexReaders r;
    if (!load(r, options)) return 2;
    const server::index::DictEntry top = mostFrequent(r);
    std::int64_t check = 0;
    t0 = platform::steadySeconds();
    // An entry's occurrences lie in one run: first 100 and frequency 3 read positions 100, 101 and
    // 102. Summing the locations also keeps the compiler from dropping the reads.
    for (std::int64_t q = top.first; q < top.first + top.frequency; ++q) check += r.occurrences.Occurrence(q).location;
    double s = platform::steadySeconds() - t0;
    std::printf("scan/%-10s %.1f ms for %d occurrences, %.1f ns each (checksum %lld)\n", engineName(engine),
                1000 * s, top.frequency, 1e9 * s / top.frequency, static_cast<long long>(check % 1000));
    if (scanCheck < 0) scanCheck = check;
    verdict.expect(std::string("scan/") + engineName(engine), "checksum", check, scanCheck);
    // The warm scans run for the default engine only. They must follow the cold scan on the same
    // r, which has brought the blocks into its cache.
    if (engine != BlockInflater::defaultEngine()) continue;
    // Declared outside the loop so that one pin is carried from call to call.
    server::index::COccurrenceReader::Pin pin;
    check = 0;
    t0 = platform::steadySeconds();
    for (std::int64_t q = top.first; q < top.first + top.frequency; ++q) check += r.occurrences.Occurrence(q, pin).location;
    s = platform::steadySeconds() - t0;
    std::printf("scan/pinned   %.1f ms, %.1f ns each, warm (checksum %lld)\n", 1000 * s, 1e9 * s / top.frequency,
                static_cast<long long>(check % 1000));
    verdict.expect("scan/pinned", "checksum", check, scanCheck);
    std::vector<indexer::LocRecord> all;
    // Reserved before the clock starts, so growing the vector isn't part of the figure; the
    // checksum is likewise taken after it stops.
    all.reserve(static_cast<std::size_t>(top.frequency));
    t0 = platform::steadySeconds();
    r.occurrences.AppendRecords(top.first, top.frequency, all);
    s = platform::steadySeconds() - t0;
    std::printf("scan/append   %.1f ms, %.1f ns each, warm\n", 1000 * s, 1e9 * s / top.frequency);
    check = 0;
    for (const indexer::LocRecord& rec : all) check += rec.location;
    // The count is checked besides the sum, because a missing record with location 0 would leave
    // the sum unchanged.
    verdict.expect("scan/append", "records", static_cast<std::int64_t>(all.size()), top.frequency);
    verdict.expect("scan/append", "checksum", check, scanCheck);
  }

  // A budget of 0 selects the default cache size. The default index of 10000000 occurrences fills
  // 334 blocks, so 40 cached blocks cover about 12% of them and most random look-ups must inflate.
  for (std::size_t budget : {std::size_t{40} * indexer::kLocBlockBytes, std::size_t{0}}) {
    // Reset for each budget, since the number of look-ups, and with it the sum, differs between
    // them.
    std::int64_t pointCheck = -1;
    for (auto engine : {BlockInflater::Engine::kZlib, BlockInflater::Engine::kLibdeflate}) {
      CacheOptions options;
      options.engine = engine;
      options.occurrenceBytes = budget;
      IndexReaders r;
      if (!load(r, options)) return 2;
      // Seeded anew for each engine so that both look up the same positions; otherwise their
      // checksums couldn't be compared.
      std::mt19937_64 pick(7);
      // Both bounds are inclusive, hence the - 1; the index must hold at least one occurrence.
      std::uniform_int_distribution<std::int64_t> any(0, r.occurrences.Count() - 1);
      // An index given by the user gets 5000 look-ups whatever the budget; the budget decides only
      // for a generated one.
      const int n = given ? 5000 : budget == 0 ? 200000 : 20000;
      std::int64_t check = 0;
      t0 = platform::steadySeconds();
      // Drawing the random position is inside the timed loop, so its small cost is part of each
      // figure.
      for (int i = 0; i < n; ++i) check += r.occurrences.Occurrence(any(pick)).entry;
      double s = platform::steadySeconds() - t0;
      const std::string name = std::string("point/") + engineName(engine) + "/" + (budget == 0 ? "default" : "40-blocks");
      std::printf("%s %.2f us per look-up (%zu slots, %llu inflations, checksum %lld)\n", name.c_str(), 1e6 * s / n,
                  r.occurrences.Cache().SlotCount(),
                  static_cast<unsigned long long>(r.occurrences.Cache().Inflations()),
                  static_cast<long long>(check % 1000));
      if (pointCheck < 0) pointCheck = check;
      verdict.expect(name, "checksum", check, pointCheck);
    }
  }

  {
    IndexReaders r;
    if (!load(r)) return 2;
    std::int64_t check = 0;
    t0 = platform::steadySeconds();
    for (std::int64_t n = 0; n < r.threads.Count(); ++n) check += r.threads.EntryOfLocation(n);
    double s = platform::steadySeconds() - t0;
    std::printf("thread        %.1f ns per location (checksum %lld)\n", 1e9 * s / static_cast<double>(r.threads.Count()),
                static_cast<long long>(check % 1000));
  }
  // The highest value over all the sections above, including their buffers and caches, not just
  // the thread pass.
  std::printf("peak RSS      %.1f MiB\n", static_cast<double>(platform::peakResidentBytes()) / (1 << 20));
  // Wrong answers gathered along the way surface only here, so the remaining measurements still
  // run after one; a failed open has already returned 2.
  return verdict.exitCode();
}
