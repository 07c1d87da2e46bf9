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
    EXPECT_EQ(index.LemmaTables().size(), 1u + c.addkeys + (c.schemes ? 2 : 0));

    // Every location decodes to the key it was fed with, and its loc record
    // carries the words it was fed with.
    const std::vector<std::int32_t>& tokens = index.TokenSequence();
    ASSERT_EQ(tokens.size(), built.fed.size());
    std::vector<std::int32_t> positionOf(built.fed.size());
    for (std::size_t p = 0; p < index.Occurrences().size(); ++p)
      positionOf[static_cast<std::size_t>(index.Occurrences()[p].location)] = static_cast<std::int32_t>(p);
    for (std::size_t i = 0; i < built.fed.size(); ++i) {
      const FedEntry& f = built.fed[i];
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
      if (f.withText)
        EXPECT_EQ(index.Text(loc.value), f.locationText);
      else
        EXPECT_EQ(loc.value, f.location.value);
      if (HasFailure()) return;
    }
  }
}

}  // namespace
}  // namespace indexer

namespace indexer {
namespace {

std::map<std::string, std::string> indexFiles(const std::filesystem::path& dir) {
  std::map<std::string, std::string> files;
  for (const std::string& name : indexFileNames(dir)) files[name] = fileBytes(dir / name);
  return files;
}

TEST(CDictTest, OutputDoesNotDependOnTheBufferSize) {
  // 70 runs of 1000 take a merge cycle (groups of 3) before the final
  // merge; the large buffer takes one run and no cycle.
  FeederOptions feed;
  feed.seed = 11;
  feed.locations = 70000;
  BuildOptions small;
  small.limits.minBuffer = 1000;
  small.buffer = 1000;
  BuildOptions large;
  large.buffer = 1000000;
  BuiltIndex a, b;
  buildFedIndex(a, makeSpec(2, true), feed, small);
  buildFedIndex(b, makeSpec(2, true), feed, large);
  const auto filesA = indexFiles(a.dir), filesB = indexFiles(b.dir);
  std::vector<std::string> names;
  for (const auto& [name, bytes] : filesA) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"nvdbaccel", "nvdbdict", "nvdblemma0", "nvdblemma1", "nvdblemma2",
                                             "nvdblemma3", "nvdblemma4", "nvdblocs", "nvdbthread", "nvdbtype",
                                             "nvdbwl"}))
      << "temporary files are gone, index files are all there";
  for (const auto& [name, bytes] : filesA) EXPECT_TRUE(bytes == filesB.at(name)) << name << " differs";
  auto bands = [](const BuiltIndex& x) {
    const std::u16string prefix = u"<stat name=\"nband\">";
    for (const RecordingLogSink::Entry& e : x.log.entries)
      if (e.message.starts_with(prefix)) return std::stoi(platform::utf16ToUtf8(e.message.substr(prefix.size())));
    return -1;
  };
  EXPECT_GT(bands(a), 64) << "more than 32 runs: a merge cycle ran";
  EXPECT_EQ(bands(b), 1);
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
  EXPECT_GT(ia.LocsHeader().longestBlock, ib.LocsHeader().longestBlock);
  EXPECT_TRUE(ia.Occurrences() == ib.Occurrences());
  EXPECT_TRUE(ia.TokenSequence() == ib.TokenSequence());
  EXPECT_TRUE(fileBytes(a.dir / "nvdbdict") == fileBytes(b.dir / "nvdbdict"));
}

}  // namespace
}  // namespace indexer
