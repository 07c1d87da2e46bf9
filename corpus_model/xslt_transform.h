// corpus_model/xslt_transform.h
//
// XSLT in the set-up tool: a file-to-file transform through Xalan-C, with
// the extension function headword(word, tag, mode) installed in the tool's
// function namespace (…/ns/1.0/function), which a conversion style sheet
// declares to lemmatise words with the rule lemmatiser. Nothing is fetched
// from the network while transforming: remote identifiers read as empty.
// Not thread-safe: transforms run one at a time (the lemmatiser's tables
// are shared).
#pragma once

#include <string_view>

#include "corpus_model/host_services.h"
#include "corpus_model/tarv_parameters.h"

namespace corpus_model {

// Initialises Xalan-C (and Xerces-C) once for the process; both end at exit.
void EnsureXsltPlatform();

// Transforms the document at xmlPath with the style sheet at xslPath into
// outputPath (replaced only when the whole result was written). The source
// is validated when the parameter validate is exactly "on". Returns 1, or
// 0 after logging "Error on %s: %S" (the document's path, the processor's
// message) under category "trans".
int TransformFile(std::u16string_view xmlPath, std::u16string_view xslPath,
                  std::u16string_view outputPath, const CTarvParameters& parameters,
                  HostServices& host);

// headword's result for one call: the lemmatiser's answer, or in mode "0"
// the word itself, otherwise "UNK", when it has none.
std::u16string HeadWord(std::u16string_view word, std::u16string_view tag, std::u16string_view mode);

}  // namespace corpus_model
