// nuvra/connections/tests/support/recording_ui.cpp
#include "nuvra/connections/tests/support/recording_ui.h"

#include <chrono>

namespace connections::testing {

ClientUi::Answer RecordingUi::MessageBox(const std::string& text, Buttons buttons, unsigned helpContext) {
  return CaptionedMessageBox({}, text, buttons, helpContext);
}

// The message is recorded before the script is consulted, so it is kept whichever way the answer
// is found. An unscripted kYesNo box returns kNo, so a test that wants agreement must queue kYes.
ClientUi::Answer RecordingUi::CaptionedMessageBox(const std::string& caption, const std::string& text,
                                                  Buttons buttons, unsigned helpContext) {
  messages.push_back({text, buttons, helpContext, caption});
  if (!answers.empty()) {
    const Answer a = answers.front();
    answers.pop_front();
    return a;
  }
  switch (buttons) {
    case Buttons::kOk: return Answer::kOk;
    case Buttons::kOkCancel: return Answer::kCancel;
    case Buttons::kYesNo: return Answer::kNo;
  }
  return Answer::kCancel;
}

void RecordingUi::SetBusy(bool on) { busy.push_back(on); }

void RecordingUi::EnableMainWindow(bool enable) {
  enables.push_back(enable);
  mainWindowEnabled = enable;
}

// Takes from the same bootAnswers queue as ShowStartFailureDialog, so a script lists its answers
// in the order in which both dialogs appear.
ClientUi::BootAnswer RecordingUi::ShowBootLogDialog(const std::string& logText) {
  bootLogs.push_back(logText);
  if (bootAnswers.empty()) return BootAnswer::kOk;
  const BootAnswer a = bootAnswers.front();
  bootAnswers.pop_front();
  return a;
}

ClientUi::BootAnswer RecordingUi::ShowStartFailureDialog() {
  ++startFailureDialogs;
  if (bootAnswers.empty()) return BootAnswer::kOk;
  const BootAnswer a = bootAnswers.front();
  bootAnswers.pop_front();
  return a;
}

bool RecordingUi::LogOn(const std::string& label, std::string& user, std::string& password) {
  loginLabels.push_back(label);
  // Recorded before the script overwrites both references; on Cancel they keep the caller's
  // values.
  loginPrefills.emplace_back(user, password);
  if (logins.empty()) return false;
  user = logins.front().first;
  password = logins.front().second;
  logins.pop_front();
  return true;
}

void RecordingUi::ShowInterruptDialog(std::function<void()> stop) {
  ++interruptDialogs;
  interruptDialogShown = true;
  stop_ = std::move(stop);
}

void RecordingUi::PumpWhileWaiting(Wait& wait) {
  // As an event loop that gets a paint event every 10 ms.
  while (!wait.SleepFor(std::chrono::milliseconds(10))) {
    ++pumps;
    // Closing the dialog clears the flag but leaves stop_ set, so the flag decides whether the
    // hook gets the callback.
    if (onPump) onPump(interruptDialogShown ? stop_ : std::function<void()>());
  }
}

unsigned RecordingUi::StartTimer(unsigned milliseconds, std::function<void()> callback) {
  // Ids start at 1, which leaves 0 free to mean that no timer was started.
  if (failTimers) return 0;
  ++timersStarted;
  const unsigned id = nextTimer_++;
  timers[id] = {milliseconds, std::move(callback)};
  return id;
}

void RecordingUi::FireTimers() {
  std::vector<std::function<void()>> due;
  // The callbacks are copied out first, since one may start or stop timers and so change the map.
  // A timer stopped by an earlier callback still fires in this round; one started now waits for
  // the next call.
  for (auto& t : timers) due.push_back(t.second.second);
  for (auto& f : due) f();
}

std::vector<std::string> RecordingUi::MessageTexts() const {
  std::vector<std::string> out;
  for (const Message& m : messages) out.push_back(m.text);
  return out;
}

}  // namespace connections::testing
