// setup_tool/windows/parameters_dialog.h
//
// CParameters: the "Parameters" dialog (131) that edits the corpus name,
// root, folders and files, with Defaults, a Browse button per path and
// the "Advanced..." sub-dialog CParamsAdvanced (178) for the two parser
// switches. Paths chosen with Browse are kept relative to the root; one
// outside it leaves the field as it was. OK and Defaults need a name.
// User-interface thread only.
#pragma once

#include "corpus_model/host_services.h"
#include "setup_tool/windows/kt_dialog.h"

class QLineEdit;

namespace kettrel {

class CParamsAdvanced : public CKTDialog {
  Q_OBJECT

 public:
  static constexpr int kId = 178;
  CParamsAdvanced(bool validate, bool grammarCache, QWidget* parent);
  bool Validate() const;
  bool GrammarCache() const;
};

class CParameters : public CKTDialog {
  Q_OBJECT

 public:
  static constexpr int kId = 131;
  // sysCorpusRoot: where Defaults places a new root and Root Browse
  // starts.
  CParameters(const corpus_model::ParametersDialogValues& values, std::u16string sysCorpusRoot, QWidget* parent);
  // What the controls hold (the flags as the advanced dialog left them).
  corpus_model::ParametersDialogValues Values() const;

  // The buttons' actions, as their clicks run them.
  void OnDefaults();
  void OnBrowseRoot();
  void OnBrowseFolder(int fieldId);
  void OnBrowseFile(int fieldId);
  void OnAdvanced();
  // The enabling rule, run at the start and after every change.
  void UpdateControls();

 private:
  QLineEdit* Field(int id) const;
  void Show(const corpus_model::ParametersDialogValues& values);

  std::u16string sysCorpusRoot_;
  bool validate_ = true;
  bool grammarCache_ = false;
};

}  // namespace kettrel
