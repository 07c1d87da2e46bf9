// The client update: installer names, detached signatures with OpenSSL,
// and the whole download over HTTP from a loopback server: nothing is
// started without a valid signature, nothing is left behind on a failure.
#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QNetworkProxy>
#include <QSettings>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include "nuvra/connections/tests/support/fake_legacy_server.h"
#include "nuvra/connections/tests/support/recording_ui.h"
#include "nuvra/connections/transport.h"
#include "nuvra/connections/update.h"
#include "platform/file.h"
#include "platform/socket.h"
#include "platform/system.h"
#include "platform/text.h"
#include "server/include/nuvro_owned_error.h"

namespace {

namespace fs = std::filesystem;
using connections::testing::RecordingUi;

// Creates the application object on the first call and reuses it afterwards, as Qt's event-driven
// classes need one. It is not deleted, so it lasts until the process ends. QCoreApplication keeps
// references to argc and argv, which is why these are static and not locals of the call.
void EnsureApplication() {
  static int argc = 1;
  static char name[] = "nuvra_connections_test";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app = [] {
    auto* a = new QCoreApplication(argc, argv);
    // Loopback requests must not go to a proxy of the test machine.
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    return a;
  }();
  (void)app;
}

// A key pair and signatures made with it.
class SigningKey {
 public:
  explicit SigningKey(const char* type) {
    // The type is compared as a std::string because == on two char pointers would compare
    // addresses. EC key generation needs a curve name as an extra argument; the other types used
    // here take none.
    key_ = type == std::string("EC") ? EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256")
                                      : EVP_PKEY_Q_keygen(nullptr, nullptr, type);
  }
  ~SigningKey() { EVP_PKEY_free(key_); }
  std::string Sign(const std::string& content) const {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    const bool edwards = EVP_PKEY_get_base_id(key_) == EVP_PKEY_ED25519;
    // Ed25519 does its own hashing and requires a null digest here, while EC signs a SHA-256
    // digest. The one-shot EVP_DigestSign below is used because it works for both; Ed25519 has no
    // streaming form.
    EXPECT_EQ(EVP_DigestSignInit(ctx, nullptr, edwards ? nullptr : EVP_sha256(), nullptr, key_), 1);
    std::size_t length = 0;
    // A call with a null buffer just reports the largest possible signature size, which is used to
    // allocate the string.
    EXPECT_EQ(EVP_DigestSign(ctx, nullptr, &length, reinterpret_cast<const unsigned char*>(content.data()),
                             content.size()),
              1);
    std::string signature(length, '\0');
    EXPECT_EQ(EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(signature.data()), &length,
                             reinterpret_cast<const unsigned char*>(content.data()), content.size()),
              1);
    // An EC signature is DER-encoded and varies in length: for P-256 the first call reports up to
    // 72 bytes, while the signature may take 70 or 71. Without the cut, zero bytes would trail it.
    signature.resize(length);
    EVP_MD_CTX_free(ctx);
    return signature;
  }
  std::string PublicPem() const {
    BIO* bio = BIO_new(BIO_s_mem());
    EXPECT_EQ(PEM_write_bio_PUBKEY(bio, key_), 1);
    char* data = nullptr;
    const long n = BIO_get_mem_data(bio, &data);
    // The data belongs to the BIO and has no terminating zero, so it is copied by length before
    // BIO_free.
    std::string pem(data, static_cast<std::size_t>(n));
    BIO_free(bio);
    return pem;
  }

 private:
  EVP_PKEY* key_ = nullptr;
};

