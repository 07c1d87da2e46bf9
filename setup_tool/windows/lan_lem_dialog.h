// setup_tool/windows/lan_lem_dialog.h
//
// CLanLem: "Dresk lemmata" (dialog 174), which tries the rule lemmatiser
// loaded from the corpus's etc folder: a word and a tag in, "Test" shows
// the headword (mode "0"), "/" and the class text (mode "1") as the
// lemmatiser gives them. No OK button; Esc or the close box ends it.
// User-interface thread.
#pragma once

#include <QDialog>

namespace kettrel {

class CLanLem : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kId = 174;
  explicit CLanLem(QWidget* parent);

  // What "Test" does.
  void OnTest();
};

}  // namespace kettrel
