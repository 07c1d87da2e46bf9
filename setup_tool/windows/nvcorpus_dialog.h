// setup_tool/windows/nvcorpus_dialog.h
//
// CNvCorpus: the "NvCorpus file" dialog (176) that fills a corpus
// description file: name, "Local server" (which disables DNS and Port
// while ticked), host, port, the default style sheet ("<none>" and the
// titles offered) and the protocol. User-interface thread.
#pragma once

#include "setup_tool/model/kettrel_host.h"
#include "setup_tool/windows/kt_dialog.h"

namespace kettrel {

class CNvCorpus : public CKTDialog {
  Q_OBJECT

 public:
  static constexpr int kId = 176;
  CNvCorpus(const NvcorpusDialogValues& values, QWidget* parent);
  // The values the controls show; the style sheet only when an entry
  // after "<none>" is chosen, else the one given.
  NvcorpusDialogValues Values() const;

 private:
  void ApplyLocalRule();
  NvcorpusDialogValues given_;
};

}  // namespace kettrel
