// bench/hit_layout_bench.cpp
//
// The concordance display's line layout, which runs once for every hit
// shown: LayoutDisplayText over display markup as the style-sheet renderer
// writes it (40 words a line, each after a word mark, now and then a
// coloured word and a pop-up, the hit in the middle wrapped by MarkHit;
// every tenth line Greek and every thirteenth Devanagari, so that runs are
// split by script), on the offscreen platform. Prints, in microseconds a
// line: making the layout, its first drawing as a concordance line (its
// glyph runs found), and drawing it again from the layout; then the
// milliseconds a screen of 40 cached lines takes to draw, and the memory
// the layouts hold (resident anonymous bytes per layout). The answers are
// checked: each layout's hit runs hold the hit's word, and the text holds
// no markup.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <unicode/uscript.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include "bench/support.h"
#include "gui/font_map.h"
#include "nuvra/display/hit_layout.h"
#include "platform/system.h"

namespace {

const char* kUsage =
    "usage: bench_hit_layout [LINES]\n"
    "  Lays out LINES concordance lines of display markup (default 20000),\n"
    "  draws them on the hit column and again from the layouts; prints us\n"
    "  per line, ms per screen of 40 lines and bytes per layout.\n";

struct Line {
  std::u16string text;  // display markup with the hit marked
  std::u16string hit;   // the hit's word
};

std::u16string Word(std::mt19937& random, int script) {
  std::u16string w;
  const int n = 2 + static_cast<int>(random() % 8);
  const char16_t base = script == 1 ? u'\u03B1' : script == 2 ? u'\u0915' : u'a';
  for (int k = 0; k < n; ++k) w += static_cast<char16_t>(base + random() % 24);
  return w;
}

std::vector<Line> MakeLines(std::size_t count) {
  std::mt19937 random(42);
  std::vector<Line> out(count);
  for (std::size_t i = 0; i < count; ++i) {
    const int script = i % 10 == 0 ? 1 : i % 13 == 0 ? 2 : 0;
    std::u16string display;
    int start = 0;
    int length = 0;
    for (int k = 0; k < 40; ++k) {
      const std::u16string w = Word(random, script);
      display += u"<wb key=\"" + w + u"\"/>";
      if (k == 20) {
        start = static_cast<int>(display.size());
        length = static_cast<int>(w.size());
        out[i].hit = w;
        display += w;
      } else if (random() % 7 == 0) {
        display += u"<col rgb=\"" + std::u16string(1, static_cast<char16_t>(u'1' + random() % 9)) + u"000\">" + w +
                   u"</col>";
      } else if (random() % 11 == 0) {
        display += u"<popup text=\"" + w + u"\">" + w + u"</popup>";
      } else {
        display += w;
      }
      if (k + 1 < 40) display += u' ';
    }
    out[i].text = display::MarkHit(display, start, length);
  }
  return out;
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int main(int argc, char** argv) {
  bench::answerHelp(argc, argv, kUsage);
  std::size_t count = 20000;
  if (argc > 2) bench::usageError(kUsage);
  if (argc == 2) {
    count = std::strtoul(argv[1], nullptr, 10);
    if (count == 0) bench::usageError(kUsage, "LINES must be a positive number");
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Qt makes a runtime folder under TMPDIR when none is set; it goes with
  // the scratch directory.
  bench::Scratch scratch("hit_layout");
  if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) qputenv("XDG_RUNTIME_DIR", scratch.string().c_str());
  QGuiApplication app(argc, argv);
  bench::Verdict verdict("bench_hit_layout");

  const std::vector<Line> lines = MakeLines(count);
  constexpr int kLineHeight = 20;
  constexpr int kColumn = 8000;
  constexpr int kScreen = 40;
  // The faces of the program's own font map.
  gui::CFontMap map(QStringLiteral("/nonexistent/fm.txt"));
  gui::_fm deva{QStringLiteral("Noto Sans Devanagari"), {}};
  deva.scripts[USCRIPT_DEVANAGARI] = 1;
  gui::_fm greek{QStringLiteral("Noto Serif"), {}};
  greek.scripts[USCRIPT_GREEK] = 1;
  map.Entries() = {deva, greek};
  display::DisplaySurface surface;
  surface.faces.fontMap = &map;
  surface.faces.fontFace = QStringLiteral("DejaVu Sans");

  const std::uint64_t before = platform::residentBytes().anonymous;
  std::vector<std::unique_ptr<display::CHitLayout>> layouts;
  layouts.reserve(count);
  auto t = std::chrono::steady_clock::now();
  for (const Line& l : lines)
    layouts.push_back(display::LayoutDisplayText(l.text, display::kPurposeDraw, surface, kLineHeight, true, false));
  const double layoutSeconds = Seconds(t);

  for (std::size_t i = 0; i < count; ++i) {
    const display::DisplayParagraph& p = layouts[i]->Paragraph(0);
    std::u16string hit;
    for (const display::DisplayRun& r : p.runs)
      if (r.hit != 0) hit += p.text.substr(static_cast<std::size_t>(r.start), static_cast<std::size_t>(r.length));
    if (hit != lines[i].hit) verdict.wrong("line " + std::to_string(i), "the hit runs do not hold the hit's word");
    if (p.text.find(u'<') != std::u16string::npos) verdict.wrong("line " + std::to_string(i), "markup in the text");
  }

  QImage image(1280, kScreen * kLineHeight, QImage::Format_RGB32);
  QPainter painter(&image);
  painter.translate(-(kColumn - 640), 0);
  surface.painter = &painter;
  auto drawScreens = [&] {
    for (std::size_t i = 0; i < count; ++i) {
      if (i % kScreen == 0) painter.fillRect(QRect(kColumn - 640, 0, 1280, image.height()), Qt::white);
      layouts[i]->DrawLine(surface, static_cast<int>(i % kScreen) * kLineHeight, kColumn, 0);
    }
  };
  t = std::chrono::steady_clock::now();
  drawScreens();
  const double firstDraw = Seconds(t);
  const std::uint64_t after = platform::residentBytes().anonymous;
  t = std::chrono::steady_clock::now();
  drawScreens();
  const double cachedDraw = Seconds(t);
  painter.end();

  const double n = static_cast<double>(count);
  std::printf("lines %zu (40 words, every 10th Greek, every 13th Devanagari)\n", count);
  std::printf("layout            %8.1f us a line\n", layoutSeconds * 1e6 / n);
  std::printf("first draw        %8.1f us a line (glyph runs found)\n", firstDraw * 1e6 / n);
  std::printf("draw from layout  %8.1f us a line, %.2f ms a screen of %d lines\n", cachedDraw * 1e6 / n,
              cachedDraw * 1e3 / n * kScreen, kScreen);
  std::printf("memory            %8.0f bytes a layout (resident anonymous)\n",
              after > before ? static_cast<double>(after - before) / n : 0.0);
  return verdict.exitCode();
}
