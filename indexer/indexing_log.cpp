// indexer/indexing_log.cpp
#include "indexer/indexing_log.h"

#include <cerrno>
#include <cstring>

#include "indexer/errors.h"
#include "indexer/log_markup.h"
#include "platform/format.h"
#include "platform/path.h"
#include "platform/text.h"

namespace indexer {

namespace {

// Cut to at most max units without splitting a surrogate pair.
std::u16string_view cut(std::u16string_view text, std::size_t max) {
  if (text.size() <= max) return text;
  std::size_t n = max;
  // A high surrogate as the last kept unit would lose its partner, so it goes too: with max 999
  // and a pair at indices 998 and 999, 998 units remain. The test on n protects the index when max
  // is 0.
  if (n > 0 && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF) --n;
  return text.substr(0, n);
}

}  // namespace

// ------------------------------------------------------------------ CLogger

CLogger::CLogger(std::u16string path) : path_(std::move(path)) {
  platform::Status s = out_.open(platform::fsPath(path_));
  if (!s) {
    // Read straight after the failed open, before another call can change errno. EIO stands in
    // when errno is 0, so the exception does not carry the text for success.
    int err = errno;
    throw new CDiskCreateErr(path_, std::strerror(err != 0 ? err : EIO));
  }
}

// A destructor cannot report the status, so a caller that needs it must call close() first.
CLogger::~CLogger() { (void)close(); }

void CLogger::write(std::string_view utf8) {
  // Text written after close() is dropped without touching the status.
  if (!out_.isOpen()) return;
  platform::Status s = out_.write(utf8);
  if (s) s = out_.flush();
  if (!s && status_) status_ = s;
}

void CLogger::write(std::u16string_view text) { write(platform::utf16ToUtf8(text)); }

platform::Status CLogger::close() {
  if (out_.isOpen()) {
    // Closing can itself fail, and its failure counts only if no write failed before. A second
    // call skips this block and returns the same status again.
    platform::Status s = out_.close();
    if (!s && status_) status_ = s;
  }
  return status_;
}

// ---------------------------------------------------------------- ctimeText

std::string ctimeText(std::time_t t) {
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::tm tm{};
  // localtime_r gives null when the year does not fit its field. The placeholder keeps the usual
  // 24 characters and line feed.
  if (localtime_r(&t, &tm) == nullptr) return "??? ??? ?? ??:??:?? ????\n";
  // The day is padded with a blank, as in "Jul  4", and tm_year counts from 1900, so 93 prints as
  // 1993.
  return platform::format8("%s %s %2d %02d:%02d:%02d %d\n", kDays[tm.tm_wday % 7],
                           kMonths[tm.tm_mon % 12], tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                           tm.tm_year + 1900);
}

// ------------------------------------------------------------- IndexingLog

IndexingLog::IndexingLog(std::u16string_view etcDir, std::ostream& console)
    : dump_(platform::joinPath(etcDir, u"log.txt")),
      xml_(platform::joinPath(etcDir, u"corpuslog.xml")),
      console_(console) {}

IndexingLog::~IndexingLog() { (void)CloseLog(); }

void IndexingLog::writeRoot(std::u16string_view corpusName) {
  xml_.write(u"<log corpus=\"" + escapeXmlAttribute(corpusName) + u"\">\n");
}

// The type is escaped here but markup goes in as it is, so callers must escape free text before
// passing it.
void IndexingLog::writeEntry(std::u16string_view type, std::u16string_view markup) {
  std::time_t t = now_ != nullptr ? now_() : std::time(nullptr);
  std::u16string entry = u"<entry type=\"";
  entry += escapeXmlAttribute(type);
  entry += u"\" time=\"";
  entry += platform::ascii(ctimeText(t));
  entry += u"\">";
  entry += markup;
  entry += u"</entry>\n";
  xml_.write(entry);
}

void IndexingLog::log(std::u16string_view type, std::u16string_view message) {
  if (type == u"stat") {
    writeEntry(type, message);
    return;
  }
  // Cut first and escape afterwards: the limit then counts units of the message itself, and an
  // escape such as &amp; cannot be split. The entry in the file may thus be longer than the limit.
  std::u16string_view text = cut(message, kMaxMessageUnits);
  writeEntry(type, escapeXmlText(text));
  if (type == u"process") {
    // The console gets the cut text without escapes, since it is not XML.
    console_ << platform::utf16ToUtf8(text) << '\n';
    console_.flush();
  }
}

void IndexingLog::Error(std::u16string_view textName, int line, int column,
                        std::u16string_view message) {
  writeEntry(u"error",
             platform::format(u"<loc sysid=\"%s\" line=\"%d\" col=\"%d\"/><msg>%s</msg>",
                              escapeXmlAttribute(cut(textName, kMaxMessageUnits)), line, column,
                              escapeXmlText(cut(message, kMaxMessageUnits))));
  ++errorCount_;
}

void IndexingLog::HeaderError(std::u16string_view message) {
  writeEntry(u"error", u"<loc sysid=\"header\"/><msg>" +
                           escapeXmlText(cut(message, kMaxMessageUnits)) + u"</msg>");
  ++errorCount_;
}

void IndexingLog::ParseError(std::u16string_view systemId, int line, int column,
                             std::u16string_view message) {
  writeEntry(u"parse-error",
             platform::format(u"<loc sysid=\"%s\" line=\"%d\" col=\"%d\"/><msg>%s</msg>",
                              escapeXmlAttribute(cut(systemId, kMaxMessageUnits)), line, column,
                              escapeXmlText(cut(message, kMaxMessageUnits))));
}

void IndexingLog::dump(std::u16string_view line) {
  // The line feed joins the same buffer, so that a line and its end go out in one write and one
  // flush.
  std::string bytes = platform::utf16ToUtf8(line);
  bytes += '\n';
  dump_.write(bytes);
}

platform::Status IndexingLog::CloseLog() {
  if (closed_) return platform::Status::ok();
  // Set before the work, so the destructor's call after an explicit CloseLog does not write a
  // second end tag.
  closed_ = true;
  // Has to precede close(), because CLogger ignores writes to a closed file.
  xml_.write(std::string_view("</log>\n"));
  platform::Status xml = xml_.close();
  // Both files are closed before either result is looked at, so a failure of the first does not
  // leave the second open. If both failed, the one of corpuslog.xml is returned.
  platform::Status dump = dump_.close();
  return xml ? dump : xml;
}

}  // namespace indexer
