// vostel/commands_conversation.cpp
//
// The conversation commands and the fixed replies.
#include "vostel/commands.h"
#include "vostel/server.h"
#include "vostel/session.h"

namespace vostel::commands {

namespace {

constexpr int kKeepAliveSeconds = 600;
constexpr int kServerVersion = 950;  // times 1000
constexpr int kMinimumClientVersion = 931;

}  // namespace

void Logout(Session& s, const ParsedRequest&) {
  if (s.server() != nullptr) {
    s.pool().FreeAllStreams();  // and the hit files of its patterns
    s.solutions().ForgetSolutions();
  }
  // The user name of the old library state, which nothing ever set.
  if (s.login() == Session::kLoggedIn && s.server() != nullptr) s.log().log("%s logged out", "");
  s.SetLogin(Session::kLoggedOut);
  s.SetReplyText("");
}

void Info(Session& s, const ParsedRequest&) {
  // Before start-up the subcorpus count is 0 and the name empty. The name
  // goes out as it stands (the reply is UTF-16).
  const Server* server = s.server();
  const int subcorpora = s.SubcorpusCount();
  const std::u16string name = server != nullptr ? server->index().parameters().Name() : u"";
  s.ReplyWide(u"OK %d %d %d %d %d %s", kKeepAliveSeconds, 0, kServerVersion, kMinimumClientVersion,
              subcorpora, name);
}

void Trace(Session& s, const ParsedRequest& r) {
  s.traceLevel = r.number(0);
  s.SetReplyText("OK");
}

void MaxLength(Session& s, const ParsedRequest& r) {
  s.maxLength = std::min(r.number(0), Session::kMaxLength);
  s.ReplyText("OK %d", s.maxLength);
}

void Web(Session& s, const ParsedRequest&) { s.SetReplyText("NO"); }

void LemmInfo(Session& s, const ParsedRequest&) { s.SetReplyText("OK 0 ="); }

void ScNames(Session& s, const ParsedRequest&) { s.SetReplyText("NO"); }

void ScEnumNames(Session& s, const ParsedRequest&) { s.SetReplyText("OK "); }

void NoReply(Session&, const ParsedRequest&) {}

void NoOperation(Session& s, const ParsedRequest&) { s.SetReplyText("NO COMMAND"); }

}  // namespace vostel::commands
