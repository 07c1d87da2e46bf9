// vostel/commands_collocation.cpp
//
// The collocation commands: CTABOPTIONS (how tables are scored and cut),
// CTABENTRY (an entry of the table), CTABFREE.
#include <charconv>

#include "platform/format.h"
#include "vostel/commands.h"
#include "vostel/session.h"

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

}  // namespace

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
