// nuvra/display/col_book.h
//
// CColBook: the colour store (dialog 229 "Színtár"), where the user gives
// colours to the values of coded attributes, the corpus description's
// colour books: the elements that have a coloured attribute (list 1499),
// the chosen element's coloured attributes (1500), the chosen attribute's
// values drawn in their colours (1501, several may be chosen), and "Szín"
// (1220), which gives every chosen value the colour picked. The records
// change in place; the caller saves them after the dialog whatever closed
// it. User-interface thread only.
#pragma once

#include <functional>

#include "gui/h_dialog.h"

class QListWidget;

namespace shell {
class CCorpusDesc;
struct itemdesc;
}  // namespace shell

namespace display {

class CColBook : public gui::CHDialog {
  Q_OBJECT

 public:
  // The colour chooser over the application's custom colours: the colour
  // picked (0x00BBGGRR) from an initial one, or -1 on Cancel.
  using ChooseColour = std::function<long(unsigned initial, QWidget* parent)>;

  CColBook(shell::CCorpusDesc& desc, ChooseColour choose, QWidget* parent = nullptr);

  // "Szín": the chooser on the first chosen value; on OK every chosen
  // value takes the colour. Nothing without a chosen value.
  void OnColour();

 private:
  void FillAttributes();
  void FillValues();

  shell::CCorpusDesc& desc_;
  ChooseColour choose_;
  QListWidget* elements_;
  QListWidget* attributes_;
  QListWidget* values_;
};

}  // namespace display
