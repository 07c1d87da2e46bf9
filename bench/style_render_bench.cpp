// bench/style_render_bench.cpp
//
// The style-sheet renderer, which runs for every concordance line shown:
// CStyleSheet::Render over hit contexts of a generated corpus tagged word
// by word (each word a w element with pos and lemma, in s elements, with
// now and then a hi element inside a word and an entity reference), 40
// words a context with the hit in the middle, through an empty sheet and a
// 30-rule sheet (element lists, paths, conditions, colour books, pop-ups).
// Prints microseconds per line for each sheet (elapsed, and the process's
// processor time, which a loaded machine inflates less), and a digest of
// every line's markup and hit (equal digests: equal output). The answers are checked: the
// empty sheet writes one word mark per word, and under both sheets the
// hit's markup, tags removed, is the hit word.
#include <chrono>
#include <cstdint>
#include <ctime>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "bench/support.h"
#include "nuvra/display/style_sheet.h"

namespace {

const char* kUsage =
    "usage: bench_style_render [CONTEXTS]\n"
    "  Renders CONTEXTS hit contexts (default 100000) of 40 tagged words\n"
    "  through an empty style sheet and a 30-rule sheet; prints us per line.\n";

class BenchCorpus : public display::StyleCorpus {
 public:
  bool IsWordTag(const std::string& e) const override { return e == "w"; }
  int CattNumber(const std::string& a) const override { return a == "pos" ? 1 : -1; }
  int AttValueColour(const std::string&, const std::string&, const std::string& v) const override {
    return static_cast<int>(v.size()) * 40;
  }
  const std::vector<shell::chardesc>& CharEntities() const override { return entities_; }

