// setup_tool/model/parameters_form.h
//
// The rules of the parameters dialog (dialog 131) without its widgets:
// which buttons are enabled, what Defaults fills in, and how a folder or
// file chosen with Browse becomes a path relative to the corpus root.
// Shared by the dialog and the new-corpus wizard. Pure functions;
// thread-safe.
#pragma once

#include <string>
#include <string_view>

#include "corpus_model/host_services.h"

namespace kettrel {

// The header file name Defaults proposes (a new project made by the
// model starts with "corpushdr.xml"; both are fine).
inline constexpr std::u16string_view kDefaultsHeaderName = u"corpus_header.xml";

struct ParametersEnabling {
  bool folderBrowse = false;   // Texts, Etc, Index, Header, Biblio, Source: Root is not empty
  bool tempBrowse = false;     // never: the temporary path is only typed
  bool okAndDefaults = false;  // Name is not empty
};
ParametersEnabling ParametersEnablingFor(const corpus_model::ParametersDialogValues& values);

// The system corpus root the dialogs start from: the stored one, or the
// query client's default (a folder in the user's documents) when none is
// stored.
std::u16string SysCorpusRootOrDefault(const std::string& stored);

// Defaults: an empty Root becomes the system corpus root, the Name and
// "/"; Texts "texts", Source "source", Etc "etc", Index "index", Header
// "corpus_header.xml", Biblio "bib.xml"; Temp, Name and the flags stay.
void ApplyParameterDefaults(corpus_model::ParametersDialogValues& values, std::u16string_view sysCorpusRoot);

// When chosen lies in the tree of root (whole components compared, letter
// case counting, both cleaned and made absolute), target becomes the part
// below root ("." for root itself) and the result is true; otherwise
// target is left as it was and the result is false. An empty root holds
// nothing.
bool MakeRelative(std::u16string_view chosen, std::u16string_view root, std::u16string& target);

}  // namespace kettrel
