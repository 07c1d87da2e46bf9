// setup_tool/windows/index_opts_dialog.h
//
// CIndexOpts: the "Indexer options" dialog (147): the three flag boxes,
// the automatic buffer size box and the fixed size edit (editable whatever
// the box shows). Text that is no number reads as 0. User-interface thread.
#pragma once

#include "setup_tool/model/indexer_launch.h"
#include "setup_tool/windows/kt_dialog.h"

class QCheckBox;
class QLineEdit;

namespace kettrel {

class CIndexOpts : public CKTDialog {
  Q_OBJECT

 public:
  static constexpr int kId = 147;
  CIndexOpts(const IndexerOptions& options, QWidget* parent);
  // The values the controls show.
  IndexerOptions Options() const;

 private:
  QCheckBox* Box(int id);
  QLineEdit* mem_;
};

}  // namespace kettrel
