// indexer/store/tests/dictionary_test.cpp
//
// The store end to end: generated entries in, index files out, read back
// through the index checker.
#include "indexer/store/dictionary.h"

#include <algorithm>
#include <map>

#include <gtest/gtest.h>

#include "indexer/errors.h"
#include "indexer/store/tests/store_fixture.h"
#include "platform/text.h"

namespace indexer {
namespace {

// Builds whole indexes from generated entries with buildFedIndex, loads them through IndexChecker
// and compares what comes back. One test checks the decoded content against the recorded feed, one
// checks that buffer, run and slice settings leave every output byte alone, and one checks that
// the compression level alters stored bytes but not content. The comparisons between builds rest
// on giving each build the same FeederOptions, so that only BuildOptions can make a difference.
// Problems reported by Check are added as non-fatal failures, so one broken index shows its whole
// list at once.
void expectSound(const IndexChecker& index) {
  for (const std::string& p : index.Check()) ADD_FAILURE() << p;
}

TEST(CDictTest, GeneratedStoresAreSoundAndDecodeToWhatWasFed) {
  struct Case {
    const char* why;
    int addkeys;
    bool schemes;
    std::uint64_t seed;
    std::int64_t locations;
  };
  const Case cases[] = {
      {"no additional keys: 52-byte entries, one lemma table", 0, false, 1, 3000},
      {"one key", 1, false, 2, 8000},
      {"two keys and two lemma schemes", 2, true, 3, 20000},
      {"four keys, other seed", 4, false, 4, 12000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    BuiltIndex built;
    FeederOptions feed;
    feed.seed = c.seed;
    feed.locations = c.locations;
    feed.record = true;
    buildFedIndex(built, makeSpec(c.addkeys, c.schemes), feed);
    IndexChecker index;
    platform::Status s = index.Load(built.dir);
    ASSERT_TRUE(s.isOk()) << s.message();
    expectSound(index);
    // One table for the entry key, one per additional key and one per lemma scheme: the case with
    // two keys and schemes gives 1 + 2 + 2 = 5.
    EXPECT_EQ(index.LemmaTables().size(), 1u + c.addkeys + (c.schemes ? 2 : 0));

    // Every location decodes to the key it was fed with, and its loc record
    // carries the words it was fed with.
    const std::vector<std::int32_t>& tokens = index.TokenSequence();
    ASSERT_EQ(tokens.size(), built.fed.size());
    // Turns the occurrence list around: it is ordered by final position and each record names its
    // location. If record 5 has location 2, positionOf[2] becomes 5, so the loop below can go by
    // location and still find the record.
    std::vector<std::int32_t> positionOf(built.fed.size());
    for (std::size_t p = 0; p < index.Occurrences().size(); ++p)
      positionOf[static_cast<std::size_t>(index.Occurrences()[p].location)] = static_cast<std::int32_t>(p);
    for (std::size_t i = 0; i < built.fed.size(); ++i) {
      const FedEntry& f = built.fed[i];
      // The feed numbers must run 0, 1, 2 and so on, because i is used below both as the feed
      // index and as the location number in tokens and positionOf.
      ASSERT_EQ(f.number, static_cast<std::int32_t>(i));
      EntryTexts t = index.EntryKeyTexts(tokens[i]);
      EXPECT_EQ(t.kind, f.kind);
      for (int k = 0; k < 6; ++k) EXPECT_EQ(t.texts[k], f.texts[k]) << "location " << i << " text " << k + 1;
      EXPECT_EQ(t.values, f.values);
      const LocRecord& loc = index.Occurrences()[static_cast<std::size_t>(positionOf[i])];
      EXPECT_EQ(loc.entity, f.location.entity);
      EXPECT_EQ(loc.offset, f.location.offset);
      EXPECT_EQ(loc.length, f.location.length);
      EXPECT_EQ(loc.scope, f.location.scope);
      // A location fed with a text stores a string id in value, which has to be resolved through
      // Text; otherwise value is the fed number itself.
      if (f.withText)
        EXPECT_EQ(index.Text(loc.value), f.locationText);
      else
        EXPECT_EQ(loc.value, f.location.value);
      // Stops at the first bad location rather than reporting thousands. HasFailure also sees
      // problems added by expectSound, and the return leaves the whole test, so later cases do not
      // run after a failure.
      if (HasFailure()) return;
    }
  }
}

}  // namespace
}  // namespace indexer

namespace indexer {
namespace {

// Takes in everything the directory holds, so a temporary file left behind shows up as an extra
// name. The map keeps names sorted, which lets the test compare them with a fixed list.
std::map<std::string, std::string> indexFiles(const std::filesystem::path& dir) {
  std::map<std::string, std::string> files;
  for (const std::string& name : indexFileNames(dir)) files[name] = fileBytes(dir / name);
  return files;
}

TEST(CDictTest, OutputDoesNotDependOnTheBufferSizeOrTheRunSizes) {
  // About 70 bands of 1000 against one band: one run per band with 32
  // or 4 runs merged at once (merge cycles before the final merge), bands
  // sorted five at a time into 15 runs, and one run (its sorted pieces
  // merged in a few slices or in many, batches of them written while the
  // next are merged).
  FeederOptions feed;
  feed.seed = 11;
  feed.locations = 70000;
  BuildOptions large;
  // Larger than the 70000 locations fed, so the reference is built in a single band, which the
  // nband check below confirms.
  large.buffer = 1000000;
  BuiltIndex reference;
  buildFedIndex(reference, makeSpec(2, true), feed, large);
  const auto expected = indexFiles(reference.dir);
  std::vector<std::string> names;
  for (const auto& [name, bytes] : expected) names.push_back(name);
  // The five lemma tables follow from makeSpec(2, true): the entry key, two additional keys and
  // two schemes.
  EXPECT_EQ(names, (std::vector<std::string>{"nvdbaccel", "nvdbdict", "nvdblemma0", "nvdblemma1", "nvdblemma2",
                                             "nvdblemma3", "nvdblemma4", "nvdblocs", "nvdbthread", "nvdbtype",
                                             "nvdbwl"}))
      << "temporary files are gone, index files are all there";
  // Reads the band count back from the logged statistic. stoi stops at the first character that is
  // no digit, so the closing tag after the number does no harm; -1 means that no such entry was
  // logged.
  auto bands = [](const BuiltIndex& x) {
    const std::u16string prefix = u"<stat name=\"nband\">";
    for (const RecordingLogSink::Entry& e : x.log.entries)
      if (e.message.starts_with(prefix)) return std::stoi(platform::utf16ToUtf8(e.message.substr(prefix.size())));
    return -1;
  };
  EXPECT_EQ(bands(reference), 1);

  struct Case {
    const char* what;
    std::int64_t runRecords;
    int fanIn;
    std::int64_t sliceRecords = StoreLimits{}.sliceRecords;
  };
  for (const Case& c : {Case{"a run per band, 32 at once", 1000, 32}, Case{"a run per band, 4 at once", 1000, 4},
                        Case{"five bands a run, 4 at once", 5000, 4}, Case{"one run", 1 << 20, 256},
                        Case{"one run, merged in slices of about 2048", 1 << 20, 256, 2048},
                        Case{"one run, merged in slices of one sample", 1 << 20, 256, 1}}) {
    BuildOptions small;
    // minBuffer goes down together with buffer. The check for more than 64 bands shows that the
    // small buffer really took effect, without which the comparison would prove little.
    small.limits.minBuffer = 1000;
    small.limits.runRecords = c.runRecords;
    small.limits.fanIn = c.fanIn;
    small.limits.sliceRecords = c.sliceRecords;
    small.buffer = 1000;
    BuiltIndex a;
    buildFedIndex(a, makeSpec(2, true), feed, small);
    EXPECT_GT(bands(a), 64) << c.what;
    const auto files = indexFiles(a.dir);
    EXPECT_EQ(files.size(), expected.size()) << c.what << ": temporary files are gone";
    // Equal counts together with at(), which throws for an unknown name, make the two sets of
    // names the same. Comparing inside EXPECT_TRUE keeps whole binary files out of the failure
    // message.
    for (const auto& [name, bytes] : files) EXPECT_TRUE(bytes == expected.at(name)) << c.what << ": " << name << " differs";
  }
}

TEST(CDictTest, CompressionLevelChangesBytesNotContent) {
  FeederOptions feed;
  feed.seed = 5;
  feed.locations = 40000;
  BuildOptions stored, best;
  stored.level = 0;
  best.level = 9;
  BuiltIndex a, b;
  buildFedIndex(a, makeSpec(1), feed, stored);
  buildFedIndex(b, makeSpec(1), feed, best);
  IndexChecker ia, ib;
  ASSERT_TRUE(ia.Load(a.dir).isOk());
  ASSERT_TRUE(ib.Load(b.dir).isOk());
  EXPECT_EQ(ia.LocsHeader().level, 0);
  EXPECT_EQ(ib.LocsHeader().level, 9);
  EXPECT_EQ(ia.ThreadHeader().level, 0) << "nvdbthread always carries 0";
  // Level 0 must leave a longer longest block than level 9, which shows that the level reached the
  // compressor and not just the header.
  EXPECT_GT(ia.LocsHeader().longestBlock, ib.LocsHeader().longestBlock);
  EXPECT_TRUE(ia.Occurrences() == ib.Occurrences());
  EXPECT_TRUE(ia.TokenSequence() == ib.TokenSequence());
  EXPECT_TRUE(fileBytes(a.dir / "nvdbdict") == fileBytes(b.dir / "nvdbdict"));
}

}  // namespace
}  // namespace indexer
