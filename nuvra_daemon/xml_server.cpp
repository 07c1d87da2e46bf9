// nuvra_daemon/xml_server.cpp
#include "nuvra_daemon/xml_server.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <new>
#include <system_error>

#include "nuvra_daemon/leftovers.h"
#include "platform/file.h"
#include "platform/path.h"
#include "platform/system.h"
#include "platform/text.h"
#include "xmlrpc/xmlrpc_writer.h"

namespace nuvra_daemon {

namespace {

std::string errorText(nuvro::CNuvroIError* e) {
  std::string text = platform::utf16ToUtf8(platform::view(e->getMessage()));
  delete e;
  return text;
}

}  // namespace

void MyBootLog::report(const char16_t* message) {
  if (console_) console_(platform::utf16ToUtf8(platform::view(message)));
}

bool CNuvraXMLInt::isInterrupted() { return CurrentSession::interrupted(); }

CNuvraXMLServer::CNuvraXMLServer(ConsoleSink console) : console_(console), bootLog_(std::move(console)) {}

CNuvraXMLServer::~CNuvraXMLServer() = default;

CNuvraXMLServer::PrivateFolder::~PrivateFolder() {
  std::error_code ec;
  if (!path.empty()) std::filesystem::remove_all(path, ec);
}

bool CNuvraXMLServer::start(const std::string& parameterFile, bool /*log*/) {
  const std::filesystem::path systemTemp = platform::systemTempDirectory();
  const platform::Status made = platform::makeTempDirectory(systemTemp, kRecordFolderPrefix, folder_.path);
  if (!made) {
    if (console_) console_("Cannot write temporary directory " + systemTemp.string() + ": " + made.message() + "\n");
    return false;
  }
  const std::string temp = folder_.path.string();
  const std::string program = platform::programDirectory().string();
  nuvro::CNuvroIParameters parameters{parameterFile.c_str(), &bootLog_, &interruptHandler_,
                                      temp.c_str(), program.c_str()};
  server_.reset(nuvro::CNuvroImplementation::getServer(&parameters));
  if (server_ == nullptr) return false;
  try {
    name_ = platform::utf16ToUtf8(platform::view(server_->getCorpusName()));
  } catch (nuvro::CNuvroIError* e) {
    if (console_) console_(errorText(e) + "\n");
    return false;
  }
  apiVersion_ = static_cast<int>(nuvro::CNuvroImplementation::getAPIVersion());
  return true;
}

XmlSession::XmlSession(CNuvraXMLServer& adapter) : adapter_(adapter) {}

XmlSession::~XmlSession() {
  if (stub_ != nullptr) adapter_.executor_.run([this] { nuvro::CNuvroImplementation::releaseStubServer(stub_); });
  // Only this connection's handles could name these files, and they are
  // gone; the server never makes a number again once it has used it.
  for (const std::string& name : files_) (void)platform::removeFile(platform::fsPath8(name));
}

bool XmlSession::admit(const char* handle) { return handles_.count(handle) != 0; }

void XmlSession::issued(const char* handle) { handles_.insert(handle); }

void XmlSession::created(const char* fileName) {
  try {
    files_.emplace_back(fileName);
  } catch (const std::bad_alloc&) {
    // Out of memory: the file stays behind, as it did before.
  }
}

std::uint64_t XmlSession::tempBytesBudget() { return adapter_.sessionTempBytes_; }

std::unique_ptr<AdapterSession> CNuvraXMLServer::openSession() {
  return std::make_unique<XmlSession>(*this);
}

void CNuvraXMLServer::keepRecordFolder() {
  // A cleaner of old temporary files may have taken the folder of a daemon
  // that ran idle for long: it is made again, only as a new folder of this
  // process's own (never through a name someone else made meanwhile).
  if (folder_.path.empty()) return;
  std::error_code ec;
  if (std::filesystem::symlink_status(folder_.path, ec).type() != std::filesystem::file_type::not_found) return;
  if (::mkdir(folder_.path.c_str(), 0700) == 0) {
    std::filesystem::permissions(folder_.path, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace, ec);
  } else if (console_) {
    console_("Cannot make the folder of the record files " + folder_.path.string() + " again: " +
             std::system_category().message(errno) + "\n");
  }
}

std::string CNuvraXMLServer::request(AdapterSession& s, const std::string& message) {
  auto& session = static_cast<XmlSession&>(s);
  keepRecordFolder();
  char* reply = nullptr;
  executor_.run([&] {
    // Made here rather than when the connection opens: a connection that
    // only greets, or never gets past its login, costs the server nothing.
    if (session.stub_ == nullptr)
      session.stub_ = nuvro::CNuvroImplementation::getStubServer(server_.get(), &session);
    if (session.stub_ == nullptr) return;
    CurrentSession current(session);
    reply = session.stub_->Transport(message.c_str());
  });
  if (session.stub_ == nullptr)
    return xmlrpc::toWire(xmlrpc::xmlrpcFault(nuvro::CNuvroIError::general, u"No stub server for this connection"));
  // Transport gives null only when no memory was left for the reply.
  if (reply == nullptr)
    return xmlrpc::toWire(xmlrpc::xmlrpcFault(nuvro::CNuvroIError::memory, u"malloc failed"));
  std::string text(reply);
  std::free(reply);
  return text;
}

void CNuvraXMLServer::interrupt(AdapterSession& session) { session.setInterrupted(true); }

}  // namespace nuvra_daemon
