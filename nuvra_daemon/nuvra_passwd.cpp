// nuvra_daemon/nuvra_passwd.cpp
//
// nuvra-passwd: writes or updates one user's entry in the daemon's users
// file, storing a fresh salted hash of the password (read from standard
// input; asked twice without echo on a terminal). Everything else in the
// file is kept. A new file gets maxtry 3. The file is written so that only
// its owner can read it.
//
//   nuvra-passwd [-d users-directory] user-name
//
// Exit codes: 0 written; 1 bad command line or password not confirmed;
// 2 the file cannot be read, parsed or written.
#include <cstdio>
#include <string>
#include <vector>

#include <xercesc/dom/DOMDocument.hpp>
#include <xercesc/dom/DOMElement.hpp>
#include <xercesc/dom/DOMNodeList.hpp>
#include <xercesc/dom/DOMText.hpp>

#include "corpus_model/dom_buffer_parser.h"
#include "corpus_model/xml_utilities.h"
#include "nuvra_daemon/daemon_options.h"
#include "nuvra_daemon/password_hash.h"
#include "platform/file.h"
#include "platform/path.h"
#include "platform/system.h"
#include "platform/text.h"
#include "platform/xml.h"

namespace {

constexpr char kUsage[] =
    "Usage: nuvra-passwd [-d users-directory] user-name\n"
    "  Writes the user's password (asked on the terminal, else read from standard input) as a\n"
    "  salted hash into nuvra_users.xml in the users directory, keeping the rest of the file.\n"
    "  -d users-directory  the folder of nuvra_users.xml (default: the current one)\n"
    "  -h, --help          print this text\n";

constexpr char kNewFile[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<nuvra_users>\n"
    "  <maxtry>3</maxtry>\n"
    "</nuvra_users>\n";

int fail(const std::string& text, int code) {
  std::fputs(text.c_str(), stderr);
  return code;
}

xercesc::DOMElement* childNamed(xercesc::DOMElement* parent, std::u16string_view name) {
  xercesc::DOMElement* found = nullptr;
  for (xercesc::DOMElement* c = parent->getFirstElementChild(); c != nullptr; c = c->getNextElementSibling())
    if (platform::xview(c->getTagName()) == name) found = c;  // the daemon reads the last one
  return found;
}

void setText(xercesc::DOMElement* e, const std::u16string& text) { e->setTextContent(text.c_str()); }

}  // namespace

int main(int argc, char** argv) {
  std::string directory;
  std::string user;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "-h" || a == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (a == "-d" && i + 1 < argc) {
      directory = argv[++i];
    } else if (!a.empty() && a[0] != '-' && user.empty()) {
      user = a;
    } else {
      return fail(kUsage, 1);
    }
  }
  // Clients send both escaped as attribute values, so any character will
  // do; the daemon takes 99 bytes of each.
  if (user.empty() || user.size() > 99) return fail(user.empty() ? kUsage : "A user name has 1 to 99 bytes\n", 1);

  std::string password;
  if (!platform::readSecretLine("Password: ", password)) return fail("No password given\n", 1);
  std::string again;
  if (platform::readSecretLine("Again: ", again) && again != password)
    return fail("The passwords differ; nothing was written\n", 1);
  if (password.empty() || password.size() > 99) return fail("A password has 1 to 99 bytes\n", 1);

  nuvra_daemon::DaemonSettings settings;
  settings.usersDirectory = directory;
  const std::string path = settings.usersFilePath();
  std::string bytes;
  if (platform::fileExists(platform::fsPath8(path))) {
    platform::Status read = platform::readWholeFile(platform::fsPath8(path), bytes);
    if (!read) return fail(read.message() + "\n", 2);
  } else {
    bytes = kNewFile;
  }

  std::string hash;
  platform::Status hashed = nuvra_daemon::hashPassword(password, hash);
  if (!hashed) return fail(hashed.message() + "\n", 2);

  platform::XmlPlatform xml;
  corpus_model::DomBufferParser parser(nullptr, [](std::u16string_view) {}, /*namespaces=*/true);
  xercesc::DOMDocument* doc = nullptr;
  if (parser.Parse(bytes, platform::utf8ToUtf16(path)) > 0 || (doc = parser.Document()) == nullptr ||
      doc->getDocumentElement() == nullptr)
    return fail(path + ": not a well-formed users file; nothing was written\n", 2);
  xercesc::DOMElement* root = doc->getDocumentElement();
  if (platform::xview(root->getTagName()) != u"nuvra_users")
    return fail(path + ": the root element is not nuvra_users; nothing was written\n", 2);

  const std::u16string name = platform::utf8ToUtf16(user);
  const std::u16string hash16 = platform::utf8ToUtf16(hash);
  // Every entry of the name gets the new hash: the old password must stop
  // working wherever the daemon might find it.
  int updated = 0;
  xercesc::DOMNodeList* list = doc->getElementsByTagName(u"user");
  for (XMLSize_t i = 0; i < list->getLength(); ++i) {
    auto* entry = static_cast<xercesc::DOMElement*>(list->item(i));
    xercesc::DOMElement* nameElement = childNamed(entry, u"name");
    if (nameElement == nullptr || platform::xview(nameElement->getTextContent()) != name) continue;
    xercesc::DOMElement* pwd = childNamed(entry, u"pwd");
    if (pwd == nullptr) pwd = static_cast<xercesc::DOMElement*>(entry->appendChild(doc->createElement(u"pwd")));
    setText(pwd, hash16);
    ++updated;
  }
  if (updated == 0) {
    xercesc::DOMElement* entry = doc->createElement(u"user");
    xercesc::DOMElement* n = doc->createElement(u"name");
    setText(n, name);
    xercesc::DOMElement* p = doc->createElement(u"pwd");
    setText(p, hash16);
    entry->appendChild(n);
    entry->appendChild(p);
    root->appendChild(doc->createTextNode(u"  "));
    root->appendChild(entry);
    root->appendChild(doc->createTextNode(u"\n"));
  }

  std::string out;
  platform::Status serialised = corpus_model::SerializeDomToBytes(*doc, path, out);
  if (!serialised) return fail(serialised.message() + "\n", 2);
  platform::Status written = platform::replaceFileContents(platform::fsPath8(path), out, 0600);
  if (!written) return fail(written.message() + "\n", 2);
  std::printf(updated == 0 ? "Added user %s to %s\n" : "Updated user %s in %s\n", user.c_str(), path.c_str());
  return 0;
}
