// nuvra/connections/update.cpp
#include "nuvra/connections/update.h"

#include <memory>
#include <system_error>

#include <QByteArray>
#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QSettings>
#include <QString>
#include <QUrl>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include "nuvra/connections/client_ui.h"
#include "platform/file.h"
#include "platform/system.h"

namespace connections {

namespace {

// Downloads an installer and its detached signature into memory, writes the installer to a fresh
// folder, verifies it there and starts it. DownloadAndRunInstaller drives the sequence:
// InstallerFileName settles the file name first, Fetch runs once for the installer and again for
// the signature, and VerifyDetachedSignature must succeed before the launch callback is called.
// The key, the parent folder and the launcher arrive in an UpdateSettings, which
// DefaultUpdateSettings fills from the profile. Failures after the folder is made remove it again.
constexpr char kLaunchError[] = "Error launching installer";
// Downloads larger than these are broken off: no installer or signature
// comes near them, and memory is not spent on whatever else an address
// might send.
constexpr qint64 kMaxInstaller = qint64{1} << 30;
// 1 << 16 is 65536 bytes; a body of exactly the limit still passes, one byte more is refused.
constexpr qint64 kMaxSignature = qint64{1} << 16;

// Three outcomes: opened false with error empty, opened true with ok false and the reason in
// error, or both true with the data in body.
struct Fetched {
  bool opened = false;  // the address could be reached at all
  bool ok = false;
  QByteArray body;
  QString error;
};

// Fetches an address with the system's network configuration, waiting in
// a local event loop that takes no user input.
Fetched Fetch(const std::string& url, qint64 limit) {
  Fetched out;
  const QUrl address(QString::fromStdString(url));
  if (!address.isValid() || QCoreApplication::instance() == nullptr) return out;
  QNetworkAccessManager manager;
  QNetworkRequest request(address);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
  // Declared after manager, so it is destroyed first; the manager, as the reply's parent, would
  // otherwise delete it a second time.
  std::unique_ptr<QNetworkReply> reply(manager.get(request));
  bool tooLarge = false;
  QObject::connect(reply.get(), &QNetworkReply::downloadProgress, reply.get(), [&](qint64 received, qint64) {
    if (received > limit && !tooLarge) {
      // Set before abort(), which ends the reply with an error: the flag keeps abort() from being
      // called again and selects the message in the default case below.
      tooLarge = true;
      reply->abort();
    }
  });
  QEventLoop loop;
  QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
  // A reply that has already finished will not emit finished again, so entering the loop then
  // would wait forever.
  if (!reply->isFinished()) loop.exec(QEventLoop::ExcludeUserInputEvents);
  switch (reply->error()) {
    case QNetworkReply::NoError:
      break;
    // These four errors leave opened false, which the caller turns into a silent false; any other
    // error, including the abort above, carries a text to show.
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::ProtocolUnknownError:
    case QNetworkReply::ProtocolInvalidOperationError:
      return out;
    default:
      out.opened = true;
      out.error = tooLarge ? QStringLiteral("The download is too large") : reply->errorString();
      return out;
  }
  out.opened = true;
  out.body = reply->readAll();
  out.ok = !tooLarge && out.body.size() <= limit;
  if (!out.ok) out.error = QStringLiteral("The download is too large");
  return out;
}

// This and the next two deleters let unique_ptr release the OpenSSL objects on every early return
// of VerifyDetachedSignature.
struct BioFree {
  void operator()(BIO* b) const { BIO_free(b); }
};
struct KeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct ContextFree {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

// Takes the oldest entry of the thread's OpenSSL error queue and drops the rest, so that a later
// failure does not report them. With an empty queue the result is what alone.
std::string OpenSslError(const char* what) {
  const unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0) return what;
  char text[256];
  ERR_error_string_n(code, text, sizeof text);
  return std::string(what) + ": " + text;
}

}  // namespace

// Works on the text after the last slash: "a/setup.exe" gives "setup.exe", while "a/" gives an
// empty name and "a/setup.exe?v=2" is refused for its question mark. name is written only on
// success.
bool InstallerFileName(std::string_view url, std::string& name) {
  const std::size_t slash = url.rfind('/');
  const std::string_view last = slash == std::string_view::npos ? url : url.substr(slash + 1);
  if (last.empty() || last == "." || last == "..") return false;
  for (char c : last) {
    // Where char is signed, a UTF-8 byte such as 0xC3 would be negative and count as a control
    // character without this cast.
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) return false;
    switch (c) {
      case '\\': case '/': case ':': case '*': case '?': case '"': case '<': case '>': case '|':
        return false;
      default:
        break;
    }
  }
  name.assign(last);
  return true;
}

