// setup_tool/model/preprocess.cpp
#include "setup_tool/model/preprocess.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/path.h"
#include "platform/text.h"

namespace kettrel {

namespace fs = std::filesystem;
using corpus_model::CTarvParameters;

// Finds the style sheets offered to the user, checks the dialog's choice and hands the file list
// the one batch that the chosen mode stands for. The names come from the etc folder, and
// RunPreprocess looks the chosen one up in that same folder.
std::vector<std::u16string> StyleSheetsIn(const CTarvParameters& parameters) {
  std::vector<std::u16string> names;
  const fs::path etc = platform::fsPath(parameters.GetPath(CTarvParameters::kEtcPath));
  std::error_code ec;
  // A folder that cannot be opened gives the end iterator, so the list is empty and nothing is
  // thrown. The separate statEc lets one unreadable entry be skipped without ending the loop.
  for (fs::directory_iterator it(etc, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::error_code statEc;
    if (!it->is_regular_file(statEc)) continue;
    const std::u16string name = platform::utf8ToUtf16(it->path().filename().string());
    if (corpus_model::MatchesFileMask(name, u"*.xsl")) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool SourceTransCanClose(const SourceTransValues& values) {
  return values.mode != SourceTransValues::kXslTransform || !values.styleSheet.empty();
}

void RunPreprocess(const SourceTransValues& v, CTarvParameters& parameters, corpus_model::CTarvFileList& fileList) {
  switch (v.mode) {
    case SourceTransValues::kSimpleMarkup:
      fileList.AddSimpleMarkup(v.documentTag, v.paragraphTag, v.xml11);
      break;
    case SourceTransValues::kXslTransform:
      fileList.TransformAll(parameters.GetFile(CTarvParameters::kEtcPath, v.styleSheet));
      break;
    case SourceTransValues::kSectioning:
      fileList.SectionAll(v.documentTag);
      break;
    case SourceTransValues::kSgmlToXml:
      fileList.ConvertSgmlAll(v.converterOptions);
      break;
    // mode is a plain int, so a number outside the four modes can arrive here; it starts nothing.
    default:
      break;
  }
}

}  // namespace kettrel
