// nuvra/connections/corpus_worker.cpp
#include "nuvra/connections/corpus_worker.h"

#include <system_error>

#include "nuvra/connections/client_ui.h"
#include "nuvra/connections/wait.h"

namespace connections {

CorpusWorker::CorpusWorker(ClientUi& ui) : ui_(ui) {}

CorpusWorker::~CorpusWorker() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Set under the lock, so the worker cannot miss it between testing its condition and going to
    // sleep.
    quit_ = true;
  }
  ready_.notify_all();
  if (thread_.joinable()) thread_.join();
}

bool CorpusWorker::OnWorkerThread() const { return workerId_.load() == std::this_thread::get_id(); }

bool CorpusWorker::Start() {
  if (thread_.joinable()) return true;
  // A failed start is remembered and not tried again; from then on Run makes its calls on the
  // caller's own thread.
  if (startFailed_) return false;
  try {
    thread_ = std::thread([this] { Loop(); });
  } catch (const std::system_error&) {
    startFailed_ = true;
    return false;
  }
  return true;
}

void CorpusWorker::Loop() {
  workerId_.store(std::this_thread::get_id());
  for (;;) {
    Job* job = nullptr;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      ready_.wait(lock, [this] { return job_ != nullptr || quit_; });
      // Reached without a job only when quitting, so a job already handed over is still run first.
      if (job_ == nullptr) return;
      job = job_;
      job_ = nullptr;
    }
    try {
      (*job->call)();
    } catch (...) {
      job->error = std::current_exception();
    }
    // After this the job belongs to the waiting thread again.
    job->wait->Finish();
  }
}

bool CorpusWorker::Run(const std::function<void()>& call) {
  // The worker cannot wait for itself, so a call made from inside a job runs at once.
  if (OnWorkerThread()) {
    call();
    return true;
  }
  // A second call arriving while the first still waits is refused: false means it was not run.
  if (busy_) return false;
  if (!Start()) {
    call();
    return true;
  }
  busy_ = true;
  struct Idle {
    bool& busy;
    ~Idle() { busy = false; }
  } idle{busy_};
  Wait wait;
  Wait::Current current(wait);
  Job job{&call, &wait, nullptr};
  {
    std::lock_guard<std::mutex> lock(mutex_);
    job_ = &job;
  }
  ready_.notify_one();
  try {
    while (!wait.Finished()) ui_.PumpWhileWaiting(wait);
  } catch (...) {
    // The job lives on this stack: the worker must be done with it first.
    while (!wait.Finished()) wait.Sleep();
    throw;
  }
  // An exception thrown by the call on the worker surfaces here, in the thread that asked for it.
  if (job.error) std::rethrow_exception(job.error);
  return true;
}

}  // namespace connections
