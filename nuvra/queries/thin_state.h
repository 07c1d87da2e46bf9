// nuvra/queries/thin_state.h
//
// The rules of the too-many-hits dialog (CThin) as a state machine without
// widgets: the count box's text, the three radios (first hits, random set,
// all) with their enabled states, the one-per-text box and OK's enabled
// state. The dialog feeds it the user's actions and shows what it holds.
// "avail" is the text count with one per text, else the hit count; first
// hits and random set are reasonable only while the working count is
// below avail. Thread-compatible.
#pragma once

#include <string>

namespace queries {

class ThinState {
 public:
  enum Radio { kFirst = 0, kRandom = 1, kAll = 2 };

  // The dialog's start: first hits checked, the count box holding maximum.
  ThinState(long hits, int texts, int maximum, int onePerText);

  // The user typed into the count box (or the box was written).
  void CountEdited(const std::string& text);
  // "Szövegenként egy" clicked (its new state).
  void OnePerTextClicked(bool checked);
  // "Mindet letölti" clicked.
  void AllClicked();
  // A radio clicked.
  void RadioClicked(Radio radio);
  // OK: false while the count box holds 200000 or more (OK is ignored).
  bool Accept(int* choice, int* count) const;

  const std::string& CountText() const { return countText_; }
  Radio Checked() const { return checked_; }
  bool Enabled(Radio r) const { return r == kAll || enabled_[r]; }
  bool OkEnabled() const { return okEnabled_; }
  bool OnePerText() const { return onePerText_; }
  int WorkingCount() const { return working_; }
  long Avail() const { return onePerText_ ? texts_ : hits_; }

 private:
  void SetCountText(const std::string& text);
  void EnableReasonable();
  void FixRadios();

  long hits_;
  int texts_;
  int working_;
  bool onePerText_;
  std::string countText_;
  Radio checked_ = kFirst;
  bool enabled_[2] = {true, true};
  bool okEnabled_ = false;
};

// The random-selection dialog (CRandom): the number typed must read as a
// number from 1 to 1000; read as signed and compared unsigned with the
// maximum, a larger one is "too many hits".
enum class RandomCountCheck { kOk, kTooMany, kOutOfRange };
RandomCountCheck CheckRandomCount(const std::string& text, unsigned maximum, unsigned* value);
// The range dialog (CWordCount): 1 to 100.
bool CheckWordCount(const std::string& text, unsigned* value);

}  // namespace queries
