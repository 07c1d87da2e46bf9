// nuvra/display/sort_dialog.h
//
// CSortDlg (dialog 120 "Kulcsok rendezése"): the concordance sort's three
// key levels (kind, direction, range, the word's own key or a
// classification attribute), the collation strength, and whether to sort
// or to drop the sort. The level being edited is chosen in the combo box;
// its controls are stored into it when another level is chosen and when
// the dialog closes with "Rendezés". User-interface thread only.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "gui/h_dialog.h"
#include "nuvra/display/concordance_sort.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace display {

class CSortDlg : public gui::CHDialog {
  Q_OBJECT
 public:
  // classAttributes: the corpus's classification attributes, name and
  // number.
  explicit CSortDlg(std::vector<std::pair<std::string, int>> classAttributes, QWidget* parent = nullptr);

  // Shows m_settings and m_bSorted, runs the dialog. QDialog::Accepted
  // when it closed with "Rendezés" (m_bSort true) or "Rendezéstörlés"
  // (m_bSort false); m_settings then holds the levels and the strength.
  int DoModal();

  SortSettings m_settings;
  bool m_bSorted = false;
  bool m_bSort = true;

 private:
  void OnLevelChange();
  // Stores the edited level's controls; false (with the validation
  // message) when the range shown is not 1 to 10.
  bool StoreLevel();
  void ShowLevel();

  std::vector<std::pair<std::string, int>> classAttributes_;
  int editing_ = -1;
  QComboBox* level_;
  QButtonGroup* kind_;
  QButtonGroup* direction_;
  QLineEdit* range_;
  QButtonGroup* strength_;
  QCheckBox* useText_;
  QListWidget* attributes_;
  QPushButton* unsort_;
};

}  // namespace display
