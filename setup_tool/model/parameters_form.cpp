// setup_tool/model/parameters_form.cpp
#include "setup_tool/model/parameters_form.h"

#include "gui/settings_location.h"
#include "platform/path.h"
#include "platform/text.h"

namespace kettrel {

ParametersEnabling ParametersEnablingFor(const corpus_model::ParametersDialogValues& values) {
  ParametersEnabling e;
  e.folderBrowse = !values.root.empty();
  e.okAndDefaults = !values.name.empty();
  return e;
}

std::u16string SysCorpusRootOrDefault(const std::string& stored) {
  // With no root stored, the original placed a new corpus at the top of
  // the current drive; the query client's own default is where a user
  // looks for corpora.
  return platform::utf8ToUtf16(stored.empty() ? gui::DefaultSysCorpusRoot() : stored);
}

void ApplyParameterDefaults(corpus_model::ParametersDialogValues& values, std::u16string_view sysCorpusRoot) {
  if (values.root.empty()) values.root = platform::joinPath(platform::joinPath(sysCorpusRoot, values.name), u"");
  values.textpath = u"texts";
  values.sourcepath = u"source";
  values.etcpath = u"etc";
  values.indexpath = u"index";
  values.headerpath = kDefaultsHeaderName;
  values.bibpath = u"bib.xml";
}

bool MakeRelative(std::u16string_view chosen, std::u16string_view root, std::u16string& target) {
  if (root.empty() || chosen.empty()) return false;
  const std::optional<std::u16string> rest = platform::relativeBelow(chosen, root);
  if (!rest) return false;
  target = rest->empty() ? u"." : *rest;
  return true;
}

}  // namespace kettrel
