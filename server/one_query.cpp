// server/one_query.cpp
#include "server/one_query.h"

#include <mutex>
#include <new>
#include <utility>

#include "index_core/occurrence_reader.h"
#include "server/include/nuvro_host.h"

namespace server {

namespace {

// Process-wide: the query announced to the next server that opens, taken
// by that server's open. Guarded by announcedMutex (a host may announce on
// one thread while a server opens on another).
std::mutex announcedMutex;
std::optional<std::u16string> announced;

bool isBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; }

// Text that the parser hands on as it stands: no markup or reference, no
// line end it would rewrite, nothing XML does not allow.
bool isPlainText(std::u16string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == u'<' || c == u'&' || c == u'\r' || (c < 0x20 && c != u'\t' && c != u'\n') || c == 0xFFFE ||
        c == 0xFFFF)
      return false;
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 == text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return false;
      ++i;
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      return false;
    }
  }
  return text.find(u"]]>") == std::u16string_view::npos;
}

}  // namespace

void announceOneQuery(std::optional<std::u16string> query) {
  std::lock_guard<std::mutex> lock(announcedMutex);
  announced = std::move(query);
}

std::optional<std::u16string> takeAnnouncedQuery() {
  std::lock_guard<std::mutex> lock(announcedMutex);
  return std::exchange(announced, std::nullopt);
}

std::optional<PlainPattern> plainPattern(std::u16string_view query) {
  constexpr std::u16string_view open = u"<cql><pattern", close = u"</pattern></cql>";
  if (!query.starts_with(open) || !query.ends_with(close) || query.size() < open.size() + close.size())
    return std::nullopt;
  std::u16string_view rest = query.substr(open.size(), query.size() - open.size() - close.size());
  const auto skipBlanks = [&rest] {
    std::size_t n = 0;
    while (n < rest.size() && isBlank(rest[n])) ++n;
    rest.remove_prefix(n);
    return n;
  };
  PlainPattern out;
  // case="..." or case='...', blanks allowed around the "=".
  if (skipBlanks() > 0 && rest.starts_with(u"case")) {
    rest.remove_prefix(4);
    skipBlanks();
    if (!rest.starts_with(u"=")) return std::nullopt;
    rest.remove_prefix(1);
    skipBlanks();
    if (rest.empty() || (rest[0] != u'"' && rest[0] != u'\'')) return std::nullopt;
    const std::size_t end = rest.find(rest[0], 1);
    if (end == std::u16string_view::npos) return std::nullopt;
    const std::u16string_view value = rest.substr(1, end - 1);
    // The parser would turn a blank other than a space into one.
    for (char16_t c : value)
      if (c == u'\t' || c == u'\n' || c == u'\r') return std::nullopt;
    if (!isPlainText(value)) return std::nullopt;
    out.caseSensitive = value == u"yes";
    rest.remove_prefix(end + 1);
    skipBlanks();
  }
  if (!rest.starts_with(u">")) return std::nullopt;
  rest.remove_prefix(1);
  if (rest.empty() || !isPlainText(rest)) return std::nullopt;
  out.text = std::u16string(rest);
  return out;
}

}  // namespace server

namespace NUVRO_NAMESPACE {

void announceOneQueryProcess(const char16_t* query) {
  server::index::setOneQueryProcess(true);
  try {
    server::announceOneQuery(query == nullptr ? std::nullopt : std::optional<std::u16string>(query));
  } catch (const std::bad_alloc&) {
    // No memory for the query's copy: the open then does not begin it,
    // and the query runs after the open as any other does.
  }
}

}  // namespace NUVRO_NAMESPACE
