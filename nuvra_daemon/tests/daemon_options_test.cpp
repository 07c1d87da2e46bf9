/*
 * Checks how the daemon's command line becomes settings, by calling parseCommandLine directly with
 * an argument list and two directory strings. Those strings take the place of NUVRA_LOGPATH and
 * NUVRA_DATAPATH, so the tests neither start a daemon nor touch the environment. The first test
 * looks only at whether a line is accepted; the other two read the resulting settings, the paths
 * built from them and the reason given for a refusal.
 */
#include "nuvra_daemon/daemon_options.h"

#include <gtest/gtest.h>

namespace nuvra_daemon {
namespace {

TEST(DaemonOptionsTest, CommandLineTable) {
  struct Case {
    const char* why;
    std::vector<std::string> args;
    bool ok;
  };
  // Ports and limits are read with different strictness: "7002x" passes as a port because its
  // leading digits are enough, while "1h" is refused as an idle timeout. Zero differs too: it is
  // accepted for the idle timeout and the temporary budget, but refused for the connection limit
  // and the login timeout.
  const Case cases[] = {
      {"-p alone is enough", {"-p", "c.xml"}, true},
      {"every option", {"-p", "c.xml", "-l", "7001", "-a", "logs", "-d", "users", "-g", "-u", "-f"}, true},
      {"-s without -u", {"-s", "-p", "c.xml", "-g"}, true},
      {"no arguments", {}, false},
      {"no -p", {"-l", "7000"}, false},
      {"-p as the last argument has no value", {"-l", "7000", "-p"}, false},
      {"-l as the last argument has no value", {"-p", "c.xml", "-l"}, false},
      {"-s together with -u", {"-p", "c.xml", "-s", "-u"}, false},
      {"unknown option", {"-p", "c.xml", "-x"}, false},
      {"options are case-sensitive", {"-P", "c.xml"}, false},
      {"a bare word is no option", {"-p", "c.xml", "extra"}, false},
      {"a port that is no number", {"-p", "c.xml", "-l", "http"}, false},
      {"a port beyond 65535", {"-p", "c.xml", "-l", "70000"}, false},
      {"a negative port", {"-p", "c.xml", "-l", "-5"}, false},
      {"digits then text read as atoi does", {"-p", "c.xml", "-l", "7002x"}, true},
      {"the limits", {"-p", "c.xml", "--max-connections", "5", "--login-timeout", "9", "--idle-timeout", "0"}, true},
      {"no connection at all", {"-p", "c.xml", "--max-connections", "0"}, false},
      {"a limit that is no number", {"-p", "c.xml", "--idle-timeout", "1h"}, false},
      {"a login timeout of 0", {"-p", "c.xml", "--login-timeout", "0"}, false},
      {"a limit without its value", {"-p", "c.xml", "--idle-timeout"}, false},
      {"a budget of temporary bytes", {"-p", "c.xml", "--session-temp-mb", "0"}, true},
      {"a budget that is no number", {"-p", "c.xml", "--session-temp-mb", "lots"}, false},
  };
  // Only ok is compared, so a new refused row should be valid except for the mistake it names;
  // otherwise it could pass for another reason.
  for (const Case& c : cases)
    EXPECT_EQ(parseCommandLine(c.args, nullptr, nullptr).ok, c.ok) << c.why;
}

TEST(DaemonOptionsTest, ValuesAndDefaults) {
  CommandLine d = parseCommandLine({"-p", "c.xml"}, nullptr, nullptr);
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.settings.parameterFile, "c.xml");
  EXPECT_EQ(d.settings.port, 7000);
  // Paths are compared as text: the default log directory shows up as a leading "./", while the
  // users file has no prefix.
  EXPECT_EQ(d.settings.accessLogPath(), "./nuvra_access_log.txt");
  EXPECT_EQ(d.settings.pidFilePath(), "./nuvra_daemon.pid");
  EXPECT_EQ(d.settings.usersFilePath(), "nuvra_users.xml");
  EXPECT_FALSE(d.settings.sessionLog || d.settings.loginRequired || d.settings.legacy);

  // Port 0 must be kept as given and not replaced by the default 7000. The directory ends in one
  // backslash, which becomes the single slash before the file name.
  CommandLine all = parseCommandLine({"-p", "c.xml", "-l", "0", "-g", "-u", "-d", "/etc/nuvra\\"}, nullptr, nullptr);
  ASSERT_TRUE(all.ok);
  EXPECT_EQ(all.settings.port, 0);
  EXPECT_TRUE(all.settings.sessionLog && all.settings.loginRequired);
  EXPECT_EQ(all.settings.usersFilePath(), "/etc/nuvra/nuvra_users.xml");

  // These read d, the line with only -p, so they pin the defaults.
  EXPECT_EQ(d.settings.maxConnections, 1000);
  EXPECT_EQ(d.settings.loginTimeoutSeconds, 300);
  EXPECT_EQ(d.settings.idleTimeoutSeconds, 3600);
  EXPECT_EQ(d.settings.sessionTempMegabytes, 4096);
  // Three different values, so that a limit stored in another's field shows up.
  CommandLine limits = parseCommandLine(
      {"-p", "c.xml", "--max-connections", "7", "--login-timeout", "3", "--idle-timeout", "0"}, nullptr, nullptr);
  ASSERT_TRUE(limits.ok);
  EXPECT_EQ(limits.settings.maxConnections, 7);
  EXPECT_EQ(limits.settings.loginTimeoutSeconds, 3);
  EXPECT_EQ(limits.settings.idleTimeoutSeconds, 0);

  CommandLine bad = parseCommandLine({"-p", "c.xml", "-l", "seven"}, nullptr, nullptr);
  EXPECT_NE(bad.reason.find("seven"), std::string::npos);
}

TEST(DaemonOptionsTest, LogDirectoryFromEnvironmentAndOption) {
  struct Case {
    const char* why;
    std::vector<std::string> args;
    // Null means the variable is not set.
    const char* logPath;
    const char* dataPath;
    const char* accessLog;
  };
  const Case cases[] = {
      {"NUVRA_DATAPATH wins over NUVRA_LOGPATH", {"-p", "c"}, "/a", "/b", "/b/nuvra_access_log.txt"},
      {"NUVRA_LOGPATH alone", {"-p", "c"}, "/a", nullptr, "/a/nuvra_access_log.txt"},
      {"-a overrides both", {"-p", "c", "-a", "/c"}, "/a", "/b", "/c/nuvra_access_log.txt"},
      {"a trailing slash is not doubled", {"-p", "c", "-a", "/c/"}, nullptr, nullptr, "/c/nuvra_access_log.txt"},
      {"a trailing backslash gives the same paths", {"-p", "c", "-a", "/c\\"}, nullptr, nullptr,
       "/c/nuvra_access_log.txt"},
      {"an empty directory is the current one", {"-p", "c", "-a", ""}, nullptr, nullptr, "nuvra_access_log.txt"},
  };
  for (const Case& c : cases) {
    CommandLine r = parseCommandLine(c.args, c.logPath, c.dataPath);
    // Stops at the first refused row, since its settings would say nothing about paths.
    ASSERT_TRUE(r.ok) << c.why;
    EXPECT_EQ(r.settings.accessLogPath(), c.accessLog) << c.why;
  }
}

}  // namespace
}  // namespace nuvra_daemon