// An HTTP server on loopback that serves a few files and answers 404 for
// the rest; it records every path asked for.
class HttpServer {
 public:
  HttpServer() {
    // Port 0 lets the system choose a free port, which Url reads back, so parallel test runs do
    // not collide. Listening starts before the thread does, so a client can connect as soon as the
    // constructor returns.
    EXPECT_TRUE(listener_.listen("127.0.0.1", 0));
    thread_ = std::thread([this] { Serve(); });
  }
  ~HttpServer() {
    stopping_ = true;
    // Serve spends its idle time inside accept, where it cannot see stopping_. The listener is
    // therefore shut down before the join, which would otherwise wait for a connection that does
    // not come.
    listener_.shutdown();
    thread_.join();
  }
  void Put(const std::string& path, const std::string& body) {
    // The server thread reads the map while tests may still add files. A second Put for the same
    // path replaces the body.
    std::lock_guard<std::mutex> lock(mutex_);
    files_[path] = body;
  }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(listener_.port()) + path; }
  std::vector<std::string> Requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }

 private:
  // Handles one connection at a time, with one request each, which is why the responses say
  // "Connection: close". A failed accept ends the thread.
  void Serve() {
    while (!stopping_) {
      platform::TcpStream s;
      if (!listener_.accept(s)) return;
      std::string request;
      char buffer[4096];
      // Reads up to the blank line that ends the headers, as they may arrive in several pieces. A
      // body is not expected. An error or an early close leaves the loop with what has arrived.
      while (request.find("\r\n\r\n") == std::string::npos) {
        std::size_t got = 0;
        if (!s.receive(buffer, sizeof buffer, got) || got == 0) break;
        request.append(buffer, got);
      }
      const std::size_t space = request.find(' ');
      // Takes the text between the first two spaces. For "GET /a HTTP/1.1" they are at 3 and 6, so
      // substr(4, 2) gives "/a". An empty request gives an empty path: npos + 1 wraps to 0.
      const std::string path = request.substr(space + 1, request.find(' ', space + 1) - space - 1);
      std::string response;
      {
        // The lock ends with this block, so a slow client cannot hold up Put or Requests while the
        // response is being sent.
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.push_back(path);
        auto it = files_.find(path);
        if (it == files_.end()) {
          // The length 9 is that of "not found". The phrase "Not Found" in the status line is what
          // a later test looks for in the message box.
          response = "HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\nConnection: close\r\n\r\nnot found";
        } else {
          response = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                     std::to_string(it->second.size()) + "\r\nConnection: close\r\n\r\n" + it->second;
        }
      }
      (void)s.sendAll(response);
      s.shutdown();
    }
  }

  platform::TcpListener listener_;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::map<std::string, std::string> files_;
  std::vector<std::string> requests_;
};

// The key file is read through the settings location: a test's (or a
// portable installation's) INI folder, or the process default.
TEST(UpdateSettingsTest, TheKeyFileComesFromTheSettingsLocation) {
  EnsureApplication();
  std::filesystem::path dir;
  ASSERT_TRUE(platform::makeTempDirectory(platform::systemTempDirectory(), "update-settings-", dir));
  const SigningKey key("ED25519");
  ASSERT_TRUE(platform::replaceFileContents(dir / "publisher.pem", key.PublicPem()));
  const gui::SettingsLocation location = gui::SettingsLocation::InDirectory(dir / "settings");
  location.Open("DULP")->setValue(QStringLiteral("Update/PublicKeyFile"),
                                  QString::fromStdString((dir / "publisher.pem").string()));
  // The setting holds a path, while publicKeyPem holds the contents of the file at that path.
  EXPECT_EQ(connections::DefaultUpdateSettings(location).publicKeyPem, key.PublicPem());
  // A folder without settings gives an empty key, and with an empty key no update is fetched or
  // accepted.
  EXPECT_EQ(connections::DefaultUpdateSettings(gui::SettingsLocation::InDirectory(dir / "none")).publicKeyPem, "");
  // The default location belongs to the whole process, so it is saved here and put back for the
  // tests that run later.
  const gui::SettingsLocation before = gui::SettingsLocation::Default();
  gui::SettingsLocation::SetDefault(location);
  EXPECT_EQ(connections::DefaultUpdateSettings().publicKeyPem, key.PublicPem());
  gui::SettingsLocation::SetDefault(before);
  std::error_code ec;
  // The error_code overload keeps a failed cleanup from throwing out of the test.
  std::filesystem::remove_all(dir, ec);
}

TEST(InstallerFileNameTest, OnlyAPlainNameLandsInTheDownloadFolder) {
  struct Case {
    const char* why;
    std::string url;
    bool ok;
    std::string name;
  };
  // The candidate name is what follows the last slash, and it is refused as a whole, not repaired.
  // In the backslash row that is "nuvra\..\setup.exe", which Windows would read as a path with a
  // parent step; a colon could likewise name a drive there.
  const Case cases[] = {
      {"the last path step", "http://updates.example/nuvra/setup.exe", true, "setup.exe"},
      {"an address without a slash", "setup.exe", true, "setup.exe"},
      {"an empty last step", "http://updates.example/nuvra/", false, ""},
      {"a backslash", "http://updates.example/nuvra\\..\\setup.exe", false, ""},
      {"a colon", "http://updates.example/c:setup.exe", false, ""},
      {"a query's question mark", "http://updates.example/get?file=setup.exe", false, ""},
      {"a parent step", "http://updates.example/nuvra/..", false, ""},
      {"a control character", std::string("http://u/set\nup.exe"), false, ""},
      {"a quote", "http://u/\"setup\".exe", false, ""},
  };
  for (const Case& c : cases) {
    std::string name;
    EXPECT_EQ(connections::InstallerFileName(c.url, name), c.ok) << c.why;
    // The name is compared just for accepted addresses; the test makes no demand on its value
    // after a refusal.
    if (c.ok) {
      EXPECT_EQ(name, c.name) << c.why;
    }
  }
}

