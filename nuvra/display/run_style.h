// nuvra/display/run_style.h
//
// The style of the display text being read (CSS): colour, pop-up text,
// word key, italic and bold, face, link target, suppression, white-space
// mode and the hit flag, with a stack of saved styles that the markup's
// start and end tags push and pop. Beside it the display's pure rules:
// the colour a run is drawn in, the face a run of one script gets, and the
// scaling of font heights for a printer. The fonts and colours a style
// gives on a Qt surface are in hit_layout.h.
// Plain values; not shared between threads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <QString>

namespace gui {
class CFontMap;
}

namespace display {

// Bits of CSS::flags.
inline constexpr std::uint16_t kStyleItalic = 1;
inline constexpr std::uint16_t kStyleBold = 2;

// White-space modes of CSS::ws.
enum WhiteSpaceMode : int { kWsNormal = 0, kWsNoWrap = 1, kWsPre = 2 };

// What splits runs (CSS::SameRun kind, LayoutDisplayText purpose): drawing
// (0), finding the pop-up under the pointer (1), reading word keys (2).
enum RunPurpose : int { kPurposeDraw = 0, kPurposePointer = 1, kPurposeKeys = 2 };

class CSS {
 public:
  CSS() = default;
  CSS(const CSS&) = default;
  CSS& operator=(const CSS&) = default;
  virtual ~CSS() = default;

  // Saves the eight members a tag may change (not the hit flag).
  void Push();
  // Restores them from the last Push; with nothing saved, changes nothing.
  void Pop();
  // Takes the members of other, the hit flag included, but not its stack.
  void Copy(const CSS& other);
  // Whether text in other's style continues a run in this one: colour,
  // flags, face, target, suppression, white-space mode and hit equal, and
  // the pop-ups too for kind 1, the keys for kind 2.
  bool SameRun(const CSS& other, int kind) const;
  std::size_t Depth() const { return stack_.size(); }

  std::uint32_t colour = 0;  // 0x00BBGGRR
  std::u16string popup;
  std::u16string key;
  std::uint16_t flags = 0;   // kStyleItalic, kStyleBold
  std::string face;          // UTF-8; empty: left to the base font and the font map
  std::string target;
  std::uint8_t suppress = 0;
  int ws = kWsNormal;
  std::uint8_t hit = 0;
  // Font heights selected for a printer are scaled by num / den.
  int printNumerator = 1;
  int printDenominator = 1;

 private:
  struct ssdata {
    std::uint32_t colour;
    std::u16string popup;
    std::u16string key;
    std::uint16_t flags;
    std::string face;
    std::string target;
    std::uint8_t suppress;
    int ws;
  };
  std::vector<ssdata> stack_;  // the most recent last
};

// a × b / c rounded to the nearest integer (halves away from zero), as the
// font heights of printers are scaled; c = 0 gives -1.
int MulDiv(int a, int b, int c);

// The height of a run's font: the screen height, or on a printer the
// height × the printer's vertical resolution / the screen's.
int RunFontHeight(int height, bool printing, int printerDpiY, int screenDpiY);

// The colour a run is drawn in (0x00BBGGRR): its own, or the hit colour
// for a hit run unless hits keep their own colours ("trans"); black
// becomes white on a selected (inverse) line.
std::uint32_t RunColour(std::uint32_t colour, bool hit, std::uint32_t hitColour, bool hitsKeepOwnColours,
                        bool inverse);

// Where a run's face comes from.
struct FaceChoice {
  const gui::CFontMap* fontMap = nullptr;  // null: no map
  QString fontFace;                        // the user's "fontface" setting
};
// The face for text of one ICU script (UScriptCode): the font map's face
// for the script, else the "fontface" setting, else "Arial".
QString FaceForScript(const FaceChoice& choice, int script);
// The face of a run: the style's face when it names one, else the face
// for the run's script.
QString RunFace(const FaceChoice& choice, const std::string& styleFace, int script);

}  // namespace display
