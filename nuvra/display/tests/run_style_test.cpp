// The run style's stack and run comparison, and the display's rules for
// colours, faces per script and printer font heights.
#include "nuvra/display/run_style.h"

#include <gtest/gtest.h>
#include <unicode/uscript.h>

#include "gui/font_map.h"

namespace display {
namespace {

// Every field is given another value after Push, so one left out of the saved state would keep its
// inner value and show up. Fields not set before Push must return to their defaults.
TEST(CSSTest, PushAndPopSaveEverythingATagChanges) {
  CSS s;
  s.colour = 0x0000FF;
  s.popup = u"before";
  s.face = "A";
  s.ws = kWsPre;
  s.Push();
  s.colour = 1;
  s.popup = u"inside";
  s.key = u"k";
  s.flags = kStyleBold;
  s.face = "B";
  s.target = "t";
  s.suppress = 1;
  s.ws = kWsNormal;
  s.hit = 1;
  s.Pop();
  EXPECT_EQ(s.colour, 0x0000FFu);
  EXPECT_EQ(s.popup, u"before");
  EXPECT_EQ(s.key, u"");
  EXPECT_EQ(s.flags, 0);
  EXPECT_EQ(s.face, "A");
  EXPECT_EQ(s.target, "");
  EXPECT_EQ(s.suppress, 0);
  EXPECT_EQ(s.ws, kWsPre);
  EXPECT_EQ(s.hit, 1) << "the hit flag is not saved";
  EXPECT_EQ(s.Depth(), 0u);

  // Documents may close more tags than they open, so the extra Pop has to leave the current values
  // alone.
  s.Pop();
  EXPECT_EQ(s.popup, u"before") << "a pop with nothing saved changes nothing";
  EXPECT_EQ(s.colour, 0x0000FFu);
}

TEST(CSSTest, CopyTakesTheHitFlagButNotTheStack) {
  CSS a;
  // Gives a one saved entry, so that the depth of 0 in b shows the stack was left behind and a Pop
  // on b cannot bring back a's state.
  a.Push();
  a.hit = 1;
  a.colour = 5;
  CSS b;
  b.Copy(a);
  EXPECT_EQ(b.hit, 1);
  EXPECT_EQ(b.colour, 5u);
  EXPECT_EQ(b.Depth(), 0u);
}

TEST(CSSTest, SameRunComparesWhatTheKindNeeds) {
  struct Case {
    const char* why;
    void (*change)(CSS&);
    bool same[3];  // kinds 0, 1, 2
  };
  // Kind 0 ignores both pop-up and key, kind 1 compares the pop-up but not the key, and kind 2 the
  // key but not the pop-up. All other fields tested here split a run in every kind.
  const Case cases[] = {
      {"equal styles", [](CSS&) {}, {true, true, true}},
      {"another pop-up", [](CSS& s) { s.popup = u"p"; }, {true, false, true}},
      {"another key", [](CSS& s) { s.key = u"k"; }, {true, true, false}},
      {"another colour", [](CSS& s) { s.colour = 1; }, {false, false, false}},
      {"bold", [](CSS& s) { s.flags = kStyleBold; }, {false, false, false}},
      {"a face", [](CSS& s) { s.face = "F"; }, {false, false, false}},
      {"a target", [](CSS& s) { s.target = "t"; }, {false, false, false}},
      {"suppressed", [](CSS& s) { s.suppress = 1; }, {false, false, false}},
      {"preserved white space", [](CSS& s) { s.ws = kWsPre; }, {false, false, false}},
      {"the hit", [](CSS& s) { s.hit = 1; }, {false, false, false}},
  };
  // Both styles start with defaults and only b is changed, so a difference comes from that one
  // field.
  for (const Case& c : cases) {
    CSS a;
    CSS b;
    c.change(b);
    for (int kind = 0; kind < 3; ++kind) EXPECT_EQ(a.SameRun(b, kind), c.same[kind]) << c.why << ", kind " << kind;
  }
}

TEST(DisplayRulesTest, TheColourOfARun) {
  struct Case {
    const char* why;
    std::uint32_t colour;
    bool hit, trans, inverse;
    std::uint32_t hitColour, drawn;
  };
  // The hit colour is chosen first, unless trans is set, and the selected line is applied to the
  // result. A green hit with a black hit colour thus becomes 0 and then 0xFFFFFF; testing the
  // run's own colour for black would miss it.
  const Case cases[] = {
      {"a plain run keeps its colour", 0x00FF00, false, false, false, 0x123456, 0x00FF00},
      {"a hit takes the hit colour", 0x00FF00, true, false, false, 0x123456, 0x123456},
      {"with trans a hit keeps its own colour", 0x00FF00, true, true, false, 0x123456, 0x00FF00},
      {"black on a selected line is white", 0x000000, false, false, true, 0x123456, 0xFFFFFF},
      {"a colour stays on a selected line", 0x0000FF, false, false, true, 0x123456, 0x0000FF},
      {"the hit colour stays on a selected line", 0x000000, true, false, true, 0x123456, 0x123456},
      {"a black hit colour is white on a selected line", 0x00FF00, true, false, true, 0x000000, 0xFFFFFF},
  };
  for (const Case& c : cases)
    EXPECT_EQ(RunColour(c.colour, c.hit, c.hitColour, c.trans, c.inverse), c.drawn) << c.why;
}

TEST(DisplayRulesTest, TheFaceOfAScript) {
  gui::CFontMap map(QStringLiteral("/nonexistent/fm.txt"));
  gui::_fm greek{QStringLiteral("Noto Sans"), {}};
  greek.scripts[USCRIPT_GREEK] = 1;
  map.Entries().push_back(greek);

  // The three choices take away one source at a time: the map's entry for the script comes first,
  // then the setting, then Arial. The map may be null.
  const FaceChoice withSetting{&map, QStringLiteral("DejaVu Serif")};
  const FaceChoice bare{&map, QString()};
  const FaceChoice noMap{nullptr, QString()};
  EXPECT_EQ(FaceForScript(withSetting, USCRIPT_GREEK), QStringLiteral("Noto Sans")) << "the map's face";
  EXPECT_EQ(FaceForScript(withSetting, USCRIPT_LATIN), QStringLiteral("DejaVu Serif")) << "the fontface setting";
  EXPECT_EQ(FaceForScript(bare, USCRIPT_LATIN), QStringLiteral("Arial")) << "neither";
  EXPECT_EQ(FaceForScript(noMap, USCRIPT_GREEK), QStringLiteral("Arial"));
  // The code has to be checked against the map's range before it is used as an index; outside it
  // the lookup goes on to the setting.
  EXPECT_EQ(FaceForScript(withSetting, 150), QStringLiteral("DejaVu Serif")) << "a script beyond the map's codes";
  EXPECT_EQ(RunFace(withSetting, "Liberation Mono", USCRIPT_GREEK), QStringLiteral("Liberation Mono"))
      << "a style's face is never switched per script";
  // An empty style face means none was set, so the choice falls back to the one by script.
  EXPECT_EQ(RunFace(withSetting, "", USCRIPT_GREEK), QStringLiteral("Noto Sans"));
}

TEST(DisplayRulesTest, PrinterHeights) {
  EXPECT_EQ(RunFontHeight(16, false, 600, 96), 16);
  // 16 * 600 / 96 = 100: the height is scaled from the screen's resolution to the printer's.
  // Without the printer flag it is returned as given.
  EXPECT_EQ(RunFontHeight(16, true, 600, 96), 100);
  EXPECT_EQ(RunFontHeight(17, true, 300, 96), 53) << "53.125 rounds down";
  // Scaling by 0 would give a height of 0, so this case has to be caught before the
  // multiplication.
  EXPECT_EQ(RunFontHeight(16, true, 0, 96), 16) << "an unknown resolution leaves the height";
  EXPECT_EQ(MulDiv(-16, 600, 96), -100);
  // 3 / 2 = 1.5 becomes 2 and -1.5 becomes -2. Adding half the divisor regardless of sign would
  // give -1 for the negative case.
  EXPECT_EQ(MulDiv(3, 1, 2), 2) << "halves away from zero";
  EXPECT_EQ(MulDiv(-3, 1, 2), -2);
  // A divisor of 0 gives -1 instead of a division error, as the Windows function of that name
  // does.
  EXPECT_EQ(MulDiv(5, 7, 0), -1);
}

}  // namespace
}  // namespace display