TEST(SignatureTest, OnlyTheConfiguredPublishersSignatureOfTheSameBytesPasses) {
  // The key "other" has the same type as "ec", so the row signed with it can fail on the key alone
  // and not on a different algorithm.
  const SigningKey ec("EC"), ed("ED25519"), other("EC");
  const std::string content = "installer bytes \x01\x02";
  struct Case {
    const char* why;
    std::string content, signature, pem;
    bool ok;
  };
  // Each failing row changes one thing in the good EC row: the content, the signer, the signature
  // or the key. A failure thus points at the one check that did not work.
  const Case cases[] = {
      {"a good EC signature", content, ec.Sign(content), ec.PublicPem(), true},
      {"a good Ed25519 signature", content, ed.Sign(content), ed.PublicPem(), true},
      {"the file changed", content + "!", ec.Sign(content), ec.PublicPem(), false},
      {"signed by another publisher", content, other.Sign(content), ec.PublicPem(), false},
      {"no signature", content, "", ec.PublicPem(), false},
      {"no key configured", content, ec.Sign(content), "", false},
      {"a key that is no key", content, ec.Sign(content), "-----BEGIN PUBLIC KEY-----\nxx\n-----END PUBLIC KEY-----\n",
       false},
  };
  for (const Case& c : cases) {
    std::string why;
    EXPECT_EQ(connections::VerifyDetachedSignature(c.content, c.signature, c.pem, why), c.ok) << c.why;
    if (!c.ok) {
      // A refusal must come with a reason, including for an absent signature or key.
      EXPECT_FALSE(why.empty()) << c.why;
    }
  }
}

// Runs the real download against a loopback server, with the launch step replaced by a recorder,
// so no installer is executed. Everything is written below dir_, which lets FilesLeft show what a
// failed update leaves behind.
class UpdateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureApplication();
    ASSERT_TRUE(platform::makeTempDirectory(platform::systemTempDirectory(), "nuvra-update-test-", dir_));
    settings_.publicKeyPem = key_.PublicPem();
    settings_.tempDirectory = dir_;
    settings_.launch = [this](const fs::path& installer, const fs::path& workDir) {
      launched_.push_back(installer);
      workDirs_.push_back(workDir);
      // The file is read during the call, as the test needs the bytes that were on disk at the
      // moment of launching.
      std::string bytes;
      EXPECT_TRUE(platform::readWholeFile(installer, bytes));
      launchedBytes_ = bytes;
      return launchWorks_;
    };
    http_.Put("/nuvra/setup.bin", installer_);
    http_.Put("/nuvra/setup.bin.sig", key_.Sign(installer_));
    http_.Put("/nuvra/forged.bin", installer_ + "malware");
    // The signature is genuine but made for the unchanged installer, so it does not match the
    // longer forged.bin. unsigned.bin gets no .sig entry, so a request for its signature is
    // answered with 404.
    http_.Put("/nuvra/forged.bin.sig", key_.Sign(installer_));
    http_.Put("/nuvra/unsigned.bin", installer_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Searches subfolders too, since the installer is saved in a folder of its own. Just regular
  // files count, each adding 1; an empty folder left behind does not show.
  std::size_t FilesLeft() const {
    std::size_t n = 0;
    for (const auto& e : fs::recursive_directory_iterator(dir_)) n += e.is_regular_file();
    return n;
  }

  // About 100 KB, far more than one network packet holds, so the download has to be put together
  // from several reads.
  const std::string installer_ = std::string("#!/bin/sh\necho installed\n") + std::string(100000, '#');
  SigningKey key_{"EC"};
  HttpServer http_;
  fs::path dir_;
  connections::UpdateSettings settings_;
  RecordingUi ui_;
  std::vector<fs::path> launched_, workDirs_;
  std::string launchedBytes_;
  bool launchWorks_ = true;
};

TEST_F(UpdateTest, ASignedInstallerIsDownloadedAndStarted) {
  EXPECT_TRUE(DownloadAndRunInstaller(http_.Url("/nuvra/setup.bin"), ui_, settings_));
  ASSERT_EQ(launched_.size(), 1u);
  EXPECT_EQ(launched_[0].filename(), "setup.bin");
  // The expected layout is dir_/<new folder>/setup.bin, so two steps up from the file lead back to
  // dir_.
  EXPECT_EQ(launched_[0].parent_path().parent_path(), dir_) << "in a private folder of the temporary folder";
  EXPECT_EQ(workDirs_[0], launched_[0].parent_path());
  EXPECT_EQ(launchedBytes_, installer_);
  EXPECT_TRUE(ui_.messages.empty());
  // Zero means that each BeginWaitCursor was matched by an EndWaitCursor.
  EXPECT_EQ(ui_.waitCursor, 0);
  EXPECT_EQ(http_.Requests(), (std::vector<std::string>{"/nuvra/setup.bin", "/nuvra/setup.bin.sig"}));
}

