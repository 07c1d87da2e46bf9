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

// The start-up messages of a server the pool opens beside the requests:
// kept, and shown only when that open fails.
class KeptBootLog final : public nuvro::CNuvroIBootMonitor {
 public:
  void report(const char16_t* message) override {
    try {
      text += platform::utf16ToUtf8(platform::view(message));
    } catch (const std::bad_alloc&) {
      // The failure itself is still reported, without this line.
    }
  }
  std::string text;
};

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
  temp_ = folder_.path.string();
  program_ = platform::programDirectory().string();
  parameterFile_ = parameterFile;
  nuvro::CNuvroIParameters parameters{parameterFile_.c_str(), &bootLog_, &interruptHandler_, temp_.c_str(),
                                      program_.c_str()};
  std::unique_ptr<nuvro::CNuvroInterface> server(nuvro::CNuvroImplementation::getServer(&parameters));
  if (server == nullptr) return false;
  try {
    name_ = platform::utf16ToUtf8(platform::view(server->getCorpusName()));
  } catch (nuvro::CNuvroIError* e) {
    if (console_) console_(errorText(e) + "\n");
    return false;
  }
  apiVersion_ = static_cast<int>(nuvro::CNuvroImplementation::getAPIVersion());
  pool_ = std::make_unique<XmlServers>(
      std::move(server), [this] { return openServer(); }, defaultServerLimit());
  return true;
}

std::unique_ptr<nuvro::CNuvroInterface> CNuvraXMLServer::openServer() {
  KeptBootLog kept;
  nuvro::CNuvroIParameters parameters{parameterFile_.c_str(), &kept, &interruptHandler_, temp_.c_str(),
                                      program_.c_str()};
  std::unique_ptr<nuvro::CNuvroInterface> server(nuvro::CNuvroImplementation::getServer(&parameters));
  if (server == nullptr && console_)
    console_("Another server over the corpus did not open; requests share the servers that are open:\n" +
             kept.text + (kept.text.empty() || kept.text.back() == '\n' ? "" : "\n"));
  return server;
}

XmlSession::XmlSession(CNuvraXMLServer& adapter) : adapter_(adapter) {}

XmlSession::~XmlSession() {
  // Each release waits for the request its server may be running for
  // another connection (the server's call lock).
  for (nuvro::CNuvroIStubServer* stub : stubs_)
    if (stub != nullptr) nuvro::CNuvroImplementation::releaseStubServer(stub);
  // Only this connection's handles could name these files, and they are
  // gone (a number that a server of the pool makes again later is a new
  // result, of the connection that asks for it).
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
  // Requests of several connections come here at once: one makes it.
  const std::lock_guard<std::mutex> lock(folderMutex_);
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
  const XmlServers::Lease lease = pool_->acquire(session.lastServer_);
  struct Release {
    XmlServers& pool;
    const XmlServers::Lease& lease;
    ~Release() { pool.release(lease); }
  } release{*pool_, lease};
  session.lastServer_ = lease.number;
  nuvro::CNuvroIStubServer* stub = nullptr;
  try {
    if (session.stubs_.size() <= lease.number) session.stubs_.resize(lease.number + 1, nullptr);
    // Made here rather than when the connection opens: a connection that
    // only greets, or never gets past its login, costs the server nothing.
    if (session.stubs_[lease.number] == nullptr)
      session.stubs_[lease.number] = nuvro::CNuvroImplementation::getStubServer(lease.server, &session);
    stub = session.stubs_[lease.number];
  } catch (const std::bad_alloc&) {
    stub = nullptr;
  }
  if (stub == nullptr)
    return xmlrpc::toWire(xmlrpc::xmlrpcFault(nuvro::CNuvroIError::general, u"No stub server for this connection"));
  char* reply = nullptr;
  {
    CurrentSession current(session);
    reply = stub->Transport(message.c_str());
  }
  // Transport gives null only when no memory was left for the reply.
  if (reply == nullptr)
    return xmlrpc::toWire(xmlrpc::xmlrpcFault(nuvro::CNuvroIError::memory, u"malloc failed"));
  const std::unique_ptr<char, decltype(&std::free)> owned(reply, &std::free);
  return std::string(reply);
}

void CNuvraXMLServer::interrupt(AdapterSession& session) { session.setInterrupted(true); }

}  // namespace nuvra_daemon
