// setup_tool/model/kettrel_host.h
//
// What the set-up tool's model asks of its windows beyond the corpus
// description model's host services (the log, message boxes, questions,
// progress, which the windows implement too): the status report, the indexer
// options and corpus description dialogs, the wait for a child process,
// the desktop's "open", and the window title. The windows implement it on
// Qt; tests answer it. Every call comes from the user-interface thread.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "corpus_model/nvcorpus_format.h"
#include "setup_tool/model/indexer_launch.h"
#include "setup_tool/model/preprocess.h"

namespace kettrel {

// What the corpus description dialog (dialog 176) shows and returns.
struct NvcorpusDialogValues {
  corpus_model::NvcorpusDescription description;
  // The style sheets offered after "<none>": file titles, as listed.
  std::vector<std::u16string> styleSheets;
  bool suppressTextList = false;  // shown, never stored
};

class KettrelUi {
 public:
  virtual ~KettrelUi() = default;

  // The status report (dialog 144); true for OK, false for Cancel.
  virtual bool showStatusReport(const std::u16string& report) = 0;
  // The indexer options dialog (dialog 147); true for OK.
  virtual bool editIndexerOptions(IndexerOptions& options) = 0;
  // The corpus description dialog (dialog 176); true for OK.
  virtual bool editNvcorpus(NvcorpusDialogValues& values) = 0;
  // Runs work on another thread and returns when it has ended. Meanwhile
  // the windows are painted and show that the tool is busy, but take no
  // command; there is no time limit.
  virtual void waitFor(const std::function<void()>& work) = 0;
  // Opens a file with the desktop's program for it.
  virtual void openExternally(const std::u16string& path) = 0;
  virtual void setTitle(std::u16string_view title) = 0;
  // The source transformation dialog (dialog 171); true for OK.
  virtual bool editSourceTrans(SourceTransValues& values) {
    (void)values;
    return false;
  }
};

}  // namespace kettrel
