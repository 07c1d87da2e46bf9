// vostel/server.h
//
// One opened corpus of the legacy server: the index with its page cache,
// the server log, the private directory that holds every session's
// solution files, and the counter of query names. Sessions (session.h)
// hold each conversation's own state over it. Start follows the legacy
// start-up sequence and writes every failure to the start-up log the host
// named.
//
// Thread-safe: sessions on several threads may use one server at once
// (each session on one thread at a time).
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "vostel/legacy_index.h"
#include "vostel/lexicon.h"
#include "vostel/server_log.h"

namespace vostel {

class Session;

using AbortCallback = int (*)();

struct StartArguments {
  std::string parameterFile;  // made absolute against the working directory
  AbortCallback abort = nullptr;
  bool logFlag = false;
  std::string tempDir;     // must exist
  std::string startupLog;  // the file the host shows when start-up fails
  OpenOptions options;
};

class Server {
 public:
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // The start-up sequence. Null after its message in the start-up log.
  static std::unique_ptr<Server> Start(const StartArguments& arguments);

  // A new conversation, logged in. Its files live in a directory of its own.
  std::unique_ptr<Session> NewSession();

  const LegacyIndex& index() const { return index_; }
  ServerLog& log() { return log_; }
  AbortCallback abortCallback() const { return abort_; }
  // The directory of this server's files, private to this process (0700);
  // removed with everything in it when the server goes.
  const std::filesystem::path& privateDirectory() const { return private_; }
  std::atomic<std::int64_t>& queryNameCounter() { return queryNames_; }
  // The lemma schemes, additional keys and classifications of the index.
  const Lexicon& lexicon() const { return lexicon_; }

  // A new directory for one session's files inside the private directory.
  std::filesystem::path NewSessionDirectory();

 private:
  Server() = default;

  LegacyIndex index_;
  Lexicon lexicon_;
  ServerLog log_;
  AbortCallback abort_ = nullptr;
  std::filesystem::path private_;
  std::atomic<std::int64_t> queryNames_{0};
  std::atomic<std::int64_t> sessions_{0};
};

}  // namespace vostel
