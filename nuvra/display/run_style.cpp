// nuvra/display/run_style.cpp
#include "nuvra/display/run_style.h"

#include <cstdlib>

#include "gui/font_map.h"

namespace display {

// The braces fill ssdata by position, so the order here must stay that of its declaration. The
// live members keep their values, so the text inside a tag starts from the surrounding style.
void CSS::Push() { stack_.push_back({colour, popup, key, flags, face, target, suppress, ws}); }

void CSS::Pop() {
  if (stack_.empty()) return;
  // s refers into the vector, so the entry is removed only after its values are taken; its strings
  // can be moved because nothing reads them again.
  ssdata& s = stack_.back();
  colour = s.colour;
  popup = std::move(s.popup);
  key = std::move(s.key);
  flags = s.flags;
  face = std::move(s.face);
  target = std::move(s.target);
  suppress = s.suppress;
  ws = s.ws;
  stack_.pop_back();
}

void CSS::Copy(const CSS& other) {
  colour = other.colour;
  popup = other.popup;
  key = other.key;
  flags = other.flags;
  face = other.face;
  target = other.target;
  suppress = other.suppress;
  ws = other.ws;
  hit = other.hit;
}

bool CSS::SameRun(const CSS& other, int kind) const {
  if (colour != other.colour || flags != other.flags || face != other.face || target != other.target ||
      suppress != other.suppress || ws != other.ws || hit != other.hit)
    return false;
  if (kind == kPurposePointer) return popup == other.popup;
  if (kind == kPurposeKeys) return key == other.key;
  return true;
}

// The product is taken in 64 bits, where two ints cannot overflow it. Working on magnitudes and
// adding the sign last rounds halves alike on both sides: 5 × 1 / 2 is (5 + 1) / 2 = 3, and -5 × 1
// / 2 is -3.
int MulDiv(int a, int b, int c) {
  if (c == 0) return -1;
  const long long p = static_cast<long long>(a) * b;
  const long long half = std::llabs(static_cast<long long>(c)) / 2;
  const bool negative = (p < 0) != (c < 0);
  const long long q = (std::llabs(p) + half) / std::llabs(static_cast<long long>(c));
  return static_cast<int>(negative ? -q : q);
}

int RunFontHeight(int height, bool printing, int printerDpiY, int screenDpiY) {
  if (!printing || printerDpiY <= 0 || screenDpiY <= 0) return height;
  // The sign of the height survives the scaling: -16 at 600 over 96 gives -100.
  return MulDiv(height, printerDpiY, screenDpiY);
}

std::uint32_t RunColour(std::uint32_t colour, bool hit, std::uint32_t hitColour, bool hitsKeepOwnColours,
                        bool inverse) {
  // The hit colour goes in first, so a black hit colour also turns white on an inverse line.
  if (hit && !hitsKeepOwnColours) colour = hitColour;
  if (inverse && colour == 0) colour = 0xFFFFFF;
  return colour;
}

QString FaceForScript(const FaceChoice& choice, int script) {
  QString face = choice.fontMap != nullptr ? choice.fontMap->GetFontForScript(script) : QString();
  if (face.isEmpty()) face = choice.fontFace;
  if (face.isEmpty()) face = QStringLiteral("Arial");
  return face;
}

QString RunFace(const FaceChoice& choice, const std::string& styleFace, int script) {
  if (!styleFace.empty()) return QString::fromStdString(styleFace);
  return FaceForScript(choice, script);
}

}  // namespace display
