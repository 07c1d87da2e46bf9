// examples/nuvra_wire.cpp
//
// nuvra_wire: sends messages to a daemon over one TCP connection, as the
// clients of the daemon do (each message UTF-8 text ended by a NUL byte),
// and prints each one after "> ", then its reply. For the legacy protocol
// of a daemon started with -s the messages are command lines; for the
// object API they are the greeting, logins and XML-RPC calls.
//
//   nuvra_wire host:port message ...
//
// Exit code 0 when every message got its reply, 1 when the connection
// ended first, 2 when it could not be made or the command line is wrong.
#include <cstdlib>
#include <iostream>
#include <string>

#include "platform/socket.h"

namespace {

const char kUsage[] =
    "Usage: nuvra_wire host:port message ...\n"
    "Sends each message over one TCP connection to a nuvra_daemon (UTF-8, ended by a NUL byte)\n"
    "and prints it after \"> \", then the reply. To a daemon started with -s the messages are\n"
    "legacy command lines (\"INFO me\"); otherwise the greeting \"<?nuvra-client?>\", then a login\n"
    "or XML-RPC calls.\n"
    "  -h, --help  print this text\n"
    "Exit codes: 0 every message got its reply, 1 the connection ended first, 2 no connection\n"
    "or a bad command line.\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::string(argv[1]) == "-h" || std::string(argv[1]) == "--help")) {
    std::cout << kUsage;
    return 0;
  }
  if (argc < 3) {
    std::cerr << kUsage;
    return 2;
  }
  const std::string address = argv[1];
  const std::size_t colon = address.rfind(':');
  const int port = colon == std::string::npos ? 0 : std::atoi(address.c_str() + colon + 1);
  if (port <= 0) {
    std::cerr << "nuvra_wire: no port in " << address << "\n";
    return 2;
  }
  platform::TcpStream stream;
  platform::Status s = platform::connectTcp(address.substr(0, colon), port, stream);
  if (!s) {
    std::cerr << "nuvra_wire: " << address << ": " << s.message() << "\n";
    return 2;
  }
  platform::NulFramer framer(64u << 20);
  for (int i = 2; i < argc; ++i) {
    const std::string message = argv[i];
    std::cout << "> " << message << "\n";
    if (!stream.sendAll(message + std::string(1, '\0'))) {
      std::cerr << "nuvra_wire: the connection ended\n";
      return 1;
    }
    std::string reply;
    while (!framer.next(reply)) {
      char buffer[65536];
      std::size_t n = 0;
      if (framer.overflowed() || !stream.receive(buffer, sizeof buffer, n) || n == 0) {
        std::cerr << "nuvra_wire: the connection ended\n";
        return 1;
      }
      framer.append(buffer, n);
    }
    std::cout << reply << "\n";
  }
  return 0;
}
