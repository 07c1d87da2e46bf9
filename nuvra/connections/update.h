// nuvra/connections/update.h
//
// The client update: when the daemon announces a newer API with an update
// address and the user accepts, the installer named by the address is
// downloaded into a private folder under the temporary folder, checked
// against its detached signature (the address followed by ".sig") with the
// public key configured for client updates, and started; the client then
// ends. Nothing is started without a valid signature, and without a
// configured key nothing is even downloaded. On any failure the downloaded
// file is deleted.
//
// Runs on the user-interface thread and blocks it for the transfer (a wait
// cursor is shown). The download goes through Qt Network and needs a
// QCoreApplication (or QApplication) to exist.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "gui/settings_location.h"

namespace connections {

class ClientUi;

struct UpdateSettings {
  // The publisher's public key (PEM) that signs client updates; empty: no
  // update is ever run.
  std::string publicKeyPem;
  // Where the private download folder is made.
  std::filesystem::path tempDirectory;
  // Starts the installer file with workDir as its working directory;
  // false when it could not be started.
  std::function<bool(const std::filesystem::path& installer, const std::filesystem::path& workDir)> launch;
};

// The settings of this user: the key from the file named by the setting
// Update/PublicKeyFile of the client's profile (the store "DULP" at the
// settings location, the user's own unless the program or a test set
// another), the system's temporary folder, and a launcher that starts the
// file as a detached process.
UpdateSettings DefaultUpdateSettings(const gui::SettingsLocation& location = gui::SettingsLocation::Default());

// The installer's file name: the address after its last "/" (the whole
// address when it has none). False when that name is empty, "." or "..",
// or holds a character that no file name may hold on either platform
// ("\ / : * ? \" < > |" or a control character), so that the file can
// only land in the download folder.
bool InstallerFileName(std::string_view url, std::string& name);

// Whether signature is a valid signature of content under the PEM public
// key (SHA-256 for RSA and EC keys; Ed25519 and Ed448 sign the content
// itself). why says what failed.
bool VerifyDetachedSignature(std::string_view content, std::string_view signature, const std::string& publicKeyPem,
                             std::string& why);

}  // namespace connections

// Downloads, verifies and starts the installer of url. True when it was
// started; false after the message "Error launching installer" (or the
// transfer's own error text); an address that cannot be reached at all
// answers false without a message.
bool DownloadAndRunInstaller(const std::string& url, connections::ClientUi& ui,
                             const connections::UpdateSettings& settings);
