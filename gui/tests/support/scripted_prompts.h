// gui/tests/support/scripted_prompts.h
//
// Message boxes and file dialogs answered from a script and recorded, for
// the windows' tests (install it with gui::Prompts::Install). A message
// takes the next scripted answer, else OK for OK boxes, No for Yes/No and
// Cancel for OK/Cancel; a file dialog answers its scripted path (empty:
// Cancel), a folder browser its scripted folder.
#pragma once

#include <QString>
#include <QStringList>
#include <deque>

#include "gui/prompts.h"

namespace gui::testing {

class ScriptedPrompts : public Prompts {
 public:
  Answer Message(QWidget*, const QString&, const QString& text, Buttons buttons, Icon, int) override {
    messages << text;
    if (!answers.empty()) {
      const Answer a = answers.front();
      answers.pop_front();
      return a;
    }
    return buttons == Buttons::kYesNo ? Answer::kNo : buttons == Buttons::kOk ? Answer::kOk : Answer::kCancel;
  }
  QString OpenFile(QWidget*, const QString&, const QString& dir, const QString&, const QString& filter,
                   const QString&) override {
    openDirs << dir;
    openFilters << filter;
    return openAnswer;
  }
  QString SaveFile(QWidget*, const QString&, const QString&, const QString& file, const QString& filter,
                   const QString&) override {
    saveFiles << file;
    saveFilters << filter;
    return saveAnswer;
  }
  QString ChooseFolder(QWidget*, const QString&, const QString& start) override {
    folderStarts << start;
    return folderAnswer;
  }

  // Forgets what was recorded and scripted.
  void Reset() { *this = ScriptedPrompts(); }

  QStringList messages, openDirs, openFilters, saveFiles, saveFilters, folderStarts;
  QString openAnswer, saveAnswer, folderAnswer;
  std::deque<Answer> answers;
};

}  // namespace gui::testing
