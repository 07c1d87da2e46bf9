// corpus_model/parameter_table.h
//
// The table of the corpus parameter file's twelve parameters and the path
// rule of their values, which every reader of the file shares: the set-up
// tool's CTarvParameters, the indexer's CCorpus, the object-API server's
// CServerParameters and the legacy server's ReadParameters. Each reader
// keeps its own messages and its own handling of unknown names.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "platform/path.h"

namespace corpus_model {

// The rows of the table, in the file's fixed order.
enum ParameterRow : int {
  kEtcpathRow = 0,
  kNameRow = 1,
  kTextpathRow = 2,
  kRootpathRow = 3,  // the root is where the parameter file lies
  kIndexpathRow = 4,
  kHeaderpathRow = 5,
  kTemppathRow = 6,
  kLogRow = 7,
  kSourcepathRow = 8,
  kBibpathRow = 9,
  kValidateRow = 10,
  kGrammarcacheRow = 11,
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
