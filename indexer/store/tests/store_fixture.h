// indexer/store/tests/store_fixture.h
//
// Builds small indexes in a private temporary directory for the store's
// tests: a CDict over the directory, fed by the entry feeder or by hand,
// saved, then read back through the index checker.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "index_core/log_sink.h"
#include "indexer/store/dictionary.h"
#include "indexer/store/index_checker.h"
#include "indexer/store/test_feeder.h"
#include "platform/file.h"
#include "platform/system.h"

namespace indexer {

inline std::filesystem::path makeScratchDirectory(const std::string& prefix) {
  std::filesystem::path dir;
  platform::Status s = platform::makeTempDirectory(platform::systemTempDirectory(), prefix, dir);
  EXPECT_TRUE(s.isOk()) << s.message();
  return dir;
}

// A spec with n additional keys ("pos", "lemma", "k2", ...) and, when
// asked, two lemma schemes over them.
inline StoreSpec makeSpec(int addkeys, bool schemes = false) {
  StoreSpec spec;
  const char16_t* names[] = {u"pos", u"lemma", u"k2", u"k3"};
  for (int k = 0; k < addkeys; ++k) {
    AddkeySpec key;
    key.ident = names[k];
    key.lemmaKey = k == 1;
    key.caseKept = k == 0;
    key.defaultValue = k == 0 ? u"UNK" : u"";
    spec.addkeys.push_back(key);
  }
  if (schemes && addkeys >= 2) {
    spec.lemmaSchemes.push_back({u"lemmapos", {u"lemma", u"pos"}});
    spec.lemmaSchemes.push_back({u"formlemma", {u"form", u"lemma"}});
  }
  spec.taxonomies.push_back({u"genre", 3});
  return spec;
}

struct BuiltIndex {
  ~BuiltIndex() {
    std::error_code ec;
    if (!dir.empty()) std::filesystem::remove_all(dir, ec);
  }
  std::filesystem::path dir;
  RecordingLogSink log;
  std::vector<FedEntry> fed;
};

struct BuildOptions {
  std::int64_t buffer = 100000;       // -l
  std::int32_t level = 5;             // -s
  StoreLimits limits;
  bool frequencyLists = false;
};

// Feeds the generated corpus of feed into a fresh directory and saves it.
inline void buildFedIndex(BuiltIndex& out, const StoreSpec& spec, FeederOptions feed,
                          const BuildOptions& build = {}) {
  if (out.dir.empty()) out.dir = makeScratchDirectory("store-test");
  StoreOptions options;
  options.indexDirectory = out.dir;
  options.etcDirectory = out.dir;
  options.frequencyLists = build.frequencyLists;
  options.log = &out.log;
  options.limits = build.limits;
  CDict dict(options);
  dict.SetUp(build.buffer, build.level, u"", spec);
  StoreFeeder feeder(dict, spec, feed);
  feeder.Run();
  dict.EndPhase1();
  dict.Save(feeder.DocumentCount());
  out.fed = feeder.Fed();
}

inline std::string fileBytes(const std::filesystem::path& path) {
  std::string bytes;
  platform::Status s = platform::readWholeFile(path, bytes);
  EXPECT_TRUE(s.isOk()) << s.message();
  return bytes;
}

inline std::vector<std::string> indexFileNames(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace indexer
