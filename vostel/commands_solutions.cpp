// vostel/commands_solutions.cpp
//
// The commands over solutions: QNAME, OPEN, REMOVE, SQTABLE, THIN, LOC,
// SOLVE and SOLVEX. Every solution name must be a valid one
// (isValidSolutionName); any other answers "NO FILES", as a full table
// does. Counts in replies are what was written.
#include <system_error>

#include "platform/file.h"
#include "vostel/commands.h"
#include "vostel/evaluator.h"
#include "vostel/records.h"
#include "vostel/server.h"
#include "vostel/session.h"

namespace vostel::commands {

namespace {

// The path of a solution to read: the file of its table entry; logged
// and empty when the name has none.
std::optional<std::filesystem::path> sourcePath(Session& s, const std::string& name) {
  std::optional<std::filesystem::path> path = s.solutions().SolutionPath(name);
  if (!path) s.log().log("Can't open %s\n", s.solutions().FilePath(name).string());
  return path;
}

// The texts of a solution file as the evaluation counts them when it
// writes one: the changes of the hit's text from one hit to the next. An
// entity of its own inside a text (a thread of its own) is the same text.
std::int64_t solutionTexts(Session& s, const std::string& name) {
  const std::optional<std::filesystem::path> path = s.solutions().SolutionPath(name);
  if (!path) return 0;
  TextTracker tracker(s.index());
  std::int64_t texts = 0;
  std::optional<std::int32_t> last;
  (void)ForEachHit(*path, [&](const HitRecord& h) {
    const std::int32_t t = tracker.Of(h.thread, h.position);
    if (!last || t != *last) ++texts;
    last = t;
    return true;
  });
  return texts;
}

void solve(Session& s, const ParsedRequest& r, bool thisQuery) {
  const std::string& name = r.text(0);
  const std::u16string& query = r.wide(1);
  if (!isValidSolutionName(name)) {
    s.SetReplyText("NO FILES");
    return;
  }
  if (query.empty() || (thisQuery && query == u"<cql><this/></cql>")) {
    std::int64_t threads = 0;
    const std::int64_t hits = s.solutions().CountSolution(name, threads);
    s.ReplyText("OK %d %d", hits, hits > 0 ? solutionTexts(s, name) : 0);
    return;
  }
  if (s.evaluator() == nullptr) {
    s.SetReplyText("NO COMMAND");
    return;
  }
  if (!s.solutions().ReserveSolution(name)) {
    s.SetReplyText("NO FILES");
    return;
  }
  const std::filesystem::path path = *s.solutions().SolutionPath(name);
  const std::filesystem::path temp = SolutionTable::TempSolutionPath(path);
  std::error_code ec;
  std::filesystem::remove(temp, ec);
  std::string message;
  s.ClearAbort();
  std::int64_t result = 0;
  try {
    result = s.evaluator()->Evaluate(s, query, temp, message);
  } catch (...) {
    // A damaged index met by the evaluation: no half-written file stays.
    std::filesystem::remove(temp, ec);
    throw;
  }
  if (result > 0) {
    std::filesystem::remove(path, ec);
    std::filesystem::rename(temp, path, ec);
    if (ec) {
      s.log().log("Can't open %s\n", path.string());
      result = -2;
    }
  }
  if (result <= 0) std::filesystem::remove(temp, ec);
  switch (result) {
    case 0: s.SetReplyText("NO 0"); return;
    // The message is 8-bit text as it stands.
    case -1: s.SetReplyText("NO SYNTAX " + message); return;
    case -2: s.SetReplyText("NO SPACE"); return;
    case -3: s.SetReplyText("NO ABORT"); return;
    case -4: s.SetReplyText("NO STREAMS"); return;
    default: break;
  }
  if (result < 0) {
    s.SetReplyText("NO");
    return;
  }
  // The texts as the evaluator counted them when it wrote the file, or
  // read from the file.
  const StreamEvaluator::Written& written = s.walker().lastWritten();
  const std::int64_t texts = written.file == temp && written.hits == result ? written.texts : solutionTexts(s, name);
  s.ReplyText("OK %d %d", result, texts);
}

}  // namespace

void QName(Session& s, const ParsedRequest&) {
  const std::string name = s.solutions().NewQueryName(s.server()->queryNameCounter());
  if (name.empty()) {
    s.SetReplyText("NO FILES");
    return;
  }
  s.ReplyText("OK %s", name);
}

void Open(Session& s, const ParsedRequest& r) {
  const std::string& name = r.text(0);
  if (!isValidSolutionName(name)) {
    s.SetReplyText("NO FILES");
    return;
  }
  const std::int64_t n = s.solutions().OpenSavedSolution(name);
  if (n == 0) {
    s.SetReplyText("NO NOFILE");
    return;
  }
  s.ReplyText("OK %d", n);
}

void Remove(Session& s, const ParsedRequest& r) {
  // No reply: the caller receives its previous one again.
  if (isValidSolutionName(r.text(0))) (void)s.solutions().RemoveSolution(r.text(0));
}

namespace {

// The source's path and the target's entry of a copy; false after the
// reply "NO FILES" for a bad name or a full table. A source the table
// does not hold has no hits (logged here; its path is left empty), as one
// whose file cannot be opened: the copy writes none.
bool copyEnds(Session& s, const ParsedRequest& r, std::filesystem::path& from,
              std::filesystem::path& to) {
  const std::string& source = r.text(0);
  const std::string& target = r.text(1);
  if (!isValidSolutionName(source) || !s.solutions().ReserveSolution(target)) {
    s.SetReplyText("NO FILES");
    return false;
  }
  const std::optional<std::filesystem::path> path = sourcePath(s, source);
  from = path ? *path : std::filesystem::path();
  to = *s.solutions().SolutionPath(target);
  return true;
}

}  // namespace

void SqTable(Session& s, const ParsedRequest& r) {
  std::filesystem::path from, to;
  if (!copyEnds(s, r, from, to)) return;
  const CopyResult copied = SelectHits(from, to, r.numbers, s.log());
  if (copied.written < 0) s.SetReplyText("NO");  // the target could not be written
  else if (r.numbers.empty()) s.SetReplyText("NO 0");
  else s.ReplyText("OK %d %d", copied.written, copied.texts);
}

void Thin(Session& s, const ParsedRequest& r) {
  std::filesystem::path from, to;
  if (!copyEnds(s, r, from, to)) return;
  const CopyResult copied = vostel::Thin(from, to, r.number(2), r.number(3), r.number(4), s.log());
  if (copied.written < 0) s.SetReplyText("NO");
  else s.ReplyText("OK %d %d", copied.written, copied.texts);
}

void Loc(Session& s, const ParsedRequest& r) {
  const std::string& name = r.text(0);
  if (!isValidSolutionName(name)) {
    s.SetReplyText("NO FILES");
    return;
  }
  const std::optional<std::filesystem::path> path = sourcePath(s, name);
  if (!path) {
    s.SetReplyText("NO");
    return;
  }
  const std::int32_t n = r.number(1);
  platform::InputFile in;
  unsigned char record[kHitRecordSize];
  if (!in.open(*path)) {
    s.log().log("Can't open %s\n", path->string());
    s.SetReplyText("NO");
    return;
  }
  if (n < 0 || static_cast<std::uint64_t>(n) >= in.size() / kHitRecordSize ||
      !in.readAt(static_cast<std::uint64_t>(n) * kHitRecordSize, record, kHitRecordSize)) {
    s.SetReplyText("NO");
    return;
  }
  const HitRecord h = decodeHitRecord(record);
  s.ReplyText("OK %d %d %d", h.thread, h.position, h.extent);
}

void Solve(Session& s, const ParsedRequest& r) { solve(s, r, false); }

void SolveX(Session& s, const ParsedRequest& r) { solve(s, r, true); }

}  // namespace vostel::commands
