// nuvra_daemon/daemon_options.cpp
#include "nuvra_daemon/daemon_options.h"

#include <cctype>
#include <cstdlib>

namespace nuvra_daemon {

// Turns the argument list and two environment strings into a CommandLine, and derives from the
// resulting settings the paths of the log, pid and users files. parseCommandLine walks the
// arguments once and hands numeric values to readPort or readCount, which write the setting only
// when the text is accepted. A refusal returns at once with ok still false, so the settings may
// then be half filled and must not be used. The path methods are plain string work: whether a
// folder exists is left to the caller.
const char kUsageText[] =
    "Usage:\n"
    "nuvra_daemon -p params [-l port] [-a logdir] [-g] [-u [-d usersdir]] [-s]\n"
    "  -p params    the corpus parameter file (required)\n"
    "  -l port      the TCP port to listen on, on every interface (default 7000; 0: any free one)\n"
    "  -a logdir    the folder of the access log, the pid file and the session logs (default:\n"
    "               $NUVRA_DATAPATH, else $NUVRA_LOGPATH, else the current folder); it must exist\n"
    "  -g           write a session log per connection (passwords masked)\n"
    "  -u           require a login on every connection (users in nuvra_users.xml)\n"
    "  -d usersdir  the folder of nuvra_users.xml (default: the current folder)\n"
    "  -s           serve the legacy command protocol instead of the object API (not with -u)\n"
    "  -f           accepted and ignored\n"
    "  --max-connections N  connections served at once (default 1000); a new one past it\n"
    "               is refused with a reply that says so\n"
    "  --login-timeout S    seconds from a connection's start to its login, or to its\n"
    "               greeting without -u (default 300)\n"
    "  --idle-timeout S     seconds a connection may be silent between requests (default\n"
    "               3600; 0: no limit)\n"
    "  --session-temp-mb N  megabytes of result files one connection may make (default\n"
    "               4096; 0: no limit)\n"
    "  -h, --help   print this text\n"
    "\n";

namespace {

bool isSeparator(char c) { return c == '/' || c == '\\'; }

// The leading decimal number of a text as atoi reads it, refused when the
// text holds no digits or the number is no TCP port: atoi would turn a typo
// into port 0 or wrap a large number onto some other port.
bool readPort(const std::string& text, int& port) {
  // Leading white space, one sign and text after the digits are tolerated: " +80x" gives 80.
  std::size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long value = 0;
  std::size_t digits = 0;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
    value = value * 10 + (text[i++] - '0');
    // Tested after every digit, so value never grows past six digits and cannot overflow: "70000"
    // is 7000 after four digits, 70000 after the fifth, and is refused there.
    if (value > 65535) return false;
    ++digits;
  }
  // "-0" passes as port 0, while "-5", "" and "abc" are refused.
  if (digits == 0 || (negative && value != 0)) return false;
  port = static_cast<int>(value);
  return true;
}

// A whole decimal number from least to most, nothing else.
bool readCount(const std::string& text, long long least, long long most, int& out) {
  // Twelve digits always fit a long long, so the loop below needs no overflow test. Leading zeros
  // count towards the twelve.
  if (text.empty() || text.size() > 12) return false;
  long long value = 0;
  for (char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    value = value * 10 + (c - '0');
  }
  if (value < least || value > most) return false;
  // The cast loses nothing as long as most fits an int; the largest bound passed in this file is
  // 100000000.
  out = static_cast<int>(value);
  return true;
}

}  // namespace

std::string DaemonSettings::logPrefix() const {
  // An empty directory must stay empty: adding "/" would move the files from the current folder to
  // the root.
  if (logDirectory.empty()) return logDirectory;
  std::string prefix = logDirectory;
  // One final separator is exchanged for "/", so "logs" and "logs/" both give "logs/", and "/"
  // becomes "" and then "/" again.
  if (isSeparator(prefix.back())) prefix.pop_back();
  return prefix + "/";
}

