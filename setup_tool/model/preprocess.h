// setup_tool/model/preprocess.h
//
// Tools / "Preprocess...": the options of the source transformation
// dialog (dialog 171) and the batch each of its four modes starts over the
// file list's sources. Not thread-safe: the user-interface thread runs it.
#pragma once

#include <string>
#include <vector>

#include "corpus_model/tarv_file_list.h"
#include "corpus_model/tarv_parameters.h"

namespace kettrel {

struct SourceTransValues {
  enum Mode : int {
    kSimpleMarkup = 0,     // plain text to XML
    kXslTransform = 1,     // a style sheet of the etc folder over XML sources
    kSectioning = 2,       // one file of many documents into one file each
    kSgmlToXml = 3,        // through the SGML converter
  };
  std::u16string styleSheet;     // a file name in the etc folder (mode 1)
  std::u16string documentTag = u"text";
  std::vector<std::u16string> styleSheets;  // offered: the etc folder's "*.xsl"
  int mode = kSimpleMarkup;
  bool xml11 = false;
  std::u16string converterOptions = u"-x no-nl-in-tag -x empty";
  std::u16string paragraphTag;
};

// The names of the files matching "*.xsl" directly in the etc folder,
// sorted by name.
std::vector<std::u16string> StyleSheetsIn(const corpus_model::CTarvParameters& parameters);

// Whether OK may close the dialog: mode 1 needs a chosen style sheet.
bool SourceTransCanClose(const SourceTransValues& values);

// Runs the batch of the chosen mode over the file list's sources.
void RunPreprocess(const SourceTransValues& values, corpus_model::CTarvParameters& parameters,
                   corpus_model::CTarvFileList& fileList);

}  // namespace kettrel
