// vostel/commands_collocation.cpp
//
// The collocation commands: CTAB and CTABX (a table of the collocates in
// word windows around the hits, or in the element that holds each hit),
// CTABOPTIONS (how tables are scored and cut), CTABENTRY, CTABFREE,
// ACSCORE (the count and score of one collocate), CTABTHIN and CTABTHINX
// (the hits that have one of some collocates in their window, each joined
// with it).
#include <charconv>

#include "platform/file.h"
#include "platform/format.h"
#include "vostel/commands.h"
#include "vostel/evaluator.h"
#include "vostel/lexicon.h"
#include "vostel/server.h"
#include "vostel/session.h"
#include "vostel/subcorpora.h"
#include "vostel/text_services.h"
#include "vostel/word_services.h"

namespace vostel::commands {

namespace {

// The leading number of a text as the C library's atof reads it, in the
// C locale whatever the process's: an optional sign, digits, a point,
// digits, an exponent; none gives 0.
double leadingDouble(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  double v = 0;
  const auto r = std::from_chars(text.data() + i, text.data() + text.size(), v, std::chars_format::general);
  if (r.ec != std::errc()) v = 0;
  return negative ? -v : v;
}

std::int32_t leadingInt(std::string_view text) {
  const double v = leadingDouble(text);
  if (!(v > -2147483648.0)) return INT32_MIN;
  if (!(v < 2147483647.0)) return INT32_MAX;
  return static_cast<std::int32_t>(v);
}

// What a build reads, through the session's services: collocates under
// the selected scheme, frequencies and words in the selected class.
class SessionSource : public CollocationSource {
 public:
  explicit SessionSource(Session& s) : s_(s) {}
  std::optional<std::u16string> CollocateOf(std::int64_t token, bool& boundary) override {
    bool excluded = false;
    std::optional<std::u16string> w = s_.words().CollocateOf(token, 0, excluded);
    boundary = excluded;
    return w;
  }
  std::int64_t TokenCount() override { return s_.index().readers().threads.Count(); }
  std::int64_t Frequency(std::u16string_view word) override { return s_.words().WordFrequencyInScope(word); }
  std::int64_t WordCount() override {
    const Lexicon& lexicon = s_.server()->lexicon();
    const auto* all = lexicon.Table(0);
    return s_.subcorpora().SelectedWordCount(lexicon.TextWordCounts(), all != nullptr ? all->TotalFrequency() : 0);
  }
  bool Aborted() override { return s_.PollAbort() != 0; }

 private:
  Session& s_;
};

// The scheme of a build (argument 0: word forms, k: scheme k − 1) for as
// long as it lives.
class BuildScheme {
 public:
  BuildScheme(Session& s, std::int32_t argument) : s_(s), previous_(s.words().scheme()) {
    s.words().SelectLemmaScheme(argument > 0 ? argument - 1 : 0);
  }
  ~BuildScheme() { s_.words().SelectLemmaScheme(previous_); }

