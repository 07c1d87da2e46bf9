// nuvra/connections/tests/support/recording_ui.h
//
// A ClientUi for tests: it records what the connections show and answers
// from scripts (message-box answers, logins, boot-dialog answers); timers
// are recorded and fired by the test; a hook runs on every pump pass.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "nuvra/connections/client_ui.h"

namespace connections::testing {

class RecordingUi : public ClientUi {
 public:
  struct Message {
    std::string text;
    Buttons buttons;
    unsigned help;
    std::string caption;
  };

  Answer MessageBox(const std::string& text, Buttons buttons, unsigned helpContext) override;
  Answer CaptionedMessageBox(const std::string& caption, const std::string& text, Buttons buttons,
                             unsigned helpContext) override;
  void SetStatusText(const std::string& text) override { statuses.push_back(text); }
  void SetStatusId(unsigned id) override { statuses.push_back("#" + std::to_string(id)); }
  void SetBusy(bool busy) override;
  void RefreshServerPane() override { ++paneRefreshes; }
  void SetCorpusStyleSheet(const std::string& styleSheet) override { styleSheets.push_back(styleSheet); }
  bool IsMainWindowEnabled() override { return mainWindowEnabled; }
  void EnableMainWindow(bool enable) override;
  void PostCloseMainWindow() override { ++closeRequests; }
  void BeginWaitCursor() override { ++waitCursor; }
  void EndWaitCursor() override { --waitCursor; }
  BootAnswer ShowBootLogDialog(const std::string& logText) override;
  BootAnswer ShowStartFailureDialog() override;
  bool LogOn(const std::string& label, std::string& user, std::string& password) override;
  void ShowInterruptDialog(std::function<void()> stop) override;
  void CloseInterruptDialog() override { interruptDialogShown = false; }
  // Runs onPump after every 10 ms of waiting, until the wait is woken.
  void PumpWhileWaiting(Wait& wait) override;
  unsigned StartTimer(unsigned milliseconds, std::function<void()> callback) override;
  void StopTimer(unsigned id) override { timers.erase(id); }

  // Fires every running timer once (as the event loop would).
  void FireTimers();
  // The message texts shown, in order.
  std::vector<std::string> MessageTexts() const;

  // Scripts: answers taken in order; when empty, OK / Cancel / No.
  std::deque<Answer> answers;
  // Logins taken in order: user and password, or {} (Cancel) when empty.
  std::deque<std::pair<std::string, std::string>> logins;
  std::deque<BootAnswer> bootAnswers;
  // Runs on every pump pass, with the stop callback of a shown interrupt
  // dialog (or an empty function); on the user-interface thread, while a
  // call waits.
  std::function<void(const std::function<void()>& stop)> onPump;
  bool failTimers = false;

  std::vector<Message> messages;
  std::vector<std::string> statuses;
  std::vector<std::string> bootLogs;  // texts shown in the log dialog
  int startFailureDialogs = 0;
  std::vector<std::string> loginLabels;
  std::vector<std::pair<std::string, std::string>> loginPrefills;  // what the dialog showed
  std::vector<bool> busy;  // every SetBusy in order
  std::vector<bool> enables;
  bool mainWindowEnabled = true;
  int paneRefreshes = 0;
  int closeRequests = 0;
  int waitCursor = 0;
  int interruptDialogs = 0;
  bool interruptDialogShown = false;
  int pumps = 0;
  std::vector<std::string> styleSheets;
  std::map<unsigned, std::pair<unsigned, std::function<void()>>> timers;  // id -> period, callback
  unsigned timersStarted = 0;

 private:
  std::function<void()> stop_;
  unsigned nextTimer_ = 1;
};

}  // namespace connections::testing