TEST_F(UpdateTest, NothingIsStartedOrKeptWithoutAValidSignature) {
  struct Case {
    const char* why;
    std::string path;
    bool withKey;
    bool launchWorks;
    std::size_t requests;
  };
  // The last column counts requests for the installer and its .sig together; a signature answered
  // with 404 counts as well. Without a key the update must stop before the first request, hence 0.
  const Case cases[] = {
      {"a signature of other bytes", "/nuvra/forged.bin", true, true, 2},
      {"no signature file", "/nuvra/unsigned.bin", true, true, 2},
      {"no key configured: nothing is fetched", "/nuvra/setup.bin", false, true, 0},
      {"the installer does not start", "/nuvra/setup.bin", true, false, 2},
  };
  for (const Case& c : cases) {
    RecordingUi ui;
    // A copy, so that removing the key affects this case alone. Its launch function still refers
    // to the fixture, so launched_ and launchWorks_ keep working.
    connections::UpdateSettings settings = settings_;
    if (!c.withKey) settings.publicKeyPem.clear();
    launchWorks_ = c.launchWorks;
    launched_.clear();
    // The server and its request list are shared by all cases, so the difference is what gets
    // checked.
    const std::size_t before = http_.Requests().size();
    EXPECT_FALSE(DownloadAndRunInstaller(http_.Url(c.path), ui, settings)) << c.why;
    EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{"Error launching installer"}) << c.why;
    // The launcher is reached only with a valid signature.
    EXPECT_EQ(launched_.size(), c.launchWorks ? 0u : 1u) << c.why;
    EXPECT_EQ(FilesLeft(), 0u) << c.why;
    EXPECT_EQ(http_.Requests().size() - before, c.requests) << c.why;
  }
}

TEST_F(UpdateTest, BadNamesUnreachableAddressesAndMissingFiles) {
  EXPECT_FALSE(DownloadAndRunInstaller(http_.Url("/nuvra\\setup.bin"), ui_, settings_));
  EXPECT_EQ(ui_.MessageTexts(), std::vector<std::string>{"Error launching installer"});
  EXPECT_TRUE(http_.Requests().empty()) << "a bad name is refused before anything is fetched";

  // Nothing listens on this port, so the connection fails before any HTTP status exists. That is a
  // different path from the 404 below, which does show a message.
  const int closed = connections::testing::ClosedLoopbackPort();
  RecordingUi quiet;
  EXPECT_FALSE(DownloadAndRunInstaller("http://127.0.0.1:" + std::to_string(closed) + "/setup.bin", quiet, settings_));
  EXPECT_TRUE(quiet.messages.empty()) << "an address that cannot be opened shows nothing";

  RecordingUi missing;
  EXPECT_FALSE(DownloadAndRunInstaller(http_.Url("/nuvra/none.bin"), missing, settings_));
  ASSERT_EQ(missing.messages.size(), 1u);
  // The box carries the server's status text here, not the general launch error of the cases
  // above.
  EXPECT_NE(missing.messages[0].text.find("Not Found"), std::string::npos) << missing.messages[0].text;
  EXPECT_TRUE(launched_.empty());
  EXPECT_EQ(FilesLeft(), 0u);
}

TEST_F(UpdateTest, ANewerDaemonsUpdateThatFailsItsCheckEndsInTheVersionMismatch) {
  const std::string url = http_.Url("/nuvra/forged.bin");
  // Plays a newer daemon whose greeting offers the forged installer, which joins the transport's
  // update offer to the real download and signature check.
  connections::testing::FakePeer daemon([&](const std::string& m) {
    if (m == "<?nuvra-client?>")
      return connections::testing::FakePeer::Text("<?nuvra-server api='1204' name='Demo' url='" + url + "'?>");
    return connections::testing::FakePeer::Text("?");
  });
  // One answer for the update question; the error box that follows finds the script empty and gets
  // the default.
  ui_.answers = {connections::ClientUi::Answer::kYes};
  CTransport transport("127.0.0.1", daemon.port(), ui_,
                       [&](const std::string& address) { return DownloadAndRunInstaller(address, ui_, settings_); });
  std::string error;
  try {
    transport.Connect();
  } catch (NUVRO_NAMESPACE::CNuvroIError* thrown) {
    const NUVRO_NAMESPACE::OwnedError e(thrown);
    error = platform::utf16ToUtf8(e->getMessage());
  }
  EXPECT_EQ(error, "API version mismatch (server=1204, client=1203)");
  // The order matters: the question comes first, then the failure of the update that was agreed
  // to.
  EXPECT_EQ(ui_.MessageTexts(), (std::vector<std::string>{
                                    "An updated version of the client (API 1204) is required. Update now?",
                                    "Error launching installer"}));
  EXPECT_TRUE(launched_.empty());
  EXPECT_EQ(FilesLeft(), 0u);
}

}  // namespace
