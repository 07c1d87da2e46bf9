// nuvra_daemon/users_file.cpp
#include "nuvra_daemon/users_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <climits>

#include <xercesc/dom/DOMDocument.hpp>
#include <xercesc/dom/DOMElement.hpp>
#include <xercesc/dom/DOMNodeList.hpp>

#include "corpus_model/dom_buffer_parser.h"
#include "nuvra_daemon/password_hash.h"
#include "platform/file.h"
#include "platform/format.h"
#include "platform/path.h"
#include "platform/text.h"
#include "platform/xml.h"

namespace nuvra_daemon {

namespace {

bool isBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; }

std::u16string elementText(const xercesc::DOMElement& e) {
  // The text content includes that of nested elements, so "a<b>c</b>" reads as "ac".
  return std::u16string(platform::xview(e.getTextContent()));
}

// The text of the first element of this name anywhere in the document.
bool firstElementText(const xercesc::DOMDocument& doc, const char16_t* name, std::u16string& text) {
  const xercesc::DOMNodeList* list = doc.getElementsByTagName(name);
  // When there is no such element, text keeps its former value, so callers must look at the result
  // first.
  if (list == nullptr || list->getLength() == 0) return false;
  text = elementText(*static_cast<const xercesc::DOMElement*>(list->item(0)));
  return true;
}

// Cuts UTF-8 text to at most max bytes without splitting a character.
std::string cutUtf8(std::string text, std::size_t max) {
  if (text.size() <= max) return text;
  // text[end] is the first byte cut off; while it is a continuation byte the cut would split a
  // character, so it moves back. With max 4, "abc" and a two-byte character (5 bytes) become
  // "abc".
  std::size_t end = max;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  text.resize(end);
  return text;
}

}  // namespace

// Accepts blanks, a sign, digits and a fraction that is dropped, and nothing else: " 4.7 " gives
// 4, "-2" gives -2, "3x" is refused. limit is written only on success.
bool parseAttemptLimit(std::u16string_view text, int& limit) {
  std::size_t i = 0;
  while (i < text.size() && isBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
  long long value = 0;
  std::size_t digits = 0;
  // Once value has reached INT_MAX further digits are counted but not added, so a number of any
  // length cannot overflow the long long; 99999999999 ends up as INT_MAX.
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i, ++digits)
    if (value < INT_MAX) value = value * 10 + (text[i] - u'0');
  if (i < text.size() && text[i] == u'.')
    for (++i; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) ++digits;
  while (i < text.size() && isBlank(text[i])) ++i;
  // Digits on either side of the point will do, so ".5" gives 0, while "." or a lone sign is
  // refused.
  if (digits == 0 || i != text.size()) return false;
  if (value > INT_MAX) value = INT_MAX;
  limit = static_cast<int>(negative ? -value : value);
  return true;
}

