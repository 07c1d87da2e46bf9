// nuvra_daemon/session_machine.cpp
#include "nuvra_daemon/session_machine.h"

#include <cctype>

#include "platform/format.h"
#include "platform/xml_attribute.h"

namespace nuvra_daemon {

namespace {

constexpr std::string_view kGreeting = "<?nuvra-client?>";
constexpr std::string_view kAuthOk = "<?auth status='ok'?>";
constexpr std::string_view kAuthFail = "<?auth status='fail'?>";
constexpr std::string_view kAuthTerm = "<?auth status='term'?>";
constexpr std::size_t kFieldLimit = 99;
// A field as sent: its value escaped as an XML attribute value, a
// character reference (the longest) for each of its bytes at most.
constexpr std::size_t kSentFieldLimit = kFieldLimit * 10;

// The login request is read as the format "<?auth name='%99[^']'
// pwd='%99[^']'?>" scans: a blank in the format takes any run of white
// space (none included), a field runs to the next apostrophe and holds its
// value escaped as an XML attribute value (so that a value may hold an
// apostrophe, written &apos;), which must come to 1 to 99 bytes; what
// follows the password's field is not looked at.
class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}
  bool literal(std::string_view word) {
    if (text_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }
  void blanks() {
    while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
  }
  // A field that must end within the limit (the name: an apostrophe must
  // follow it).
  bool field(std::string& out, std::size_t& begin) {
    begin = pos_;
    while (pos_ < text_.size() && text_[pos_] != '\'' && text_[pos_] != '\0' &&
           pos_ - begin <= kSentFieldLimit)
      ++pos_;
    const std::size_t sent = pos_ - begin;
    if (sent == 0 || sent > kSentFieldLimit) return false;
    out = platform::unescapeXmlAttributeValue(text_.substr(begin, sent));
    return !out.empty() && out.size() <= kFieldLimit;
  }
  // The last field (the password): as the format reads it, its first 99
  // bytes, whatever follows.
  bool lastField(std::string& out, std::size_t& begin) {
    begin = pos_;
    std::size_t end = pos_;
    while (end < text_.size() && text_[end] != '\'' && text_[end] != '\0' && end - begin < kSentFieldLimit) ++end;
    if (end == begin) return false;
    out = platform::unescapeXmlAttributeValue(text_.substr(begin, end - begin));
    if (out.size() > kFieldLimit) out.resize(kFieldLimit);
    return !out.empty();
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

// Scans a login request; passwordBegin is where the password begins.
bool scanLogin(std::string_view message, std::string& name, std::string& password,
               std::size_t& passwordBegin) {
  Scanner s(message);
  std::size_t nameBegin = 0;
  if (!s.literal("<?auth")) return false;
  s.blanks();
  if (!s.literal("name='") || !s.field(name, nameBegin) || !s.literal("'")) return false;
  s.blanks();
  if (!s.literal("pwd='")) return false;
  return s.lastField(password, passwordBegin);
}

}  // namespace

std::string attributeText(std::string_view text) { return platform::escapeXmlAttributeValue(text); }

std::string urlAttributeText(std::string_view url) {
  std::string out;
  for (char c : url) {
    const unsigned char u = static_cast<unsigned char>(c);
    // None of these may stand in an address as they are; %-escaped the
    // address means the same.
    if (u <= 0x20 || u == 0x7F || c == '\'' || c == '"' || c == '<' || c == '>' || c == '\\' || c == '`')
      out += platform::format8("%%%02X", static_cast<int>(u));
    else
      out.push_back(c);
  }
  return out;
}

SessionState initialState(const SessionConfig& config) {
  SessionState s;
  s.loggedIn = config.legacy;
  s.attemptsLeft = config.attemptLimit - 1;
  return s;
}

bool parseLoginRequest(std::string_view message, std::string& name, std::string& password) {
  std::size_t begin = 0;
  return scanLogin(message, name, password, begin);
}

namespace {

// Asterisks over text[begin, end).
void mask(std::string& text, std::size_t begin, std::size_t end) {
  text.replace(begin, end - begin, end - begin, '*');
}

std::string maskLoginMessage(std::string_view message) {
  std::string name, password;
  std::size_t begin = 0;
  if (!scanLogin(message, name, password, begin))
    return platform::format8("[login message of %zu bytes, not shown: it did not read as a login request]",
                             message.size());
  // The check reads at most 99 bytes of the value, but all of it is the
  // secret.
  std::size_t end = message.find('\'', begin);
  if (end == std::string_view::npos) end = message.size();
  std::string out(message);
  mask(out, begin, end);
  return out;
}

std::string maskLegacy(std::string_view message) {
  std::string out(message);
  // The legacy parser's view: blanks, a command word in any case, then
  // words separated by white space (a word may be quoted).
  auto isSpace = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  std::size_t i = 0;
  while (i < out.size() && out[i] == ' ') ++i;
  std::size_t wordEnd = i;
  while (wordEnd < out.size() && out[wordEnd] != ' ') ++wordEnd;
  std::string command = out.substr(i, wordEnd - i);
  for (char& c : command) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  int firstSecret;
  if (command == "LOG") firstSecret = 1;
  else if (command == "PWD") firstSecret = 0;
  else return out;
  i = wordEnd;
  for (int arg = 0; arg < 2; ++arg) {
    while (i < out.size() && isSpace(out[i])) ++i;
    std::size_t begin = i, end;
    if (i < out.size() && out[i] == '"') {
      begin = ++i;
      while (i < out.size() && out[i] != '"') ++i;
      end = i;
      if (i < out.size()) ++i;
    } else {
      while (i < out.size() && !isSpace(out[i])) ++i;
      end = i;
    }
    if (arg >= firstSecret) mask(out, begin, end);
    // The parser ignores what follows the last argument, but a password
    // with a blank in it would go on there.
    if (arg == 1) mask(out, i, out.size());
  }
  return out;
}

}  // namespace

std::string messageForLog(const SessionConfig& config, const SessionState& before, std::string_view message) {
  if (config.legacy) return maskLegacy(message);
  if (message == kGreeting) return std::string(message);
  if (!before.loggedIn || message.substr(0, 6) == "<?auth") return maskLoginMessage(message);
  return std::string(message);
}

SessionStep stepSession(const SessionConfig& config, const SessionState& state,
                        std::string_view message, const LoginCheck& check) {
  SessionStep step;
  step.next = state;
  if (!config.legacy && message == kGreeting) {
    step.reply = platform::format8(config.loginRequired
                                       ? "<?nuvra-server api='%d' name='%s' url='%s' authenticate='true'?>"
                                       : "<?nuvra-server api='%d' name='%s' url='%s'?>",
                                   config.apiVersion, attributeText(config.corpusName),
                                   urlAttributeText(config.downloadUrl));
    step.next.loggedIn = !config.loginRequired;
  } else if (state.loggedIn) {
    step.action = SessionStep::Action::kForward;
  } else if (state.attemptsLeft > 0) {
    --step.next.attemptsLeft;
    std::string name, password;
    // Without logins no users are loaded, so no login can succeed.
    const bool ok = config.loginRequired && parseLoginRequest(message, name, password) && check &&
                    check(name, password);
    step.reply = ok ? kAuthOk : kAuthFail;
    step.next.loggedIn = ok;
    step.loginFailed = !ok;
  } else {
    --step.next.attemptsLeft;
    step.reply = kAuthTerm;
  }
  // Every reply, not only "term", ends the connection once the attempts
  // are used up: a limit of 0 or less lets no connection past its first.
  step.close = step.next.attemptsLeft < 0;
  return step;
}

}  // namespace nuvra_daemon
