// gui/help.cpp
#include "gui/help.h"

#include "gui/help_browser.h"

namespace gui {

namespace {
// Keeps the one source pointer that help lookups share; with no source or an empty page,
// ShowHelpFor opens nothing and returns false.
const HelpSource* g_source = nullptr;
}

void SetHelpSource(const HelpSource* source) { g_source = source; }

const HelpSource* TheHelpSource() { return g_source; }

bool ShowHelpFor(int id) {
  if (g_source == nullptr) return false;
  const QString page = g_source->HelpPage(id);
  if (page.isEmpty()) return false;
  HelpBrowser::Instance().ShowPage(page);
  return true;
}

}  // namespace gui
