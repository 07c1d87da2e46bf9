// vostel/commands_counts.cpp
//
// Counts over a solution: CSCORE (how often a lemma occurs within a window
// of words around the hits, and its frequency), SCCOUNT (the hits and texts
// of a solution inside a subcorpus class) and COUNTCONTENT (the words of
// the elements that hold the hits inside a class). A solution that cannot
// be read counts nothing.
#include "index_core/class_counts.h"
#include "vostel/commands.h"
#include "vostel/evaluator.h"
#include "vostel/lexicon.h"
#include "vostel/server_log.h"
#include "vostel/session.h"
#include "vostel/subcorpora.h"
#include "vostel/text_services.h"
#include "vostel/word_services.h"

namespace vostel::commands {

namespace {

// The file of a solution to read; false after "NO FILES" for a name that
// cannot be one. A name without a file gives a path that cannot be read.
bool solutionFile(Session& s, const std::string& name, std::filesystem::path& out) {
  if (!isValidSolutionName(name)) {
    s.SetReplyText("NO FILES");
    return false;
  }
  const std::optional<std::filesystem::path> path = s.solutions().SolutionPath(name);
  if (!path) s.log().log("Can't open %s\n", s.solutions().FilePath(name).string());
  out = path ? *path : std::filesystem::path();
  return true;
}

}  // namespace

void CScore(Session& s, const ParsedRequest& r) {
  std::filesystem::path file;
  if (!solutionFile(s, r.text(0), file)) return;
  const std::int32_t window = std::max(r.number(1), 0);
  s.pool().FreeAllStreams();
  StreamNode* node = s.words().MakeLemmaStream(r.wide(2));
  if (node == nullptr || file.empty()) {
    s.SetReplyText("OK 0 0");
    return;
  }
  StreamEvaluator& e = s.walker();
  RewindStream(*node);
  bool more = e.NextHitInSubcorpus(*node);
  std::int64_t together = 0;
  // The lemma's node moves only forwards: overlapping windows go on from
  // where it stands.
  (void)ForEachHit(file, [&](const HitRecord& h) {
    if (!more) return false;
    if (e.SeekWordAtOrAfter(*node, h.thread, std::max(h.word - window, 0)) == 0) {
      more = false;
      return false;
    }
    while (node->hit.thread == h.thread &&
           static_cast<std::int64_t>(node->hit.word) <= static_cast<std::int64_t>(h.word) + window) {
      if (node->hit.word != h.word) ++together;
      if (!e.NextHitInSubcorpus(*node)) {
        more = false;
        break;
      }
    }
    return true;
  });
  const std::int64_t frequency = e.CountHits(*node);
  s.ReplyText("OK %d %d", together, frequency);
}

namespace {

// Walks a solution's hits in order, telling each hit that lies in a text
// of class cls of subcorpus sub (membership by the text that holds the hit,
// as the evaluator tests it); answers how many such texts the hits lie in.
template <typename OnMember>
std::int64_t ForEachHitInClass(Session& s, const std::filesystem::path& file, int sub, std::int32_t cls,
                               OnMember onMember) {
  if (sub < 0 || file.empty()) return 0;
  const SubcorpusRegister& reg = s.subcorpora();
  const auto classOf = [&](std::int32_t text) { return reg.TextInClass(sub, cls, text) ? 0 : -1; };
  server::index::ClassCounts counts(1);
  (void)ForEachHit(file, [&](const HitRecord& h) {
    if (counts.Hit(s.index().TextOfPosition(h.thread, h.position), classOf) == 0) onMember(h);
    return true;
  });
  return counts.Texts(0);
}

}  // namespace

void ScCount(Session& s, const ParsedRequest& r) {
  std::filesystem::path file;
  if (!solutionFile(s, r.text(0), file)) return;
  const int sub = s.subcorpora().Find(r.text(1));
  std::int64_t hits = 0;
  const std::int64_t texts = ForEachHitInClass(s, file, sub, r.number(2), [&](const HitRecord&) { ++hits; });
  s.ReplyText("OK %d %d", hits, texts);
}

void CountContent(Session& s, const ParsedRequest& r) {
  std::filesystem::path file;
  if (!solutionFile(s, r.text(0), file)) return;
  const int sub = s.subcorpora().Find(r.text(1));
  const std::u16string element = Widen8(r.text(3));
  std::int64_t words = 0;
  const std::int64_t texts = ForEachHitInClass(s, file, sub, r.number(2), [&](const HitRecord& h) {
    words += s.texts().ElementWordCount(h.position, h.thread, element);
  });
  s.ReplyText("OK %d %d", words, texts);
}

}  // namespace vostel::commands
