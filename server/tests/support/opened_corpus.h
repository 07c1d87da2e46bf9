// server/tests/support/opened_corpus.h
//
// What the end-to-end server tests share: running the real indexer and
// the corpus generator, a server opened over a corpus project with a
// temporary directory of its own, and reading the code of a thrown error.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/system.h"
#include "platform/text.h"
#include "server/include/nuvro.h"
#include "server/include/nuvro_owned_error.h"
#include "server/nuvro_server.h"
#include "server/tests/test_support.h"

namespace server::testing {

inline std::string bin(const char* program) { return std::string(MF_BINARY_DIR) + "/bin/" + program; }
inline std::string u8(std::u16string_view s) { return platform::utf16ToUtf8(s); }
// A CQL document of one operator.
inline std::u16string cqlOf(std::u16string_view body) { return u"<cql>" + std::u16string(body) + u"</cql>"; }

// Indexes the corpus project in root with the real indexer; its exit code.
inline int runIndexer(const std::filesystem::path& root) {
  const std::string command = "cd '" + root.string() + "' && '" + bin("nuvra-indexer") +
                              "' -p corpus_parameters.xml > indexer.txt 2>&1";
  platform::ProcessResult r = platform::runProcess({"/bin/sh", "-c", command});
  return r.started ? r.exitCode : -1;
}

// The code and message of what f throws; −1 when it throws nothing.
inline int codeOf(const std::function<void()>& f, std::string* message = nullptr) {
  try {
    f();
  } catch (NUVRO_NAMESPACE::CNuvroIError* thrown) {
    const NUVRO_NAMESPACE::OwnedError e(thrown);
    const int code = e->getCode();
    if (message != nullptr) *message = u8(e->getMessage());
    return code;
  }
  return -1;
}

// An opened server over a corpus project, with its own temporary directory.
class Opened {
 public:
  explicit Opened(const std::filesystem::path& parameters,
                  const std::string& program = std::string(MF_BINARY_DIR) + "/bin",
                  NUVRO_NAMESPACE::CNuvroIInterruptHandler* interrupts = nullptr) {
    const std::string p = parameters.string();
    const std::string temp = temp_.path().string();
    const NUVRO_NAMESPACE::CNuvroIParameters record{p.c_str(), &monitor_, interrupts, temp.c_str(), program.c_str()};
    server_.reset(CNuvroServer::getServer());
    if (!server_->Init(record)) server_.reset();
  }
  CNuvroServer* operator->() { return server_.get(); }
  CNuvroServer& operator*() { return *server_; }
  explicit operator bool() const { return server_ != nullptr; }
  const RecordingMonitor& monitor() const { return monitor_; }
  const ScratchDir& temp() const { return temp_; }

 private:
  RecordingMonitor monitor_;
  ScratchDir temp_;
  std::unique_ptr<CNuvroServer> server_;
};

}  // namespace server::testing
