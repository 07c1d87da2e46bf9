// setup_tool/windows/encoding_dialog.h
//
// CEncodingDialog: the "Encoding" question (175) asked when a plain-text
// source's encoding cannot be detected: every ICU converter that has an
// IANA name, shown by that name and sorted, ISO_8859-1 preselected, and
// "All texts use the same encoding". OK needs a selection; the answer is
// ICU's own name of the chosen converter. User-interface thread.
#pragma once

#include <string>

#include "setup_tool/windows/kt_dialog.h"

namespace kettrel {

class CEncodingDialog : public CKTDialog {
  Q_OBJECT

 public:
  static constexpr int kId = 175;
  explicit CEncodingDialog(QWidget* parent);

  void SetSameForAll(bool on);
  bool SameForAll() const;
  // ICU's name of the converter chosen at OK; empty before.
  const std::string& ChosenConverter() const { return chosen_; }

  void accept() override;

 private:
  std::string chosen_;
};

}  // namespace kettrel
