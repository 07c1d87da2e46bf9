// vostel/commands_texts.cpp
//
// The commands over texts: GET and GETSOL (a hit in its context), GETSC (a
// document's label), GETPATH (a text's file), GET1SOL (a header value of a
// text), BIB and BIBITEM (bibliography entries). 8-bit fields of a wide
// reply are widened byte by byte.
#include <functional>

#include "platform/format.h"
#include "platform/text.h"
#include "vostel/commands.h"
#include "vostel/records.h"
#include "vostel/server.h"
#include "vostel/session.h"
#include "vostel/lexicon.h"
#include "vostel/text_services.h"

namespace vostel::commands {

namespace {

constexpr char16_t kTextNotAvailable[] = u"OK -1 -1 0 0 HDR Text not available";

std::u16string widen8(std::string_view text) { return platform::latin1ToUtf16(text); }

// Record n of a solution; false after the reply "NO SOL" (or "NO FILES"
// for a name that cannot be one).
bool hitOf(Session& s, const std::string& name, std::int32_t n, HitRecord& hit) {
  if (!isValidSolutionName(name)) {
    s.SetReplyText("NO FILES");
    return false;
  }
  const std::optional<std::filesystem::path> path = s.solutions().SolutionPath(name);
  platform::InputFile in;
  if (!path || !in.open(*path)) {
    s.log().log("Couldn't open %s\n", (path ? *path : s.solutions().FilePath(name)).string());
    s.SetReplyText("NO SOL");
    return false;
  }
  unsigned char record[kHitRecordSize];
  if (n < 0 || static_cast<std::uint64_t>(n) >= in.size() / kHitRecordSize ||
      !in.readAt(static_cast<std::uint64_t>(n) * kHitRecordSize, record, kHitRecordSize)) {
    s.SetReplyText("NO SOL");
    return false;
  }
  hit = decodeHitRecord(record);
  return true;
}

// head followed by the context, the context cut so that the whole reply
// fits the reply buffer (and the hit's place cut with it); head is made
// from the possibly smaller offset and length.
void replyContext(Session& s, HitContext& c,
                  const std::function<std::u16string(const HitContext&)>& head) {
  const std::size_t room = Session::kReplyUnits - 1;
  std::u16string h = head(c);
  if (h.size() + c.context.size() > room) {
    c.context.resize(h.size() < room ? room - h.size() : 0);
    const auto units = static_cast<std::int64_t>(c.context.size());
    c.offset = std::min(c.offset, units);
    c.length = std::min(c.length, units - c.offset);
    h = head(c);
  }
  s.SetReplyWide(h + c.context);
}

void context(Session& s, const ParsedRequest& r, bool byLabel) {
  HitRecord hit;
  if (!hitOf(s, r.text(0), r.number(1), hit)) return;
  HitContext c = s.texts().Context(hit, r.number(2));
  if (!c.textAvailable) {
    s.SetReplyWide(kTextNotAvailable);
    return;
  }
  const std::u16string label = byLabel ? widen8(s.texts().DocumentLabel(c.text)) : u"";
  replyContext(s, c, [&](const HitContext& x) {
    if (byLabel)
      return platform::format(u"OK %s %s %d %d HDR ", label, widen8(x.unit), x.offset, x.length);
    return platform::format(u"OK %d %s %d %d %s ", x.text, widen8(x.unit), x.offset, x.length,
                            widen8(x.locale));
  });
}

}  // namespace

void Get(Session& s, const ParsedRequest& r) { context(s, r, true); }

void GetSol(Session& s, const ParsedRequest& r) { context(s, r, false); }

void GetSc(Session& s, const ParsedRequest& r) {
  const std::int32_t row = r.number(0);
  if (row < 0 || row >= s.texts().DocumentCount()) {
    s.SetReplyText("NO");
    return;
  }
  s.SetReplyText("OK " + s.texts().DocumentLabel(row) + " 1");
}

void GetPath(Session& s, const ParsedRequest& r) {
  TextServices& t = s.texts();
  const std::int32_t row = r.number(1);
  std::u16string name, path;
  if (r.text(0) != WordText8(s.index().parameters().Name()) || row < 0 || row >= t.DocumentCount() ||
      !t.GetTextIdentity(t.RootThread(s.index().documents()[static_cast<std::size_t>(row)].thread),
                         name, path)) {
    s.SetReplyText("NO");
    return;
  }
  s.SetReplyWide(u"OK " + path);
}

void Get1Sol(Session& s, const ParsedRequest& r) {
  TextServices& t = s.texts();
  std::u16string value;
  if (!t.GetHeaderValue(t.FindDocumentByLabel(r.text(0)), r.wide(1), r.wide(2), r.wide(3), value)) {
    s.SetReplyText("NO");
    return;
  }
  s.SetReplyWide(u"OK " + value);
}

void Bib(Session& s, const ParsedRequest& r) {
  TextServices& t = s.texts();
  std::u16string entry;
  if (!t.DocumentBibliography(t.FindDocumentByLabel(r.text(0)), entry)) {
    s.SetReplyText("NO BIB");
    return;
  }
  s.SetReplyWide(u"OK " + entry);
}

void BibItem(Session& s, const ParsedRequest&) {
  // No bibliography item files are read by this server.
  s.SetReplyText("NO BIB");
}

}  // namespace vostel::commands
