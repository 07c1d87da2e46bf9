// nuvra_daemon/tests/fuzz/session_fuzzer.cpp
//
// libFuzzer target: one connection's bytes through the daemon's message
// framer and session state machine, as the socket loop runs them. The
// first byte sets the session (legacy or object API, logins, the attempt
// limit) and the size of the received chunks, the second which chunks
// begin at an urgent mark; the rest is the byte stream. Checked:
//  - the framer gives the same messages and interrupt marks whatever the
//    chunks (byte by byte as reference), and every byte fed is a message's,
//    its NUL, a mark's or still held;
//  - the state machine forwards nothing before a greeting or a login has
//    let the connection in, lets in no login without logins or with a
//    wrong password, never gives attempts back, and ends the connection
//    once they are used up;
//  - the session log's copy of a login request does not hold its password.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "nuvra_daemon/message_framer.h"
#include "nuvra_daemon/session_machine.h"
#include "platform/tests/support/fuzz_artifacts.h"

namespace {

using nuvra_daemon::MessageFramer;

struct Framed {
  std::vector<std::string> messages;
  std::vector<bool> marked;  // an interrupt mark follows the message
  int inFlight = 0;
  std::size_t held = 0;
  bool overflow = false;
};

// The stream fed in chunks of `chunk` bytes (0: whole); chunk i begins at
// an urgent mark when bit i % 8 of urgentBits is set. Urgent marks are
// reported at the same stream offsets whatever the chunking, so that the
// outcome may not depend on it.
Framed frame(MessageFramer::Mode mode, std::string_view stream, std::size_t chunk,
             const std::vector<std::size_t>& urgentAt, std::size_t maxBytes) {
  MessageFramer f(mode, maxBytes);
  Framed out;
  std::size_t u = 0;
  for (std::size_t at = 0; at < stream.size();) {
    std::size_t n = chunk == 0 ? stream.size() - at : std::min(chunk, stream.size() - at);
    // A receive stops before an urgent byte: no chunk runs past one.
    while (u < urgentAt.size() && urgentAt[u] < at) ++u;
    const bool urgent = u < urgentAt.size() && urgentAt[u] == at;
    const std::size_t nextUrgent = urgent ? (u + 1 < urgentAt.size() ? urgentAt[u + 1] : SIZE_MAX)
                                          : (u < urgentAt.size() ? urgentAt[u] : SIZE_MAX);
    if (nextUrgent > at && nextUrgent < at + n) n = nextUrgent - at;
    const MessageFramer::FeedResult r = f.feed(stream.substr(at, n), urgent);
    out.inFlight += r.interrupts;
    out.overflow = out.overflow || r.overflow;
    at += n;
    if (r.overflow) break;
  }
  while (f.hasMessage()) {
    MessageFramer::Message m = f.next();
    out.messages.push_back(m.text);
    out.marked.push_back(m.interruptFollows);
  }
  out.held = f.bufferedBytes();
  return out;
}

void checkFraming(MessageFramer::Mode mode, std::string_view stream, std::size_t chunk,
                  const std::vector<std::size_t>& urgentAt) {
  // A small limit, so that overflows are reached too.
  const std::size_t maxBytes = 4096;
  const Framed whole = frame(mode, stream, chunk, urgentAt, maxBytes);
  const Framed single = frame(mode, stream, 1, urgentAt, maxBytes);
  if (whole.overflow != single.overflow) std::abort();
  if (whole.overflow) return;
  if (whole.messages != single.messages || whole.marked != single.marked || whole.inFlight != single.inFlight ||
      whole.held != single.held)
    std::abort();
  // Every byte is accounted for: messages with their NULs, marks (four
  // bytes each in both modes: "<?in", or "INT" and its NUL), held bytes.
  std::size_t used = whole.held;
  std::size_t marks = static_cast<std::size_t>(whole.inFlight);
  for (std::size_t i = 0; i < whole.messages.size(); ++i) {
    used += whole.messages[i].size() + 1;
    if (whole.marked[i]) ++marks;
  }
  // Marks after a queued message are flagged once however many came, so
  // the count is a lower bound.
  if (used + 4 * marks > stream.size()) std::abort();
  if ((stream.size() - used) % 4 != 0) std::abort();
}

void checkSession(const nuvra_daemon::SessionConfig& config, const std::vector<std::string>& messages) {
  using nuvra_daemon::SessionStep;
  nuvra_daemon::SessionState state = nuvra_daemon::initialState(config);
  const nuvra_daemon::LoginCheck check = [](std::string_view name, std::string_view password) {
    return name == "anna" && password == "secret";
  };
  for (const std::string& message : messages) {
    const nuvra_daemon::SessionStep step = nuvra_daemon::stepSession(config, state, message, check);
    if (step.next.attemptsLeft > state.attemptsLeft) std::abort();
    // (A login before the greeting may let a connection in, as a greeting
    // would have asked for it.)
    if (step.action == SessionStep::Action::kForward && !state.loggedIn) std::abort();
    if (!state.loggedIn && step.next.loggedIn && !config.legacy && message != "<?nuvra-client?>") {
      // Let in by a login: only with logins, and only the right one.
      std::string name, password;
      if (!config.loginRequired || !nuvra_daemon::parseLoginRequest(message, name, password) ||
          name != "anna" || password != "secret")
        std::abort();
    }
    if (step.next.attemptsLeft < 0 && !step.close) std::abort();
    // The log's copy of a login request keeps none of its password (when
    // the password is long enough to tell and appears nowhere else).
    std::string name, password;
    if (!config.legacy && nuvra_daemon::parseLoginRequest(message, name, password) && password.size() >= 4 &&
        password.find('*') == std::string::npos) {
      std::string rest = message;
      const std::size_t at = rest.find("pwd='" + password);
      if (at != std::string::npos) {
        rest.replace(at + 5, password.size(), 1, '\x01');
        if (rest.find(password) == std::string::npos &&
            nuvra_daemon::messageForLog(config, state, message).find(password) != std::string::npos)
          std::abort();
      }
    }
    state = step.next;
    if (step.close) break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::keepArtifactsInBuild(argc, argv, "session_fuzzer");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2 || size > 65536) return 0;
  const unsigned config = data[0];
  const unsigned urgentBits = data[1];
  const std::string_view stream(reinterpret_cast<const char*>(data) + 2, size - 2);
  static constexpr std::size_t kChunks[] = {0, 1, 2, 3, 7, 16, 64, 1000};
  const std::size_t chunk = kChunks[(config >> 5) & 7];
  const MessageFramer::Mode mode = (config & 1) != 0 ? MessageFramer::Mode::kLegacy : MessageFramer::Mode::kObjectApi;

  // Urgent marks at the starts of the chunks the bits pick, as offsets.
  std::vector<std::size_t> urgentAt;
  const std::size_t step = chunk == 0 ? stream.size() + 1 : chunk;
  for (std::size_t at = 0, i = 0; at < stream.size(); at += step, ++i)
    if ((urgentBits >> (i % 8)) & 1) urgentAt.push_back(at);
  checkFraming(mode, stream, chunk, urgentAt);

  nuvra_daemon::SessionConfig session;
  session.legacy = mode == MessageFramer::Mode::kLegacy;
  session.loginRequired = (config & 2) != 0 && !session.legacy;
  session.attemptLimit = static_cast<int>((config >> 2) & 7) - 1;
  session.apiVersion = 1203;
  session.corpusName = "Demo %s %n";
  const Framed framed = frame(mode, stream, chunk, urgentAt, nuvra_daemon::kMaxMessageBytes);
  checkSession(session, framed.messages);
  return 0;
}