// Checks the file's mode, then its XML, then its content, and returns at the first refusal. The
// members are filled in as the content is read, so the table counts as loaded only when the status
// is ok. notices is appended to, not cleared.
platform::Status UsersTable::load(const std::string& path, std::vector<std::string>& notices) {
  // Declared before the parser, so it is destroyed after the parser and the document.
  platform::XmlPlatform xml;
  // Whoever may write the file may add a user; whoever may read it may
  // guess at its hashes offline, at any speed.
  struct stat st {};
  // A failing stat is passed over here, as the read below reports a file that is missing.
  if (::stat(path.c_str(), &st) == 0) {
    // Keeps the permission bits and drops the file type, for the messages.
    const unsigned mode = static_cast<unsigned>(st.st_mode) & 07777u;
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
      return platform::Status::invalidArgument(
          path, platform::format8("can be written by others than its owner (mode %04o): anyone who can write it "
                                  "can add a user or change a password. Let only its owner write it (chmod 600)",
                                  mode));
    if ((st.st_mode & (S_IRGRP | S_IROTH)) != 0)
      notices.push_back(platform::format8(
          "Warning: %s can be read by others than its owner (mode %04o): the password hashes in it can be "
          "copied and guessed at offline. Let only its owner read it (chmod 600).\n",
          path, mode));
  }
  std::string bytes;
  platform::Status read = platform::readWholeFile(platform::fsPath8(path), bytes);
  if (!read) return read;

  std::string refused;
  corpus_model::DomBufferParser parser(
      nullptr, [&](std::u16string_view id) { refused = platform::utf16ToUtf8(id); },
      /*namespaces=*/true);
  if (parser.Parse(bytes, platform::utf8ToUtf16(path)) > 0) {
    const corpus_model::ParseError& e = parser.firstError();
    if (e.line > 0)
      return platform::Status::corruption(
          path, platform::format8("line %d: %s", static_cast<long long>(e.line), e.message));
    return platform::Status::corruption(path, platform::utf16ToUtf8(e.message));
  }
  const xercesc::DOMDocument* doc = parser.Document();
  // The callback only records the reference the parser turned down; it becomes an error here,
  // before any content is used.
  if (!refused.empty()) return platform::Status::corruption(path, "refers to " + refused);
  const xercesc::DOMElement* root = doc->getDocumentElement();
  const std::u16string_view rootName =
      platform::xview(root->getLocalName() != nullptr ? root->getLocalName() : root->getTagName());
  if (rootName != u"nuvra_users")
    return platform::Status::corruption(path, "the root element is not nuvra_users");

  std::u16string text;
  // Set first, so that 3 holds when there is no maxtry. An empty maxtry element is found but has
  // no digits, and is refused.
  attemptLimit_ = 3;
  if (firstElementText(*doc, u"maxtry", text) && !parseAttemptLimit(text, attemptLimit_))
    return platform::Status::corruption(
        path, "maxtry \"" + platform::utf16ToUtf8(text) + "\" is not a number of attempts");
  // Cleared so that the address of an earlier load does not stay when this file has none.
  downloadUrl_.clear();
  if (firstElementText(*doc, u"download", text))
    downloadUrl_ = cutUtf8(platform::utf16ToUtf8(text), kDownloadUrlBuffer - 1);

  users_.clear();
  const xercesc::DOMNodeList* list = doc->getElementsByTagName(u"user");
  for (XMLSize_t i = 0; list != nullptr && i < list->getLength(); ++i) {
    const auto* user = static_cast<const xercesc::DOMElement*>(list->item(i));
    User u;
    std::u16string pwd;
    // Only direct children are read, and a repeated name or pwd overwrites the one before.
    for (const xercesc::DOMElement* c = user->getFirstElementChild(); c != nullptr;
         c = c->getNextElementSibling()) {
      const std::u16string_view tag = platform::xview(c->getTagName());
      if (tag == u"name") u.name = elementText(*c);
      else if (tag == u"pwd") pwd = elementText(*c);
    }
    const std::string stored = platform::utf16ToUtf8(pwd);
    const StoredPassword form = classifyStoredPassword(stored);
    // Such a value is not taken as a plain password, because then the text of the hash itself
    // would log in.
    if (form.form == StoredPassword::Form::kRefused) {
      return platform::Status::invalidArgument(
          path, platform::format8("the pwd of user \"%s\" has the form of a crypt(3) hash, but %s. Store a hash "
                                  "made with nuvra-passwd",
                                  u.name, form.why));
    } else if (form.form != StoredPassword::Form::kPlain) {
      // Strong and weak hashes are both kept as they stand; a weak one still logs in, with a
      // warning.
      u.hash = stored;
      if (form.form == StoredPassword::Form::kWeakHash)
        notices.push_back(platform::format8(
            "Warning: the password of user \"%s\" in %s is hashed with %s, which can be guessed quickly. "
            "Store a new hash made with nuvra-passwd.\n",
            u.name, path, form.why));
    } else {
      // After this users_ holds hashes only, so CheckUser has a single way to verify. The file is
      // not rewritten, and the warning returns at each load.
      platform::Status hashed = hashPassword(stored, u.hash);
      if (!hashed) return platform::Status::unsupported(path, hashed.message());
      notices.push_back(platform::format8(
          "Warning: the password of user \"%s\" is stored in plain text in %s; it is hashed "
          "in memory only. Store a hash with nuvra-passwd.\n",
          u.name, path));
    }
    // Repeated and nameless users are kept as well, in file order; CheckUser tries each entry
    // whose name matches.
    users_.push_back(std::move(u));
  }
  // Logins that can never succeed would show only as every client failing.
  const bool anyUser = std::any_of(users_.begin(), users_.end(), [](const User& u) { return !u.name.empty(); });
  if (!anyUser)
    notices.push_back(platform::format8("Warning: %s holds no user with a name: no login can succeed.\n", path));
  if (attemptLimit_ <= 1)
    notices.push_back(platform::format8(
        "Warning: maxtry is %d in %s, which leaves no login attempt: no login can succeed, and every "
        "connection is closed after %s. Set maxtry to 2 or more (3 gives two attempts).\n",
        attemptLimit_, path, attemptLimit_ <= 0 ? "its first message" : "its greeting and one more message"));
  // Made last, once the file has been accepted, for the names CheckUser does not find.
  platform::Status decoy = hashPassword("", decoyHash_);
  if (!decoy) return platform::Status::unsupported(path, decoy.message());
  return platform::Status::ok();
}

bool UsersTable::CheckUser(std::string_view name, std::string_view password) const {
  // Names are stored as UTF-16, so the given one is converted once and compared exactly, case
  // included.
  const std::u16string wanted = platform::utf8ToUtf16(name);
  bool nameFound = false;
  for (const User& u : users_) {
    if (u.name != wanted) continue;
    nameFound = true;
    // A mismatch does not end the search, as a later entry may have the same name and another
    // password.
    if (verifyPassword(password, u.hash)) return true;
  }
  // An unknown name costs a hash check too, as a wrong password does, so the time taken says less
  // about which names exist. The result is ignored: matching the decoy never logs anyone in.
  if (!nameFound && !decoyHash_.empty()) verifyPassword(password, decoyHash_);
  return false;
}

}  // namespace nuvra_daemon
