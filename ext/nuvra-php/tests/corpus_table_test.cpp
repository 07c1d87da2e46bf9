/*
 * Checks how the text of a corpus list becomes entries, and how a table configured from such a
 * list behaves, without starting PHP. The parser cases compare whole entry vectors, so names,
 * paths and their order are all pinned. The refusal cases go one byte beyond the longest name and
 * path that the parser cases accept. The table tests pass lists through configure, which answers
 * both a refused list and a failed open with false and a message.
 */
#include "ext/nuvra-php/corpus_table.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace nuvra_php {
namespace {

TEST(CorpusListTest, Parses) {
  struct Case {
    const char* why;
    std::string list;
    std::vector<CorpusEntry> entries;
  };
  // An entry without '=' is named after its position, counted from 1. In "a=p1;p2" the path p2
  // comes second and gets corpus2, although it is the first entry without a name.
  const Case cases[] = {
      {"empty list, no corpora", "", {}},
      {"a named and an unnamed entry", "a=p1;p2", {{"a", "p1"}, {"corpus2", "p2"}}},
      {"an empty name", "=p1", {{"", "p1"}}},
      {"a trailing ';' adds an empty last entry", "a=p1;", {{"a", "p1"}, {"corpus2", ""}}},
      {"split at the first '='", "a=b=c", {{"a", "b=c"}}},
      {"a lone ';' is two empty entries", ";", {{"corpus1", ""}, {"corpus2", ""}}},
      {"31-byte name", std::string(31, 'n') + "=p", {{std::string(31, 'n'), "p"}}},
      {"127-byte path", std::string(127, 'p'), {{"corpus1", std::string(127, 'p')}}},
  };
  for (const Case& c : cases) {
    std::vector<CorpusEntry> entries;
    EXPECT_TRUE(parseCorpusList(c.list, entries)) << c.why;
    EXPECT_EQ(entries, c.entries) << c.why;
  }
}

TEST(CorpusListTest, RefusesOverlongNamesAndPaths) {
  std::vector<CorpusEntry> entries;
  EXPECT_FALSE(parseCorpusList(std::string(32, 'n') + "=p", entries));
  // The first entry is acceptable here, so one overlong path further on is enough to refuse the
  // whole list.
  EXPECT_FALSE(parseCorpusList("a=p;" + std::string(128, 'p'), entries));
  EXPECT_FALSE(parseCorpusList("a=" + std::string(128, 'p'), entries));
}

TEST(CorpusTableTest, DirectoriesAndLookUp) {
  EXPECT_EQ(programDirectory("/opt/nuvra/data"), "/opt/nuvra/data");
  EXPECT_EQ(programDirectory("/opt/nuvra/data\\"), "/opt/nuvra/data");
  EXPECT_EQ(programDirectory("/opt/nuvra/data/"), "/opt/nuvra/data");
  // Without a data path: where the server library (and its schemas) lies.
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(programDirectory("")) / "cql.xsd"));

  CorpusTable table;
  std::string error;
  ASSERT_TRUE(table.configure("", "", "", "/tmp", error));
  EXPECT_TRUE(table.slots().empty());
  EXPECT_EQ(table.find(""), nullptr);
  EXPECT_EQ(table.tempDirectory(), "");

  EXPECT_FALSE(table.configure(std::string(32, 'x') + "=p", "", "", "/tmp", error));
  EXPECT_EQ(error, "Error in corpuspath parameter");
}

TEST(CorpusTableTest, AFailedOpenReportsTheServersMessage) {
  CorpusTable table;
  std::string error;
  EXPECT_FALSE(table.configure("a=/nonexistent/corpus_parameters.xml", "", "", "/tmp", error));
  EXPECT_FALSE(error.empty());
  EXPECT_NE(error.find("corpus_parameters.xml"), std::string::npos) << error;
  // A corpus that failed to open still has its slot, and the temporary directory is set all the
  // same.
  ASSERT_EQ(table.slots().size(), 1u);
  EXPECT_EQ(table.tempDirectory(), "/tmp");
}

}  // namespace
}  // namespace nuvra_php