 private:
  std::vector<shell::chardesc> entities_ = {{"amp", 0x26}, {"lt", 0x3C}, {"gt", 0x3E}, {"quot", 0x22}};
};

struct Context {
  std::u16string xml;
  int start = 0;
  int length = 0;
  std::u16string word;  // the hit's text
  int words = 0;
};

std::u16string U16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

std::vector<Context> MakeContexts(std::size_t count) {
  static const char* kPos[] = {"NN", "VB", "JJ", "DT", "IN", "RB", "PRP", "CC"};
  std::mt19937 random(42);
  std::vector<std::string> vocabulary;
  for (int i = 0; i < 2000; ++i) {
    std::string w;
    const int n = 2 + static_cast<int>(random() % 8);
    for (int k = 0; k < n; ++k) w += static_cast<char>('a' + random() % 26);
    vocabulary.push_back(w);
  }
  std::vector<Context> out(count);
  for (Context& c : out) {
    std::u16string xml = u"<s n=\"" + U16(std::to_string(random() % 1000)) + u"\">";
    for (int i = 0; i < 40; ++i) {
      if (i == 20) c.start = static_cast<int>(xml.size());
      const std::string& w = vocabulary[random() % vocabulary.size()];
      const char* pos = kPos[random() % 8];
      std::u16string element = u"<w pos=\"" + U16(pos) + u"\" lemma=\"" + U16(w) + u"\">";
      std::u16string text = U16(w);
      if (random() % 50 == 0) text = u"<hi>" + text + u"</hi>";
      element += text + u"</w>";
      if (i == 20) {
        c.length = static_cast<int>(element.size());
        c.word = U16(w);
      }
      xml += element;
      if (i + 1 < 40) xml += (random() % 30 == 0) ? u" &amp; " : u" ";
      if (i != 19 && i != 20 && random() % 15 == 0) xml += u"</s><s>";
    }
    c.xml = xml + u"</s>";
    c.words = 40;
  }
  return out;
}

std::unique_ptr<display::CStyleSheet> ThirtyRules() {
  using namespace display;
  auto sheet = std::make_unique<CStyleSheet>();
  sheet->name = "bench";
  static const char* kPos[] = {"NN", "VB", "JJ", "DT", "IN", "RB", "PRP", "CC"};
  for (int i = 0; i < 30; ++i) {
    auto r = std::make_unique<CStyleRule>();
    switch (i % 5) {
      case 0:
        r->kind = CStyleRule::kNames;
        r->names = {"w"};
        r->conditions = {{"pos", 1, kPos[i % 8]}};
        r->Prop(kColor).SetColour(0, static_cast<std::uint32_t>(i * 1000), "");
        break;
      case 1:
        r->kind = CStyleRule::kPath;
        r->pathText = i % 2 == 0 ? "s > w" : "s w";
        r->CompilePath();
        r->Prop(kFontWeight).SetInt(i % 2, 2);
        break;
      case 2:
        r->kind = CStyleRule::kNames;
        r->names = {"hi", "q", "note"};
        r->Prop(kFontStyle).SetInt(1, 2);
        break;
      case 3:
        r->kind = CStyleRule::kNames;
        r->names = {"w"};
        r->conditions = {{"lemma", 0, ""}};
        r->Prop(kFlyby).value.content = {{0, "Lemma: ", ""}, {1, "", "lemma"}};
        r->Prop(kFlyby).SetContentState();
        break;
      default:
        r->kind = CStyleRule::kPath;
        r->pathText = "w + w";
        r->CompilePath();
        r->Prop(kColor).SetColour(0, 0, "w/@pos");
        break;
    }
    sheet->AddRule(std::move(r));
  }
  return sheet;
}

// The markup without tags and with the markup escapes undone.
std::u16string PlainText(std::u16string_view markup) {
  std::u16string out;
  for (std::size_t i = 0; i < markup.size(); ++i) {
    if (markup[i] == u'<') {
      const std::size_t close = markup.find(u'>', i);
      if (close == std::u16string_view::npos) break;
      i = close;
      continue;
    }
    if (markup.substr(i, 5) == u"&amp;") {
      out += u'&';
      i += 4;
      continue;
    }
    out += markup[i];
  }
  return out;
}

std::size_t Count(std::u16string_view text, std::u16string_view what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::u16string_view::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  bench::answerHelp(argc, argv, kUsage);
  std::size_t count = 100000;
  if (argc > 2) bench::usageError(kUsage, "too many arguments");
  if (argc == 2) {
    char* end = nullptr;
    count = std::strtoul(argv[1], &end, 10);
    if (end == argv[1] || *end != '\0' || count == 0) bench::usageError(kUsage, "CONTEXTS must be a number above 0");
  }
  bench::Verdict verdict("bench_style_render");
  const std::vector<Context> contexts = MakeContexts(count);
  const BenchCorpus corpus;
  display::CStyleSheet empty;
  const auto rules = ThirtyRules();
  const struct {
    const char* name;
    const display::CStyleSheet* sheet;
  } sheets[] = {{"empty sheet", &empty}, {"30-rule sheet", rules.get()}};
  for (const auto& s : sheets) {
    // The timed pass renders every line and keeps only its length.
    std::size_t bytes = 0;
    const std::clock_t cpu0 = std::clock();
    const auto t0 = std::chrono::steady_clock::now();
    for (const Context& c : contexts) {
      int start = c.start;
      int length = c.length;
      bytes += s.sheet->Render(c.xml, start, length, false, &corpus).size();
    }
    const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count() /
                      static_cast<double>(contexts.size());
    const double cpuUs = 1e6 * static_cast<double>(std::clock() - cpu0) / CLOCKS_PER_SEC /
                         static_cast<double>(contexts.size());

    // An untimed pass checks every 97th line and takes a digest (FNV-1a)
    // of every line's markup and hit: a change of the renderer that should
    // keep its output must keep the digest.
    std::size_t checked = 0;
    std::uint64_t digest = 1469598103934665603ull;
    const auto mix = [&digest](std::uint64_t v) {
      digest ^= v;
      digest *= 1099511628211ull;
    };
    for (std::size_t i = 0; i < contexts.size(); ++i) {
      const Context& c = contexts[i];
      int start = c.start;
      int length = c.length;
      const std::u16string markup = s.sheet->Render(c.xml, start, length, false, &corpus);
      for (char16_t u : markup) mix(u);
      mix(static_cast<std::uint64_t>(static_cast<std::uint32_t>(start)) << 32 | static_cast<std::uint32_t>(length));
      if (i % 97 != 0) continue;
      ++checked;
      if (start < 0 || length < 0 || static_cast<std::size_t>(start + length) > markup.size()) {
        verdict.wrong(s.name, "line " + std::to_string(i) + ": the hit lies outside the markup");
        continue;
      }
      if (PlainText(std::u16string_view(markup).substr(static_cast<std::size_t>(start),
                                                       static_cast<std::size_t>(length))) != c.word)
        verdict.wrong(s.name, "line " + std::to_string(i) + ": the hit's markup is not the hit word");
      if (s.sheet == &empty)
        verdict.expect(s.name, "word marks of line " + std::to_string(i),
                       static_cast<std::int64_t>(Count(markup, u"<wb key=")),
                       c.words + static_cast<std::int64_t>(Count(c.xml, u"&amp;")));
    }
    std::printf("%-14s %zu lines of 40 words: %.2f us per line, %.2f us of processor time (%zu lines checked, %.0f "
                "units per line, digest %016llx)\n",
                s.name, contexts.size(), us, cpuUs, checked,
                static_cast<double>(bytes) / static_cast<double>(contexts.size()),
                static_cast<unsigned long long>(digest));
  }
  return verdict.exitCode();
}
