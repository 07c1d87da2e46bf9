// nuvra_daemon/daemon_logs.cpp
#include "nuvra_daemon/daemon_logs.h"

#include <ctime>

#include "platform/file.h"
#include "platform/format.h"
#include "platform/path.h"

namespace nuvra_daemon {

namespace {

// The C locale's "%c", written out so that $LANG cannot change it.
constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// A session log may be created only if nothing of that name exists: the
// numbers of an earlier run of the daemon are skipped, never overwritten.
constexpr int kNumberTries = 100000;

}  // namespace

std::string localTimeText() {
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  ::localtime_r(&now, &t);
  return platform::format8("%s %s %2d %02d:%02d:%02d %d", kDays[t.tm_wday % 7], kMonths[t.tm_mon % 12],
                           t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, t.tm_year + 1900);
}

void AccessLog::write(std::string_view line) {
  std::string text = localTimeText();
  text += ": ";
  text.append(line);
  text += "\n";
  std::lock_guard<std::mutex> lock(mutex_);
  platform::OutputFile f;
  if (!f.open(platform::fsPath8(path_), platform::OutputFile::Mode::kAppend)) return;
  (void)f.write(text);
  (void)f.close();
}

bool SessionLog::start(SessionLogNumbers& numbers) {
  path_.clear();
  for (int attempt = 0; attempt < kNumberTries; ++attempt) {
    const std::string candidate =
        platform::format8("%snuvra_session%d.txt", numbers.prefix(), numbers.take());
    platform::OutputFile f;
    platform::Status s = f.open(platform::fsPath8(candidate), platform::OutputFile::Mode::kExclusive);
    if (s) {
      // The log is as private as the messages it holds.
      (void)f.write("\xEF\xBB\xBF<session_log>\n");
      if (f.close()) path_ = candidate;
      return isOpen();
    }
    if (!platform::fileExists(platform::fsPath8(candidate))) return false;
  }
  return false;
}

void SessionLog::append(std::string_view bytes) {
  if (!isOpen()) return;
  platform::OutputFile f;
  if (!f.open(platform::fsPath8(path_), platform::OutputFile::Mode::kAppend)) return;
  (void)f.write(bytes);
  (void)f.close();
}

void SessionLog::record(std::string_view bytes) {
  std::string text;
  if (bytes.size() <= kSessionLogExcerpt) {
    text.assign(bytes);
  } else {
    // A line of the log is a look at a message, not a copy of it: a
    // client could otherwise fill the disk through the log.
    std::size_t cut = kSessionLogExcerpt;
    while (cut > 0 && (static_cast<unsigned char>(bytes[cut]) & 0xC0) == 0x80) --cut;
    text.assign(bytes.substr(0, cut));
    text += platform::format8("[... %zu bytes in all]", bytes.size());
  }
  text += "\r\n";
  append(text);
}

void SessionLog::socketError(int error) {
  append(platform::format8("<socket_error>%d</socket_error>\r\n", error));
}

void SessionLog::end() { append("</session_log>\n"); }

}  // namespace nuvra_daemon
