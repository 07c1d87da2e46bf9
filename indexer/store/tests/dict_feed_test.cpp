// indexer/store/tests/dict_feed_test.cpp
#include "indexer/store/dict_feed.h"

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "indexer/errors.h"
#include "indexer/store/test_feeder.h"
#include "indexer/store/tests/store_fixture.h"
#include "platform/file.h"

namespace indexer {
namespace {

// Compares CDictFeed, with and without its own thread, to direct calls on CDict. The first test
// records a direct run, replays its entries through a feed into a second dictionary, and compares
// location numbers and index files. The second makes the spill file fail and compares how many
// entries were accepted before the error. The small buffer set here makes spills happen with
// little input; the tests remove the scratch directory themselves.
StoreOptions optionsFor(BuiltIndex& index) {
  index.dir = makeScratchDirectory("dict-feed-test");
  StoreOptions options;
  options.indexDirectory = index.dir;
  options.etcDirectory = index.dir;
  options.log = &index.log;
  options.limits.minBuffer = 1000;
  return options;
}

// Replays entries recorded from a direct run through a feed.
std::vector<std::int32_t> replay(CDictFeed& feed, const std::vector<FedEntry>& fed) {
  std::vector<std::int32_t> numbers;
  for (const FedEntry& e : fed) {
    // textNumber counts from 0 and the document count from 1, so an entry of the third document
    // carries 2 and sets 3.
    feed.SetDocumentCount(e.textNumber + 1);
    const KeyTexts keys{e.texts[0], e.texts[1], e.texts[2], e.texts[3], e.texts[4], e.texts[5]};
    const std::u16string_view text = e.locationText;
    // A null pointer means no location text, which keeps that case apart from a text that is
    // empty. The view lasts for one turn of the loop, so Add must not keep the pointer.
    numbers.push_back(feed.Add(e.kind, keys, e.values, e.location, e.withText ? &text : nullptr));
  }
  return numbers;
}

TEST(CDictFeedTest, EntriesFedOnTheDictionarysThreadGiveTheFilesOfDirectAdds) {
  // A buffer of 1000 locations spills about 60 times on the way.
  FeederOptions feed;
  feed.seed = 3;
  feed.locations = 30000;
  // Fills direct.fed, the list that replay works from.
  feed.record = true;
  BuildOptions build;
  build.buffer = 1000;
  build.limits.minBuffer = 1000;
  BuiltIndex direct;
  buildFedIndex(direct, makeSpec(2, true), feed, build);

  for (bool threaded : {true, false}) {
    BuiltIndex fedIndex;
    {
      // The inner block destroys the feed and then the dictionary before the files are compared
      // and the directory is removed.
      CDict dict(optionsFor(fedIndex));
      dict.SetUp(1000, 5, u"", makeSpec(2, true));
      CDictFeed through(dict, threaded);
      const std::vector<std::int32_t> numbers = replay(through, direct.fed);
      // Entries may still be waiting for the feed's thread, so Finish must come before the
      // dictionary is called directly again.
      through.Finish();
      for (std::size_t i = 0; i < numbers.size(); ++i)
        ASSERT_EQ(numbers[i], direct.fed[i].number) << "entry " << i << (threaded ? ", threaded" : "");
      dict.EndPhase1();
      dict.Save(direct.fed.back().textNumber + 1);
    }
    const auto names = indexFileNames(direct.dir);
    // Comparing the name lists first also catches a file that only the fed index has, which the
    // loop over names would miss.
    EXPECT_EQ(indexFileNames(fedIndex.dir), names);
    for (const std::string& name : names)
      EXPECT_TRUE(fileBytes(direct.dir / name) == fileBytes(fedIndex.dir / name))
          << name << (threaded ? ", threaded" : "");
    std::filesystem::remove_all(fedIndex.dir);
  }
  std::filesystem::remove_all(direct.dir);
}

TEST(CDictFeedTest, AFailedSpillEndsTheRunAtTheEntryWhereDirectAddsEnd) {
  // Entries added until the spill file cannot be written: directly, and
  // through a feed on its own thread.
  auto addUntilFailure = [](bool throughFeed) {
    BuiltIndex index;
    std::int64_t added = 0;
    {
      CDict dict(optionsFor(index));
      dict.SetUp(1000, 5, u"", makeSpec(0));
      // Only the file named bite0000 fails, and only while this object lives.
      platform::fault::ScopedWriteFault full([](const std::filesystem::path& p) { return p.filename() == "bite0000"; });
      CDictFeed feed(dict, throughFeed);
      try {
        // 5000 entries are five times the buffer, so a spill is due well before the loop ends.
        for (int i = 0; i < 5000; ++i) {
          const KeyTexts keys{u"", u"0", u"", u"0", i % 2 ? u"x" : u"y", u"x"};
          if (throughFeed)
            feed.Add(kContent, keys, {}, {0, i, 0, 0, 0}, nullptr);
          else
            dict.AddItem(kContent, keys, std::span<const std::u16string>(), {0, i, 0, 0, 0});
          // Reached only when the call returned, so the entry that throws is not counted. Equal
          // counts therefore mean that both ways fail at the same entry.
          ++added;
        }
        ADD_FAILURE() << "no error";
      } catch (const CDiskWriteErr& e) {
        EXPECT_EQ(e.label, "temp");
      }
    }
    std::filesystem::remove_all(index.dir);
    return added;
  };
  const std::int64_t direct = addUntilFailure(false);
  EXPECT_GE(direct, 1000) << "the buffer of 1000 fills before anything is written";
  EXPECT_EQ(addUntilFailure(true), direct);
}

}  // namespace
}  // namespace indexer
