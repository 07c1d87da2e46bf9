// nuvra/connections/client_context.h
//
// The few process-wide facts of the query client that the server
// connections read: the flags that say when Esc may stop a server call, the
// Esc key itself as the user interface reports it, the application's
// current server, and the corpus description's names of coded values.
// The flags are atomic so that the user interface may set them from any
// thread; everything else is used on the user-interface thread only.
#pragma once

#include <atomic>
#include <string>

class CServer;

namespace connections {
class CorpusFacts;
}

// Set by client code around server calls that Esc may interrupt (queries,
// collocation, lexicon, subcorpus views); cleared after each reply.
extern std::atomic<bool> g_bInterruptible;
// Set by client code around long in-process operations that Esc may stop;
// only then does CheckUserInterrupt look at the Esc key.
extern std::atomic<bool> g_bEscPolling;

namespace connections {

// The Esc key as the connections see it: the user interface presses it
// whenever the user hits Esc; the connections take a press only where Esc
// may stop something, so a press elsewhere stays for the interface's own
// use until it clears it. A press wakes the wait of a running server call
// (wait.h). Thread-safe: an in-process server's abort poll takes presses
// on the corpus's worker thread.
class EscapeKey {
 public:
  static void Press();
  // Takes a pending press: true when there was one.
  static bool Take();
  static void Clear();
  static bool Pending();
};

// What the connections ask of the client's corpus description (made by
// the application shell): the display text of a coded header value.
class CodedValueNames {
 public:
  virtual ~CodedValueNames() = default;
  virtual std::string GetMenuText(const std::string& element, const std::string& attribute,
                                  const std::string& taxonomy, const std::string& value) const = 0;
};

// The application's open corpus as the connections reach it. Neither
// pointer is owned here; the application sets and clears them.
struct ClientContext {
  CServer* currentServer = nullptr;              // the application's m_pServer
  const CodedValueNames* corpusDesc = nullptr;   // the application's m_pCorpusDesc
  const CorpusFacts* corpus = nullptr;            // description and document, for the object-API adapter
};

ClientContext& TheClient();

}  // namespace connections
