// nuvra_daemon/daemon_options.h
//
// The daemon's command line and environment, read once at start-up into
// DaemonSettings (read-only afterwards, shared by every connection).
#pragma once

#include <string>
#include <vector>

namespace nuvra_daemon {

struct DaemonSettings {
  std::string parameterFile;   // -p, required
  int port = 7000;             // -l; 0 lets the system choose a free port
  std::string logDirectory;    // -a, NUVRA_LOGPATH, NUVRA_DATAPATH; "." by default
  std::string usersDirectory;  // -d
  bool sessionLog = false;     // -g
  bool loginRequired = false;  // -u
  bool legacy = false;         // -s
  // Connections served at once; past it a new one is refused with a reply
  // that says why (after room was made, where it could be, by closing
  // the oldest connection that has not logged in). --max-connections
  int maxConnections = 1000;
  // Seconds from a connection's start within which it must have logged
  // in (greeted, without -u); past them it is closed. --login-timeout
  int loginTimeoutSeconds = 300;
  // Seconds a logged-in connection may stay silent between requests; 0:
  // for ever. --idle-timeout
  int idleTimeoutSeconds = 3600;
  // Megabytes of record files one connection may make (0: no limit); past
  // them its calls fail as on a full disk. --session-temp-mb
  int sessionTempMegabytes = 4096;

  // Log directory with its final separator ("" stays "", the current
  // directory); the access log, pid file and session logs lie in it.
  std::string logPrefix() const;
  std::string accessLogPath() const;
  std::string pidFilePath() const;
  // nuvra_users.xml in the users directory (the current directory when
  // none is given).
  std::string usersFilePath() const;
};

// The usage text, exactly as printed to standard output.
extern const char kUsageText[];

struct CommandLine {
  bool ok = false;
  bool help = false;  // -h or --help: the usage text, exit 0
  DaemonSettings settings;
  // Why the command line was refused, when there is more to say than the
  // usage text (a bad port number); empty otherwise.
  std::string reason;
};

// Reads the options after the program name, left to right. The two
// environment values (null when unset) are copied into the log directory
// first, NUVRA_DATAPATH after NUVRA_LOGPATH; -a overrides both. Not ok for
// an unknown option, an option whose value is missing, no -p, -s together
// with -u, or a port that is no number from 0 to 65535.
CommandLine parseCommandLine(const std::vector<std::string>& arguments, const char* logPathEnv,
                             const char* dataPathEnv);

}  // namespace nuvra_daemon
