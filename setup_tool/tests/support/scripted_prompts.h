// setup_tool/tests/support/scripted_prompts.h
//
// Prompts that a test answers: message boxes in order (Yes or OK when the
// queue is empty), the open-file and folder dialogs with set paths, the
// desktop's "open" recorded. Everything asked is recorded.
#pragma once

#include <deque>

#include <QStringList>

#include "gui/prompts.h"

namespace kettrel {

class ScriptedPrompts : public gui::Prompts {
 public:
  QStringList messages;
  std::deque<Answer> answers;
  QString openAnswer;
  QString folderAnswer;
  QStringList opened;
  Answer Message(QWidget*, const QString&, const QString& text, Buttons buttons, Icon, int) override {
    messages << text;
    if (!answers.empty()) {
      const Answer a = answers.front();
      answers.pop_front();
      return a;
    }
    return buttons == Buttons::kYesNo ? Answer::kYes : Answer::kOk;
  }
  QString OpenFile(QWidget*, const QString&, const QString&, const QString&, const QString&,
                   const QString&) override {
    return openAnswer;
  }
  QString SaveFile(QWidget*, const QString&, const QString&, const QString&, const QString&,
                   const QString&) override {
    return {};
  }
  QString ChooseFolder(QWidget*, const QString&, const QString&) override { return folderAnswer; }
  bool OpenExternally(const QString& path) override {
    opened << path;
    return true;
  }
};

}  // namespace kettrel
