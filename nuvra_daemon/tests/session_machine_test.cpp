/*
 * Tests the login conversation as a function without hidden state: stepSession takes the
 * configuration, a state, one message and a password check, and returns the reply or the order to
 * forward, whether to close, and the next state. converse carries that state from message to
 * message, so whole conversations can be written as tables. Two helpers of the same protocol are
 * tested on their own: parseLoginRequest, which reads name and password, and messageForLog, which
 * masks them for the log.
 */
#include "nuvra_daemon/session_machine.h"

#include <gtest/gtest.h>

namespace nuvra_daemon {
namespace {

constexpr const char* kGreet = "<?nuvra-client?>";
constexpr const char* kLogin = "<?auth name='anna' pwd='secret'?>";
constexpr const char* kBadLogin = "<?auth name='anna' pwd='wrong'?>";
constexpr const char* kOk = "<?auth status='ok'?>";
constexpr const char* kFail = "<?auth status='fail'?>";
constexpr const char* kTerm = "<?auth status='term'?>";
// Never sent on the wire: converse puts it in the list where a step forwards the message instead
// of answering it.
constexpr const char* kForward = "->adapter";

SessionConfig config(bool legacy, bool login, int limit = 3) {
  SessionConfig c;
  c.legacy = legacy;
  c.loginRequired = login;
  c.apiVersion = 1203;
  c.corpusName = "Demo";
  // Set only with logins, so the expected greetings also cover an empty url.
  c.downloadUrl = login ? "http://example.org/get" : "";
  c.attemptLimit = limit;
  return c;
}

// Passed to stepSession as its password check; one user with one password is enough to tell a good
// login from a bad one.
bool annaSecret(std::string_view name, std::string_view password) {
  return name == "anna" && password == "secret";
}

// Runs a conversation; each reply is the text, kForward for the adapter,
// and "|" after the reply on which the connection closes.
std::vector<std::string> converse(const SessionConfig& c, const std::vector<std::string>& messages) {
  std::vector<std::string> replies;
  SessionState s = initialState(c);
  for (const std::string& m : messages) {
    SessionStep step = stepSession(c, s, m, annaSecret);
    // Without this each message would meet the initial state, and neither a login nor a failed
    // attempt would be remembered.
    s = step.next;
    std::string r = step.action == SessionStep::Action::kForward ? kForward : step.reply;
    if (step.close) r += "|";
    replies.push_back(r);
    // Messages after a close are not tried, so there can be fewer replies than messages: with
    // maxtry 0 two messages give one reply.
    if (step.close) break;
  }
  return replies;
}

TEST(SessionMachineTest, ConversationTable) {
  const std::string greetPlain = "<?nuvra-server api='1203' name='Demo' url=''?>";
  const std::string greetAuth =
      "<?nuvra-server api='1203' name='Demo' url='http://example.org/get' authenticate='true'?>";
  struct Case {
    const char* why;
    SessionConfig config;
    std::vector<std::string> messages;
    std::vector<std::string> replies;
  };
  // A limit of 3 leaves room for two failures; the next message that needs a login gets "term" and
  // the close, even if its password is right. A greeting uses up no attempt: three logins give
  // fail, fail, term with or without one before them. With a limit of 1 the first login already
  // gets "term".
  const Case cases[] = {
      {"without logins the greeting lets calls through", config(false, false), {kGreet, "<call/>", "<call/>"},
       {greetPlain, kForward, kForward}},
      {"with logins a good login lets calls through", config(false, true), {kGreet, kLogin, "<call/>"},
       {greetAuth, kOk, kForward}},
      {"two wrong logins fail, the third message ends it", config(false, true),
       {kGreet, kBadLogin, kBadLogin, kLogin}, {greetAuth, kFail, kFail, std::string(kTerm) + "|"}},
      {"a call before logging in uses up an attempt", config(false, true), {kGreet, "<call/>", kLogin, "<call/>"},
       {greetAuth, kFail, kOk, kForward}},
      {"a call before the greeting uses up an attempt", config(false, false), {"<call/>", kGreet, "<call/>"},
       {kFail, greetPlain, kForward}},
      {"a login without -u fails: no users", config(false, false), {kLogin, kLogin, kLogin},
       {kFail, kFail, std::string(kTerm) + "|"}},
      {"greeting again after logging in asks for a new login", config(false, true),
       {kGreet, kLogin, kGreet, "<call/>"}, {greetAuth, kOk, greetAuth, kFail}},
      {"maxtry 1 leaves no attempt", config(false, true, 1), {kGreet, kLogin},
       {greetAuth, std::string(kTerm) + "|"}},
      {"maxtry 0 ends every connection after its first reply", config(false, true, 0), {kGreet, kLogin},
       {greetAuth + "|"}},
      {"legacy mode starts logged in, the greeting is a command", config(true, false), {kGreet, "INFO x"},
       {kForward, kForward}},
      {"a greeting with more bytes is no greeting", config(false, false), {"<?nuvra-client?> "},
       {kFail}},
  };
  for (const Case& c : cases) EXPECT_EQ(converse(c.config, c.messages), c.replies) << c.why;
}

// A corpus name or download address with an apostrophe cannot close its
// attribute and add one of its own.
TEST(SessionMachineTest, TheGreetingsAttributesAreEscaped) {
  SessionConfig c = config(false, true);
  c.corpusName = "O'Brien & <Sons> \"x\"";
  c.downloadUrl = "http://x/get?a=1&b=2' authenticate='false";
  // The two values are escaped in different ways. The name gets XML references, while in the url
  // the blank and the apostrophes become %20 and %27 and the & stays as it is.
  const SessionStep step = stepSession(c, initialState(c), kGreet, annaSecret);
  EXPECT_EQ(step.reply,
            "<?nuvra-server api='1203' name='O&apos;Brien &amp; &lt;Sons&gt; &quot;x&quot;' "
            "url='http://x/get?a=1&b=2%27%20authenticate=%27false' authenticate='true'?>");
}

TEST(SessionMachineTest, OnlyFailedLoginsAreFlaggedForThePause) {
  SessionConfig c = config(false, true);
  SessionState s = initialState(c);
  s = stepSession(c, s, kGreet, annaSecret).next;
  SessionStep bad = stepSession(c, s, kBadLogin, annaSecret);
  EXPECT_TRUE(bad.loginFailed);
  // Starts from the same state as the bad login above; that step returned its failure in bad.next
  // and left s alone.
  SessionStep good = stepSession(c, s, kLogin, annaSecret);
  EXPECT_FALSE(good.loginFailed);
  // bad.next holds one failure and this step adds the second, so the step after it meets the limit
  // of 3 and ends the connection without checking the password.
  SessionStep term = stepSession(c, bad.next, kBadLogin, annaSecret);
  term = stepSession(c, term.next, kBadLogin, annaSecret);
  EXPECT_EQ(term.reply, kTerm);
  EXPECT_FALSE(term.loginFailed) << "no attempt was made";
}

TEST(SessionMachineTest, LoginRequestsAreScannedAsTheFormatReadsThem) {
  struct Case {
    const char* why;
    std::string message;
    bool ok;
    std::string name;
    std::string password;
  };
  const std::string n99(99, 'n');
  // 99 references of 6 bytes, 594 bytes as sent but 99 once read. It shows that the limit applies
  // to the value after its references are resolved.
  std::string apos99;
  for (int i = 0; i < 99; ++i) apos99 += "&apos;";
  // Name and password differ past the limit: with 100 bytes once read, the name makes the request
  // fail, while the password is cut to 99 and accepted. In name='it's' the name would end after
  // "it", and the "s" that follows does not fit the form, so the request is refused. &#xE9; is
  // read into the two UTF-8 bytes C3 A9.
  const Case cases[] = {
      {"the plain form", "<?auth name='a' pwd='b'?>", true, "a", "b"},
      {"a blank takes any white space", "<?auth\n\tname='a'   pwd='b'?>", true, "a", "b"},
      {"a blank also takes none", "<?auth name='a'pwd='b'?>", true, "a", "b"},
      {"what follows the password is not read", "<?auth name='a' pwd='b", true, "a", "b"},
      {"99 bytes pass", "<?auth name='" + n99 + "' pwd='p'?>", true, n99, "p"},
      {"100 bytes do not", "<?auth name='" + n99 + "n' pwd='p'?>", false, "", ""},
      {"an empty name is none", "<?auth name='' pwd='p'?>", false, "", ""},
      {"an empty password is none", "<?auth name='a' pwd=''?>", false, "", ""},
      {"leading blanks are no login", " <?auth name='a' pwd='b'?>", false, "", ""},
      {"another word", "<?auth user='a' pwd='b'?>", false, "", ""},
      // Values come escaped as XML attribute values.
      {"references are read", "<?auth name='O&apos;Neil' pwd='&quot;&lt;&amp;&gt;&#39;&#xE9;'?>", true, "O'Neil",
       "\"<&>'\xC3\xA9"},
      {"99 bytes once read pass", "<?auth name='a' pwd='" + apos99 + "'?>", true, "a", std::string(99, '\'')},
      {"a password over 99 once read is cut there, as the format reads it",
       "<?auth name='a' pwd='" + apos99 + "&apos;'?>", true, "a", std::string(99, '\'')},
      {"a name over 99 once read is none", "<?auth name='" + apos99 + "&apos;' pwd='p'?>", false, "", ""},
      {"an & that begins no reference stays", "<?auth name='a&b' pwd='fish & chips'?>", true, "a&b",
       "fish & chips"},
      {"an unescaped apostrophe still ends the field", "<?auth name='it's' pwd='b'?>", false, "", ""},
  };
  for (const Case& c : cases) {
    std::string name, password;
    EXPECT_EQ(parseLoginRequest(c.message, name, password), c.ok) << c.why;
    // After a refused request the two strings are not looked at; callers should not count on their
    // contents.
    if (c.ok) {
      EXPECT_EQ(name, c.name) << c.why;
      EXPECT_EQ(password, c.password) << c.why;
    }
  }
}

TEST(SessionMachineTest, NoPasswordReachesTheLog) {
  const SessionConfig objectApi = config(false, true);
  const SessionConfig legacy = config(true, false);
  // Simply the initial state, without a greeting sent through stepSession; for the log it matters
  // only that nobody is logged in yet.
  SessionState greeted = initialState(objectApi);
  SessionState loggedIn = greeted;
  loggedIn.loggedIn = true;
  // 109 bytes. A mask that stopped after the 99 bytes the parser reads would leave SECRETTAIL in
  // the log.
  const std::string tail = std::string(99, 'P') + "SECRETTAIL";
  const std::string longName = std::string(100, 'n');
  // Builds the line expected for a message that cannot be taken apart: without a certain place for
  // the password, only the size may be shown.
  auto unparsed = [](std::size_t bytes) {
    return "[login message of " + std::to_string(bytes) + " bytes, not shown: it did not read as a login request]";
  };
  struct Case {
    const char* why;
    const SessionConfig& config;
    SessionState before;
    std::string message;
    std::string logged;
  };
  const std::string nameOver99 = "<?auth name='" + longName + "' pwd='SECRET'?>";
  const std::string apostrophe = "<?auth name='an'na' pwd='SECRET'?>";
  const std::string pwdFirst = "<?auth pwd='SECRET' name='anna'?>";
  const std::string noAuth = "SECRET";
  // Stars are counted on the text as sent: SECRET&apos;s gives 6 + 6 + 1 = 13, not the 8
  // characters it stands for. In legacy LOG the blank is masked too, so "SECRET TAIL" gives 11,
  // while PWD keeps its quotes around the stars. The state counts as well: before the login a bare
  // "SECRET" is reduced to its length, while after it a call containing pwd='x' is logged
  // unchanged.
  const Case cases[] = {
      {"a login request", objectApi, greeted, "<?auth name='anna' pwd='secret'?>",
       "<?auth name='anna' pwd='******'?>"},
      {"an escaped password is masked as sent", objectApi, greeted, "<?auth name='anna' pwd='SECRET&apos;s'?>",
       "<?auth name='anna' pwd='*************'?>"},
      {"a password past the 99 bytes the check reads is masked whole", objectApi, greeted,
       "<?auth name='anna' pwd='" + tail + "'?>", "<?auth name='anna' pwd='" + std::string(tail.size(), '*') + "'?>"},
      {"a password without its closing apostrophe, to the end", objectApi, greeted, "<?auth name='a' pwd='SECRET",
       "<?auth name='a' pwd='******"},
      {"a name over 99 bytes: only the length", objectApi, greeted, nameOver99, unparsed(nameOver99.size())},
      {"an apostrophe in the name: only the length", objectApi, greeted, apostrophe, unparsed(apostrophe.size())},
      {"pwd before name: only the length", objectApi, greeted, pwdFirst, unparsed(pwdFirst.size())},
      {"anything else on the login path: only the length", objectApi, greeted, noAuth, unparsed(noAuth.size())},
      {"a login request after logging in is masked too", objectApi, loggedIn, "<?auth name='a' pwd='SECRET'?>",
       "<?auth name='a' pwd='******'?>"},
      {"the greeting stays", objectApi, greeted, "<?nuvra-client?>", "<?nuvra-client?>"},
      {"calls stay", objectApi, loggedIn, "<methodCall>pwd='x'</methodCall>", "<methodCall>pwd='x'</methodCall>"},
      {"legacy LOG hides the password", legacy, initialState(legacy), "LOG anna secret", "LOG anna ******"},
      {"legacy LOG hides what follows it too", legacy, initialState(legacy), "log anna SECRET TAIL",
       "log anna ***********"},
      {"legacy PWD hides both", legacy, initialState(legacy), "  pwd old \"new one\"", "  pwd *** \"*******\""},
      {"legacy commands stay", legacy, initialState(legacy), "SOLVE a <cql/>", "SOLVE a <cql/>"},
  };
  for (const Case& c : cases) {
    const std::string logged = messageForLog(c.config, c.before, c.message);
    EXPECT_EQ(logged, c.logged) << c.why;
    // Independent of the expected text, so a new row whose expected line itself contains SECRET
    // fails here. Write the password in capitals in new rows to have it covered.
    EXPECT_EQ(logged.find("SECRET"), std::string::npos) << c.why;
  }
}

}  // namespace
}  // namespace nuvra_daemon