std::string DaemonSettings::accessLogPath() const { return logPrefix() + "nuvra_access_log.txt"; }

std::string DaemonSettings::pidFilePath() const { return logPrefix() + "nuvra_daemon.pid"; }

std::string DaemonSettings::usersFilePath() const {
  // Trailing separators are dropped but the first character is kept, so "users//" becomes "users"
  // while "/" remains the root folder.
  std::string dir = usersDirectory;
  while (dir.size() > 1 && isSeparator(dir.back())) dir.pop_back();
  if (dir.empty()) return "nuvra_users.xml";
  // After the loop only a lone separator can still end the text; it gets no second one: "/" gives
  // "/nuvra_users.xml".
  if (isSeparator(dir.back())) return dir + "nuvra_users.xml";
  return dir + "/nuvra_users.xml";
}

CommandLine parseCommandLine(const std::vector<std::string>& arguments, const char* logPathEnv,
                             const char* dataPathEnv) {
  CommandLine r;
  DaemonSettings& s = r.settings;
  s.logDirectory = ".";
  // A variable that is set but empty also replaces the ".", and logPrefix then yields bare file
  // names in the current folder.
  if (logPathEnv != nullptr) s.logDirectory = logPathEnv;
  if (dataPathEnv != nullptr) s.logDirectory = dataPathEnv;

  bool haveParameters = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& a = arguments[i];
    // An option that needs a value but comes last matches no branch below and ends in the final
    // else, like an unknown option. The value itself is not inspected for a dash: "-p -g" names a
    // parameter file "-g". When an option is repeated, the last one wins.
    const bool hasValue = i + 1 < arguments.size();
    if (a == "-p" && hasValue) {
      s.parameterFile = arguments[++i];
      haveParameters = true;
    } else if (a == "-l" && hasValue) {
      const std::string& value = arguments[++i];
      if (!readPort(value, s.port)) {
        r.reason = "Bad port number: " + value + "\n";
        return r;
      }
    } else if (a == "-a" && hasValue) {
      s.logDirectory = arguments[++i];
    } else if (a == "-d" && hasValue) {
      s.usersDirectory = arguments[++i];
    } else if (a == "-g") {
      s.sessionLog = true;
    } else if (a == "-u") {
      s.loginRequired = true;
    } else if (a == "-s") {
      s.legacy = true;
    } else if ((a == "--max-connections" || a == "--login-timeout" || a == "--idle-timeout" ||
                a == "--session-temp-mb") &&
               hasValue) {
      const std::string& value = arguments[++i];
      // Zero is allowed only where it means no limit, for the idle timeout and the temporary
      // megabytes; the connection count and login timeout start at 1. The last branch relies on
      // the enclosing condition: a new option added there needs its own case here, or it would set
      // sessionTempMegabytes.
      const bool ok = a == "--max-connections" ? readCount(value, 1, 1000000, s.maxConnections)
                      : a == "--login-timeout" ? readCount(value, 1, 86400, s.loginTimeoutSeconds)
                      : a == "--idle-timeout"  ? readCount(value, 0, 100000000, s.idleTimeoutSeconds)
                                               : readCount(value, 0, 100000000, s.sessionTempMegabytes);
      if (!ok) {
        r.reason = "Bad value for " + a + ": " + value + "\n";
        return r;
      }
    } else if (a == "-f") {
      // Accepted for old start scripts; it means nothing.
    } else if (a == "-h" || a == "--help") {
      // Help returns before the -p check, so "-h" alone is enough. An error further left is met
      // first and wins.
      r.help = true;
      return r;
    } else {
      return r;
    }
  }
  // Checked after the loop because -s and -u may come in either order. The reason stays empty, so
  // the caller has just the usage text to show.
  if (!haveParameters || (s.legacy && s.loginRequired)) return r;
  r.ok = true;
  return r;
}

}  // namespace nuvra_daemon
