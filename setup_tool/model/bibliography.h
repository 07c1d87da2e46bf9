// setup_tool/model/bibliography.h
//
// The corpus bibliography: every text of the file list transformed by the
// etc folder's bib.xsl, the results one after the other inside one
// bibliography element, in the file the parameter bibpath names (which the
// indexer reads as its text 1). Also the two default rule texts of
// bib.xsl's body. The file, as written whole (replacing the old one only
// when it was written entirely):
//
//   FF FE                                      byte-order mark
//   <?xml version="1.0" encoding="UTF-16"?> LF  UTF-16LE, as all that follows
//   <nuvra:bibfile xmlns:nuvra="…/ns/1.0/bibliography"> LF
//   entries                                    one per text that transformed,
//                                              in list order, without a
//                                              leading U+FEFF
//   </nuvra:bibfile> LF
//
// User-interface thread only (the build polls the interrupt once a text).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "corpus_model/host_services.h"
#include "corpus_model/index_specification.h"
#include "corpus_model/tarv_file_list.h"
#include "corpus_model/tarv_header.h"
#include "corpus_model/tarv_parameters.h"

namespace kettrel {

// What the new-corpus wizard is told while the bibliography builds.
class BibliographyProgress {
 public:
  virtual ~BibliographyProgress() = default;
  // Before each text: its full path, its position counted from 0 and the
  // number of texts; once after the last: an empty text, with position
  // and total both the number of texts.
  virtual void ReportBibliographyProgress(std::u16string_view text, std::int32_t position,
                                          std::int32_t total) = 0;
};

struct BibliographyResult {
  bool written = false;      // the file was created and completed
  bool interrupted = false;  // Esc stopped it after a text
  int entries = 0;           // texts whose entry went in
  int errors = 0;            // texts that failed to transform
};

// Builds the bibliography from the file list with bib.xsl (compiled once).
// Logs under "bib": "Launched bibliography build" (without a sink),
// "Error processing <name>: <message>" for a text that fails (which adds
// nothing to the file), then "%d errors in build" or "Built bibliography"
// (without a sink). Esc after a text ends the file early, still closed
// by its end tag. When the file cannot be written that is logged
// ("Cannot write the bibliography <path>: <reason>") and nothing else
// happens. Afterwards the header records the bibliography's tag usage and
// the status text is "Ready".
BibliographyResult BuildBibliography(corpus_model::CTarvParameters& parameters,
                                     corpus_model::CTarvFileList& fileList,
                                     corpus_model::CTarvHeader& header,
                                     corpus_model::HostServices& host,
                                     BibliographyProgress* sink = nullptr);

// The rules the editor starts from: a template matching the document
// reference's first element ("/" when texts are told apart by file name or
// line, or when there is no such element) that copies the title statement.
// references: the header's reference generators (the first is the
// document's).
std::u16string EditorDefaultBibliographyRules(const std::vector<corpus_model::_lab>& references);
// The rules the new-corpus wizard sets: a template matching textElement
// ("/" when empty) that copies the first bibliographyElement of the text.
std::u16string MakeDefaultBibliographyRules(std::u16string_view textElement,
                                            std::u16string_view bibliographyElement);

}  // namespace kettrel
