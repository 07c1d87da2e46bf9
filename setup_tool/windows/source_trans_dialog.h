// setup_tool/windows/source_trans_dialog.h
//
// CSourceTrans: the "Source transformation" dialog (171) of Tools /
// "Preprocess...": one of four modes (simple markup, an XSL
// transformation with a style sheet of the etc folder, sectioning, SGML
// to XML) and each mode's options. Typing converter options chooses the
// SGML mode, choosing a style sheet the XSL mode; OK in the XSL mode
// without a style sheet keeps the dialog open. User-interface thread only.
#pragma once

#include "setup_tool/model/preprocess.h"
#include "setup_tool/windows/kt_dialog.h"

namespace kettrel {

class CSourceTrans : public CKTDialog {
  Q_OBJECT

 public:
  static constexpr int kId = 171;
  CSourceTrans(const SourceTransValues& values, QWidget* parent);
  // What the controls hold; the style sheet is the chosen list entry.
  SourceTransValues Values() const;

  void accept() override;

 private:
  void SetMode(int mode);
  SourceTransValues given_;
};

}  // namespace kettrel
