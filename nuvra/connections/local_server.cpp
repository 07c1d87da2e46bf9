// nuvra/connections/local_server.cpp
#include "nuvra/connections/local_server.h"

#include <fstream>
#include <system_error>

#include "nuvra/connections/client_context.h"
#include "nuvra/connections/client_ui.h"
#include "nuvra/connections/server_list.h"
#include "platform/file.h"
#include "platform/format.h"
#include "platform/path.h"
#include "platform/system.h"
#include "platform/text.h"

namespace {

using connections::ClientUi;

// Removes a private directory and what is in it when it goes.
class PrivateDir {
 public:
  explicit PrivateDir(const std::filesystem::path& parent) {
    if (!platform::makeTempDirectory(parent, "nuvra-boot-", path_)) path_.clear();
  }
  ~PrivateDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace

CLocalServer::CLocalServer(ClientUi& ui, connections::LegacyLibrary library)
    : CServer(ui), library_(library), tempDir_(platform::systemTempDirectory()), worker_(ui) {}

CLocalServer::~CLocalServer() {
  // The library answers it, but nothing waits for the answer.
  Command("LOGOUT", false, false);
}

bool CLocalServer::Connect(CServerEntry* entry, bool logging) {
  if (entry == nullptr || library_.InitServer == nullptr || library_.XServer == nullptr) return false;
  // A corpus on a removable volume: there are no drive letters here, so the
  // volume counts as present when the corpus's parameter file can be seen.
  while (entry->volumeCheck != 0 && !platform::fileExists(platform::fsPath8(entry->address))) {
    const char drive = static_cast<char>(64 + entry->drive);
    const std::string question = platform::format8("Put volume with label %s in drive %c", entry->volumeLabel, drive);
    if (Ui().MessageBox(question, ClientUi::Buttons::kOkCancel, 0) != ClientUi::Answer::kOk) return false;
  }

  m_strUserDir = entry->userDir;
  const std::u16string address = platform::normalizeSeparators(platform::utf8ToUtf16(entry->address));
  if (m_strUserDir.empty() && address.find(u'/') != std::u16string::npos)
    m_strUserDir = platform::utf16ToUtf8(address.substr(0, address.rfind(u'/')) + u"/usr");

  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(platform::fsPath(address), ec);
  if (ec) absolute = platform::fsPath(address);

  // The start-up log goes to a directory of this connection's own: a fixed
  // name in the shared temporary folder could be a link planted by another
  // user.
  PrivateDir bootDir(tempDir_);
  const std::filesystem::path bootLog =
      (bootDir.path().empty() ? tempDir_ : bootDir.path()) / "serverbootlog.txt";
  int opened = 0;
  worker_.Run([&] {
    opened = library_.InitServer(absolute.string().c_str(), &CheckUserInterrupt, logging ? 1 : 0,
                                 tempDir_.string().c_str(), bootLog.string().c_str());
  });
  if (opened == 0) {
    ShowBootLog(Ui(), bootLog.string());
    return false;
  }
  ParseInfoReply(Command("INFO 850", true, false));
  return CServer::Connect(entry, logging);
}

std::u16string CLocalServer::Transact(const std::u16string& command, bool, bool) {
  // The library is not re-entrant: a request made while one runs (from a
  // callback of the user interface) is refused rather than nested.
  if (m_bBusy) return u"NO BUSY";
  const bool wasEnabled = Ui().IsMainWindowEnabled();
  Ui().EnableMainWindow(false);
  Ui().SetBusy(true);
  m_bBusy = true;
  std::u16string reply;
  worker_.Run([&] {
    // The library keeps its reply buffer: it is copied before the next call.
    const char16_t* raw = nullptr;
    library_.XServer(command.c_str(), &raw);
    if (raw != nullptr) reply = raw;
  });
  m_bBusy = false;
  Ui().SetBusy(false);
  Ui().EnableMainWindow(wasEnabled);
  if (reply == u"NO OVERFLOW") {
    Ui().MessageBox("Protocol buffer overflow", ClientUi::Buttons::kOk, 0);
    reply = u"NO COMMAND";
  }
  return reply;
}

int CheckUserInterrupt() {
  // The query runner allows Esc with the interruptible flag: in process as
  // over the network, Esc stops a running query.
  if (!g_bEscPolling.load() && !g_bInterruptible.load()) return 0;
  return connections::EscapeKey::Take() ? 1 : 0;
}

void ShowBootLog(ClientUi& ui, const std::string& path) {
  const std::string text = ReadBootLog(path);
  // The log dialog first; the short dialog's "Log" shows it again. Any other
  // ending (OK, Esc, the close box) ends the display.
  while (ui.ShowBootLogDialog(text) == ClientUi::BootAnswer::kLog) {
    if (ui.ShowStartFailureDialog() != ClientUi::BootAnswer::kLog) return;
  }
}

std::string ReadBootLog(const std::string& path) {
  std::ifstream in(platform::fsPath8(path), std::ios::binary);
  if (!in) return "Logfile not found";
  // Each line, however long, and the last one without a line end too,
  // keeps all its characters and ends with CR LF.
  std::string text, line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    text += line;
    text += "\r\n";
  }
  return text;
}
