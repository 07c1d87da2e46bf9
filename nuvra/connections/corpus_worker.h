// nuvra/connections/corpus_worker.h
//
// The one worker thread of a corpus served in process. The long calls into
// its server (the index open, a query and its thinning, hit rows, word and
// frequency lists, collocation, analysis) run here while the
// user-interface thread waits in ClientUi::PumpWhileWaiting: the windows
// keep painting, and Esc, pressed meanwhile, reaches the server's abort
// poll, which takes it on this thread (EscapeKey is thread-safe). Calls run
// one at a time, so the server is never entered by two threads at once.
//
// Threads: Run is called on the user-interface thread (or, for a call made
// by a running call, on the worker itself).
#pragma once

#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace connections {

class ClientUi;
class Wait;

class CorpusWorker {
 public:
  explicit CorpusWorker(ClientUi& ui);
  // Ends the thread (no call is running then).
  ~CorpusWorker();
  CorpusWorker(const CorpusWorker&) = delete;
  CorpusWorker& operator=(const CorpusWorker&) = delete;

  // Runs call on the worker thread and waits for it; whatever it throws is
  // thrown again here. A call made by a running call runs at once. False,
  // and nothing run, while another call runs (a request made from inside
  // the wait, by a window that should not have made it). Without a thread
  // (none could be started) the call runs on the calling thread.
  bool Run(const std::function<void()>& call);
  // Whether the calling thread is the worker.
  bool OnWorkerThread() const;

 private:
  struct Job {
    const std::function<void()>* call;
    Wait* wait;
    std::exception_ptr error;
  };
  bool Start();
  void Loop();

  ClientUi& ui_;
  std::mutex mutex_;
  std::condition_variable ready_;
  Job* job_ = nullptr;  // guarded by mutex_
  bool quit_ = false;   // guarded by mutex_
  bool busy_ = false;   // user-interface thread only
  std::atomic<std::thread::id> workerId_{};
  std::thread thread_;
  bool startFailed_ = false;
};

}  // namespace connections
