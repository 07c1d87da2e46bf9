// nuvra/queries/add_key_filter.h
//
// CAddKeyFilter (dialog 248): excludes values of one additional key (a
// classification attribute of the corpus's words) from the queries that
// follow. It lists the corpus's keys, the chosen key's values with their
// occurrences as the current server gives them, selects the values the
// server's filter excludes now, shows the occurrences the selection
// holds, and on "Alkalmaz" sends the whole selection as the key's new
// filter (a clear, one add per value, the apply). Cancel leaves the
// server's filter as it was. User-interface thread only; every server
// call is synchronous.
#pragma once

#include "gui/h_dialog.h"

class CServer;
class QLabel;
class QListWidget;
class QTreeWidget;

namespace shell {
class CCorpusDesc;
}

namespace queries {

class CAddKeyFilter : public gui::CHDialog {
  Q_OBJECT
 public:
  // server and desc outlive the dialog; desc may be null (no keys).
  CAddKeyFilter(CServer& server, const shell::CCorpusDesc* desc, QWidget* parent = nullptr);

  // Refills the values for the selected key (nothing when none is).
  void OnKeyChange();
  // Deselects every value.
  void OnClear();
  // Sends the selection as the key's filter and closes with OK (nothing
  // when no key is selected).
  void OnApply();
  // The status text's sum: the occurrences of the selected values.
  int SelectedOccurrences() const;

 private:
  void UpdateStatus();
  std::string SelectedKey() const;

  CServer& server_;
  QListWidget* keys_;
  QTreeWidget* values_;
  QLabel* status_;
};

}  // namespace queries
