// corpus_model/parameter_table.h
//
// The table of the corpus parameter file's twelve parameters and the path
// rule of their values, which every user of the file shares: the set-up
// tool's CTarvParameters, the indexer's CCorpus, the object-API server's
// CServerParameters and the legacy server's LegacyParameters. They all
// take the file's values from the one reader (parameter_file.h).
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "platform/path.h"

namespace corpus_model {

// The parameter index: the rows of the table, in the file's fixed order.
// Every reader's class takes these names into its own scope (using enum),
// so CCorpus::kIndexPath and CServerParameters::kIndexPath are this one.
enum Parameter : int {
  kEtcPath = 0,
  kName = 1,
  kTextPath = 2,
  kRootPath = 3,  // the root is where the parameter file lies
  kIndexPath = 4,
  kHeaderPath = 5,
  kTempPath = 6,
  kLog = 7,
  kSourcePath = 8,
  kBibPath = 9,
  kValidate = 10,
  kGrammarCache = 11,
};
inline constexpr int kParameterRows = 12;

inline constexpr std::array<std::u16string_view, kParameterRows> kParameterNames = {
    u"etcpath",  u"name", u"textpath",   u"rootpath", u"indexpath", u"headerpath",
    u"temppath", u"log",  u"sourcepath", u"bibpath",  u"validate",  u"grammarcache",
};

// The row of a parameter name (compared exactly); −1 for any other name.
inline int parameterRow(std::u16string_view name) {
  for (int i = 0; i < kParameterRows; ++i)
    if (kParameterNames[static_cast<std::size_t>(i)] == name) return i;
  return -1;
}

// The name of a row; empty outside 0..11.
inline std::u16string_view parameterName(int row) {
  return row >= 0 && row < kParameterRows ? kParameterNames[static_cast<std::size_t>(row)]
                                          : std::u16string_view();
}

// The path rule of a parameter value (platform/path.h): an absolute value
// ("/" or "\" first) stands as it is, any other is taken from the root
// directory (an empty value is the root itself); "\" reads as "/".
inline std::u16string parameterPath(std::u16string_view rootDirectory, std::u16string_view value) {
  return platform::resolvePath(rootDirectory, value);
}

}  // namespace corpus_model