bool VerifyDetachedSignature(std::string_view content, std::string_view signature, const std::string& publicKeyPem,
                             std::string& why) {
  // Errors left by earlier OpenSSL calls on this thread would otherwise turn up in why.
  ERR_clear_error();
  if (publicKeyPem.empty()) {
    why = "no public key is configured";
    return false;
  }
  if (signature.empty()) {
    why = "the signature is empty";
    return false;
  }
  // The BIO reads the string's own memory without copying it, so publicKeyPem must stay unchanged
  // while bio lives.
  std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(publicKeyPem.data(), static_cast<int>(publicKeyPem.size())));
  if (!bio) {
    why = OpenSslError("cannot read the public key");
    return false;
  }
  std::unique_ptr<EVP_PKEY, KeyFree> key(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
  if (!key) {
    why = OpenSslError("the public key cannot be read");
    return false;
  }
  const int type = EVP_PKEY_get_base_id(key.get());
  // Ed25519 and Ed448 accept no separate digest, and EVP_DigestVerifyInit must get null for them.
  const EVP_MD* digest = type == EVP_PKEY_ED25519 || type == EVP_PKEY_ED448 ? nullptr : EVP_sha256();
  std::unique_ptr<EVP_MD_CTX, ContextFree> context(EVP_MD_CTX_new());
  if (!context || EVP_DigestVerifyInit(context.get(), nullptr, digest, nullptr, key.get()) != 1) {
    why = OpenSslError("the signature cannot be checked");
    return false;
  }
  const int verified = EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                                        signature.size(), reinterpret_cast<const unsigned char*>(content.data()),
                                        content.size());
  // Only 1 means a match; 0 is a mismatch and a negative value an error, so testing for nonzero
  // would accept errors.
  if (verified != 1) {
    why = OpenSslError("the signature does not match");
    return false;
  }
  return true;
}

UpdateSettings DefaultUpdateSettings(const gui::SettingsLocation& location) {
  UpdateSettings settings;
  const std::unique_ptr<QSettings> profile = location.Open("DULP");
  const QString keyFile = profile->value(QStringLiteral("Update/PublicKeyFile")).toString();
  if (!keyFile.isEmpty()) {
    std::string pem;
    // An unreadable key file leaves publicKeyPem empty, the same as no setting, and
    // DownloadAndRunInstaller then stops before fetching.
    if (platform::readWholeFile(std::filesystem::path(keyFile.toStdString()), pem)) settings.publicKeyPem = pem;
  }
  settings.tempDirectory = platform::systemTempDirectory();
  settings.launch = [](const std::filesystem::path& installer, const std::filesystem::path& workDir) {
    return QProcess::startDetached(QString::fromStdString(installer.string()), {},
                                   QString::fromStdString(workDir.string()));
  };
  return settings;
}

}  // namespace connections

bool DownloadAndRunInstaller(const std::string& url, connections::ClientUi& ui,
                             const connections::UpdateSettings& settings) {
  using connections::ClientUi;
  std::string name;
  // Without a key no download could ever be trusted: nothing is fetched.
  if (!connections::InstallerFileName(url, name) || settings.publicKeyPem.empty()) {
    ui.MessageBox(connections::kLaunchError, ClientUi::Buttons::kOk, 0);
    return false;
  }
  ui.BeginWaitCursor();
  connections::Fetched installer = connections::Fetch(url, connections::kMaxInstaller);
  connections::Fetched signature;
  // Skipped after a failed installer fetch; signature.ok then stays false. A failed signature
  // fetch is acted on only at the check below.
  if (installer.ok) signature = connections::Fetch(url + ".sig", connections::kMaxSignature);
  ui.EndWaitCursor();
  // Tested before ok, because an unopened fetch has no error text and would show an empty message.
  if (!installer.opened) return false;
  if (!installer.ok) {
    ui.MessageBox(installer.error.left(1000).toStdString(), ClientUi::Buttons::kOk, 0);
    return false;
  }

  // A folder of this download's own, so that nobody else can put or swap a
  // file at the path that is checked and then started.
  std::filesystem::path folder;
  if (!platform::makeTempDirectory(settings.tempDirectory, "nuvra-update-", folder)) {
    ui.MessageBox(connections::kLaunchError, ClientUi::Buttons::kOk, 0);
    return false;
  }
  const std::filesystem::path target = folder / name;
  // Returns false so that callers can write return fail(). The error_code overload keeps a failed
  // removal from throwing past the message.
  auto fail = [&] {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    ui.MessageBox(connections::kLaunchError, ClientUi::Buttons::kOk, 0);
    return false;
  };
  // Mode 0700 gives the owner alone read, write and execute permission; the execute bit is needed
  // to start the file.
  platform::Status written =
      platform::replaceFileContents(target, std::string_view(installer.body.constData(), installer.body.size()), 0700);
  if (!written) {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    ui.MessageBox(written.message(), ClientUi::Buttons::kOk, 0);
    return false;
  }
  // What is checked is the file as it lies on disk, the one that is started.
  std::string content;
  std::string why;
  // Evaluated left to right: without a signature the file is not read back, and without its
  // content nothing is verified. why is filled but not shown.
  if (!signature.ok || !platform::readWholeFile(target, content) ||
      !connections::VerifyDetachedSignature(content, std::string_view(signature.body.constData(), signature.body.size()),
                                            settings.publicKeyPem, why))
    return fail();
  // An empty std::function would throw when called, so it is tested first. After a successful
  // start the folder stays, since the installer runs from it.
  if (!settings.launch || !settings.launch(target, folder)) return fail();
  return true;
}
