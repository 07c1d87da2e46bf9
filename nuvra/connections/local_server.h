// nuvra/connections/local_server.h
//
// CLocalServer: a corpus on this machine served by the legacy library
// inside the client process. It adds nothing to CServer but the library's
// opening (Connect), one library call per command (Transact) and "LOGOUT"
// at the end; every command is formatted and read by CServer. Also the
// library's abort callback and the display of its start-up log.
// Threads: called on the user-interface thread. The library itself runs on
// the corpus's worker thread (CorpusWorker) while the user-interface thread
// waits in ClientUi::PumpWhileWaiting, so that Esc reaches its abort poll.
#pragma once

#include <filesystem>
#include <string>

#include "nuvra/connections/corpus_worker.h"
#include "nuvra/connections/legacy_library.h"
#include "nuvra/connections/server.h"

class CLocalServer : public CServer {
 public:
  CLocalServer(connections::ClientUi& ui, connections::LegacyLibrary library);
  // Sends "LOGOUT", also after a failed Connect.
  ~CLocalServer() override;

  // Opens the corpus whose parameter file the entry's address names:
  // checks its removable volume when the entry asks for it, settles the
  // user directory, starts the library (its start-up log is shown on
  // failure), reads "INFO", then the base part. False when the corpus does
  // not open or the user cancels the volume question.
  bool Connect(CServerEntry* entry, bool logging) override;
  // One library call; the wait and urgent flags do not apply. A reply
  // "NO OVERFLOW" (an argument longer than the library takes) becomes
  // "NO COMMAND" after a message.
  std::u16string Transact(const std::u16string& command, bool wait, bool urgent) override;

  // The folder given to the library for its files (default: the system's
  // temporary folder).
  void SetTempDirectory(std::filesystem::path dir) { tempDir_ = std::move(dir); }

 private:
  connections::LegacyLibrary library_;
  std::filesystem::path tempDir_;
  connections::CorpusWorker worker_;
};

// The library's abort callback: 1 when the user pressed Esc while client
// code allowed Esc to stop the call (g_bEscPolling, or g_bInterruptible
// around a query), else 0. The press is taken.
int CheckUserInterrupt();

// Shows a start-up log with the start-up failure dialogs until the user
// dismisses them.
void ShowBootLog(connections::ClientUi& ui, const std::string& path);

// A start-up log's text for display: its lines each ended by CR LF, or
// "Logfile not found".
std::string ReadBootLog(const std::string& path);