 private:
  Session& s_;
  int previous_;
};

// The solution file of a name; false after the reply.
bool solutionFile(Session& s, const std::string& name, std::filesystem::path& out) {
  if (!isValidSolutionName(name)) {
    s.SetReplyText("NO FILES");
    return false;
  }
  std::optional<std::filesystem::path> path = s.solutions().SolutionPath(name);
  out = path ? *path : s.solutions().FilePath(name);  // a missing one fails the build, logged
  return true;
}

// The window of a hit inside the element of that name around it: the
// words of the element before and after the hit; false when the hit lies
// in no such element.
HitWindow elementWindow(Session& s, const std::string& element) {
  const std::u16string name = Widen8(element);
  return [&s, name](const HitRecord& h, std::int32_t& left, std::int32_t& right) {
    const TextServices& t = s.texts();
    const std::int32_t start = t.StartTagWordBefore(h.word, h.thread, h.position, name, 1);
    if (start < 0) return false;
    const std::int32_t end = t.EndTagWordAfter(start + 1, h.thread, h.position, name, 2);
    // The end tag's number is that of the word after the element.
    const std::int64_t after = static_cast<std::int64_t>(h.word) + std::max(h.length, 1);
    if (end < 0 || end < after) return false;
    left = h.word - start;
    right = static_cast<std::int32_t>(end - after);
    return true;
  };
}

// Collocates that match a pattern (case-insensitive, the whole word).
std::function<bool(std::u16string_view)> matcher(std::shared_ptr<WordPattern> p) {
  return [p](std::u16string_view w) { return p->Matches(w); };
}

void table(Session& s, const std::string& name, std::int32_t scheme, const std::u16string& pattern,
           const HitWindow& window) {
  auto p = std::make_shared<WordPattern>();
  if (!p->Compile(pattern, false)) {
    s.SetReplyText("NO");
    return;
  }
  BuildScheme in(s, scheme);
  SessionSource source(s);
  s.ClearAbort();
  std::filesystem::path file;
  if (!solutionFile(s, name, file)) return;
  const std::int64_t n =
      s.collocations.Build(source, file, window, matcher(p), s.collocations.options.method, s.log());
  if (n < 0) s.SetReplyText("NO");
  else s.ReplyText("OK %d", n);
}

}  // namespace

void Ctab(Session& s, const ParsedRequest& r) {
  const std::int32_t left = r.number(1), right = r.number(2);
  table(s, r.text(0), r.number(3), r.wide(4),
        [left, right](const HitRecord&, std::int32_t& l, std::int32_t& rr) {
          l = left;
          rr = right;
          return true;
        });
}

void CtabX(Session& s, const ParsedRequest& r) {
  table(s, r.text(0), r.number(2), r.wide(3), elementWindow(s, r.text(1)));
}

void AcScore(Session& s, const ParsedRequest& r) {
  CollocationTable& t = s.collocations;
  std::filesystem::path file;
  if (!solutionFile(s, r.text(0), file)) return;
  auto p = std::make_shared<WordPattern>();
  if (t.exists() || !p->Compile(r.wide(4), false)) {
    s.SetReplyText("NO");
    return;
  }
  // The score of one collocate whatever the table options cut: only the
  // minimum count applies.
  const CollocationOptions kept = t.options;
  t.options.cutKind = 0;
  t.options.maximum = 1;
  const std::int32_t left = r.number(1), right = r.number(2);
  SessionSource source(s);
  s.ClearAbort();
  const std::int64_t n = t.Build(
      source, file,
      [left, right](const HitRecord&, std::int32_t& l, std::int32_t& rr) {
        l = left;
        rr = right;
        return true;
      },
      matcher(p), r.number(3), s.log());
  t.options = kept;
  const CollocateRecord* e = n > 0 ? t.Entry(0) : nullptr;
  if (e == nullptr) s.SetReplyText("NO");
  else s.ReplyText("OK %d %f", e->count, e->score);
  t.Free();
}

namespace {

// CTABTHIN and CTABTHINX: hits with a collocate in their window, each
// written as one hit from the earlier of the two to the end of the later.
void thin(Session& s, const ParsedRequest& r, const HitWindow& window, std::int32_t scheme,
          const std::u16string& words) {
  const std::string& source = r.text(0);
  const std::string& target = r.text(1);
  if (!isValidSolutionName(source) || !s.solutions().ReserveSolution(target)) {
    s.SetReplyText("NO FILES");
    return;
  }
  // A source that is missing, or whose file cannot be opened, holds no
  // hits: the target is made empty and the counts are 0.
  std::optional<std::filesystem::path> from = s.solutions().SolutionPath(source);
  if (platform::InputFile probe; !from || !probe.open(*from)) {
    s.log().log("Can't open %s\n", (from ? *from : s.solutions().FilePath(source)).string());
    from.reset();
  }
  StreamPool& pool = s.pool();
  pool.FreeAllStreams();
  WordServices& w = s.words();
  std::vector<StreamNode*> streams;
  for (std::size_t at = 0; at <= words.size();) {
    std::size_t blank = words.find(u' ', at);
    if (blank == std::u16string::npos) blank = words.size();
    const std::u16string word = words.substr(at, blank - at);
    at = blank + 1;
    if (word.empty()) continue;
    StreamNode* n = nullptr;
    if (scheme != 0) {
      const auto& schemes = s.server()->lexicon().schemes();
      if (static_cast<std::size_t>(scheme - 1) < schemes.size())
        n = w.MakeCodeStream(word, Widen8(schemes[static_cast<std::size_t>(scheme - 1)].name));
    } else {
      n = w.MakeLemmaStream(word);
    }
    if (n != nullptr && streams.size() < kMaxChildren) streams.push_back(n);
  }
  const std::filesystem::path to = *s.solutions().SolutionPath(target);
  platform::OutputFile out;
  std::error_code ec;
  std::filesystem::remove(to, ec);
  if (!out.open(to, platform::OutputFile::Mode::kExclusive)) {
    s.log().log("Can't open %s\n", to.string());
    s.SetReplyText("NO");
    return;
  }
  StreamNode* node = streams.empty() ? nullptr : streams[0];
  if (streams.size() > 1) {
    node = pool.NewStream();
    if (node != nullptr) {
      node->kind = kStreamOr;
      node->hit.wordLength = 1;
      for (StreamNode* c : streams) node->children[static_cast<std::size_t>(node->childCount++)] = c;
    }
  }
  std::int64_t written = 0;
  bool failed = false;
  if (node != nullptr && from) {
    StreamEvaluator& e = s.walker();
    RewindStream(*node);
    const bool read = ForEachHit(*from, [&](const HitRecord& h) {
      std::int32_t left = 0, right = 0;
      if (!window(h, left, right)) return true;
      const std::int32_t length = std::max(h.length, 1);
      if (e.SeekWordAtOrAfter(*node, h.thread, std::max(h.word - left, 0)) == 0) return false;
      // A collocate inside the hit is the hit itself: the next one after it.
      if (node->hit.thread == h.thread && node->hit.word >= h.word && node->hit.word < h.word + length &&
          e.SeekWordAtOrAfter(*node, h.thread, h.word + length) == 0)
        return false;
      if (node->hit.thread != h.thread ||
          static_cast<std::int64_t>(node->hit.word) > static_cast<std::int64_t>(h.word) + length - 1 + right)
        return true;
      const CurrentHit& c = node->hit;
      HitRecord joined;
      joined.thread = h.thread;
      if (c.position < h.position) {
        joined.word = c.word;
        joined.position = c.position;
        joined.extent = h.extent + h.position - c.position;
        joined.length = h.length + h.word - c.word;
        joined.followingToken = h.followingToken;
      } else {
        joined.word = h.word;
        joined.position = h.position;
        joined.extent = c.position + c.extent - h.position;
        joined.length = c.word + std::max(c.wordLength, 1) - h.word;
        joined.followingToken = c.tokenAfter;
      }
      joined.lastOffset = c.position < h.position ? h.position - c.position : c.position - h.position;
      unsigned char bytes[kHitRecordSize];
      encodeHitRecord(joined, bytes);
      if (!out.write(bytes, sizeof bytes)) {
        failed = true;
        return false;
      }
      ++written;
      return true;
    });
    failed = failed || !read;
  }
  if (!out.close() || failed) {
    s.log().log("Can't open %s\n", to.string());
    std::filesystem::remove(to, ec);
    s.SetReplyText("NO");
    return;
  }
  s.ReplyText("OK %d %d", written, 0);
}

}  // namespace

void CtabThin(Session& s, const ParsedRequest& r) {
  const std::int32_t left = r.number(2), right = r.number(3);
  thin(s, r,
       [left, right](const HitRecord&, std::int32_t& l, std::int32_t& rr) {
         l = std::max(left, 0);
         rr = std::max(right, 0);
         return true;
       },
       r.number(4), r.wide(5));
}

void CtabThinX(Session& s, const ParsedRequest& r) {
  thin(s, r, elementWindow(s, r.text(2)), r.number(3), r.wide(4));
}

void CtabOptions(Session& s, const ParsedRequest& r) {
  CollocationOptions& o = s.collocations.options;
  o.method = r.number(0);
  o.cutKind = r.number(1);
  o.minimumCount = r.number(3);
  o.maximum = 100;
  o.threshold = 4.5;
  if (o.cutKind == 0) o.maximum = leadingInt(r.text(2));
  if (o.cutKind == 1) o.threshold = leadingDouble(r.text(2));
  s.SetReplyText("OK");
}

void CtabEntry(Session& s, const ParsedRequest& r) {
  const CollocateRecord* e = s.collocations.Entry(r.number(0));
  if (e == nullptr) {
    s.SetReplyText("NO");
    return;
  }
  s.ReplyWide(u"OK {%s} %d %f", e->word, e->count, e->score);
}

void CtabFree(Session& s, const ParsedRequest&) {
  s.collocations.Free();
  s.SetReplyText("OK");
}

}  // namespace vostel::commands
