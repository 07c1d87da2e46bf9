// nuvra/queries/thin_state.cpp
#include "nuvra/queries/thin_state.h"

#include <cerrno>
#include <algorithm>
#include <cstdlib>
#include <string>

namespace queries {

namespace {

// Keeps the count box, the radios and OK in step after each user action, and checks the numbers
// typed in two other dialogs. CountEdited is the centre: it reads the text, sets OK and the
// working count, lets EnableReasonable compare that count with Avail, and then has FixRadios move
// the check off a disabled radio. Writes to the box by the class itself take the same path through
// SetCountText. Accept reads the box again, so its count can differ from the working count. This
// limit is exclusive: 199999 is the largest count OK takes.
constexpr long kCountLimit = 200000;

// The box read as the dialog manager reads numbers: optional blanks, an
// optional sign, digits, optional blanks, nothing else.
bool ReadNumber(const std::string& text, long long* value) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  const std::size_t begin = i;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
  const std::size_t digits = i;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
  // Refuses empty text, blanks alone and a sign without digits.
  if (i == digits) return false;
  const std::string number = text.substr(begin, i - begin);
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  if (i != text.size()) return false;
  // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would make a
  // good number fail.
  errno = 0;
  const long long v = std::strtoll(number.c_str(), nullptr, 10);
  if (errno == ERANGE) return false;
  *value = v;
  return true;
}

}  // namespace

ThinState::ThinState(long hits, int texts, int maximum, int onePerText)
    : hits_(hits), texts_(texts), working_(maximum), onePerText_(onePerText != 0) {
  checked_ = kFirst;
  // Going through CountEdited also settles OK and the radios. With 200 hits and a maximum of 1000
  // the box shows 1000, the working count becomes 200, and the check moves to all.
  SetCountText(std::to_string(working_));
}

void ThinState::SetCountText(const std::string& text) {
  countText_ = text;
  CountEdited(text);
}

void ThinState::EnableReasonable() {
  const bool reasonable = working_ < Avail();
  enabled_[kFirst] = reasonable;
  enabled_[kRandom] = reasonable;
}

void ThinState::CountEdited(const std::string& text) {
  countText_ = text;
  long long n = 0;
  // Read unsigned: a negative text is no count.
  const bool read = ReadNumber(text, &n) && n >= 0;
  okEnabled_ = read && n > 0 && n < kCountLimit;
  // Unreadable text leaves the working count alone, so emptying the box while typing does not move
  // the radios.
  if (read) working_ = static_cast<int>(std::min<long long>(n, hits_));
  EnableReasonable();
  FixRadios();
}

void ThinState::OnePerTextClicked(bool checked) {
  onePerText_ = checked;
  // Must come before the next line: once the working count equals Avail it can't be below it, and
  // both radios would always go off.
  EnableReasonable();
  working_ = static_cast<int>(Avail());
  if (checked_ == kAll) SetCountText(std::to_string(working_));
  FixRadios();
}

void ThinState::AllClicked() {
  // Set before the box is written, because FixRadios, reached through SetCountText, treats all
  // differently from the other two.
  checked_ = kAll;
  working_ = static_cast<int>(Avail());
  SetCountText(std::to_string(working_));
}

void ThinState::RadioClicked(Radio radio) {
  if (radio == kAll) {
    AllClicked();
    return;
  }
  if (Enabled(radio)) checked_ = radio;
}

void ThinState::FixRadios() {
  Radio taken = checked_;
  if (taken == kAll) {
    long long n = 0;
    if (ReadNumber(countText_, &n) && n >= 0) working_ = static_cast<int>(std::min<long long>(n, kCountLimit));
    // A count below what is available contradicts all, so first hits is tried instead. The loop
    // below goes round the radios and must end, since all is always enabled.
    if (working_ < Avail()) taken = kFirst;
  }
  while (!Enabled(taken)) taken = static_cast<Radio>((taken + 1) % 3);
  checked_ = taken;
}

bool ThinState::Accept(int* choice, int* count) const {
  long long n = 0;
  if (!ReadNumber(countText_, &n)) n = 0;
  if (n >= kCountLimit) return false;
  *choice = checked_ == kFirst ? 0 : checked_ == kRandom ? 1 : 2;
  *count = static_cast<int>(n);
  return true;
}

RandomCountCheck CheckRandomCount(const std::string& text, unsigned maximum, unsigned* value) {
  long long n = 0;
  if (!ReadNumber(text, &n)) return RandomCountCheck::kOutOfRange;
  // A negative number compares as a very large unsigned one.
  const auto asUnsigned = static_cast<unsigned>(static_cast<int>(n));
  // Tested first, so with a maximum of 10 a typed 2000 is too many, not out of range; -1 turns
  // into 4294967295 and ends here too.
  if (asUnsigned > maximum) return RandomCountCheck::kTooMany;
  if (n < 1 || n > 1000) return RandomCountCheck::kOutOfRange;
  *value = static_cast<unsigned>(n);
  return RandomCountCheck::kOk;
}

bool CheckWordCount(const std::string& text, unsigned* value) {
  long long n = 0;
  if (!ReadNumber(text, &n) || n < 1 || n > 100) return false;
  *value = static_cast<unsigned>(n);
  return true;
}

}  // namespace queries
