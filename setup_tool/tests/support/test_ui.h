// setup_tool/tests/support/test_ui.h
//
// A KettrelUi that tests answer: it records what the model showed and
// answers each dialog as the test set it up; waits run the work at once.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "setup_tool/model/kettrel_host.h"

namespace kettrel {

class TestUi : public KettrelUi {
 public:
  std::vector<std::u16string> reports;
  bool reportAnswer = true;
  std::function<bool(IndexerOptions&)> onIndexerOptions = [](IndexerOptions&) { return false; };
  std::function<bool(NvcorpusDialogValues&)> onNvcorpus = [](NvcorpusDialogValues&) { return true; };
  std::vector<NvcorpusDialogValues> nvcorpusShown;
  std::vector<std::u16string> opened;
  std::u16string title;
  int waits = 0;

  bool showStatusReport(const std::u16string& report) override {
    reports.push_back(report);
    return reportAnswer;
  }
  bool editIndexerOptions(IndexerOptions& options) override { return onIndexerOptions(options); }
  bool editNvcorpus(NvcorpusDialogValues& values) override {
    nvcorpusShown.push_back(values);
    return onNvcorpus(values);
  }
  void waitFor(const std::function<void()>& work) override {
    ++waits;
    work();
  }
  void openExternally(const std::u16string& path) override { opened.push_back(path); }
  void setTitle(std::u16string_view t) override { title = t; }
};

}  // namespace kettrel
