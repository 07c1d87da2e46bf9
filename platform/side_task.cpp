// platform/side_task.cpp
#include "platform/side_task.h"

#include <utility>

#include "platform/system.h"
#include "platform/workers.h"

namespace platform {

SideTask::SideTask(std::vector<std::function<void()>> pieces) : owner_(platform::processId()) {
  pieces_.resize(pieces.size());
  for (std::size_t i = 0; i < pieces.size(); ++i) pieces_[i].work = std::move(pieces[i]);
  sync_ = std::make_unique<Sync>();
  if (pieces_.empty() || workerCount() < 2) return;
  // A new thread tends to be started on its creator's core and to take it
  // over until the scheduler moves one of them, which on this kind of
  // virtual machine often took as long as the whole of the work offered:
  // it is started on another core, and may go anywhere once it runs.
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return;
  narrowed_ = startAwayFromThisCore(attributes, affinity_);
  started_ = pthread_create(&thread_, &attributes, &SideTask::threadBody, this) == 0;
  pthread_attr_destroy(&attributes);
  // Without a thread every piece is done where it is needed.
}

SideTask::~SideTask() {
  if (forked()) {
    // The thread's handle is neither joined nor detached (the C library
    // may have given it to a thread of this process), and the lock and
    // the condition stay as the fork left them, kept where they can be
    // found.
    // Process-wide without a lock: only a forked process comes here, and
    // the fork left it one thread.
    static auto* abandoned = new std::vector<Sync*>;
    abandoned->push_back(sync_.release());
    return;
  }
  for (std::size_t i = 0; i < pieces_.size(); ++i) Cancel(i);
  if (started_) pthread_join(thread_, nullptr);
}

bool SideTask::forked() const { return platform::processId() != owner_; }

bool SideTask::claimInFork(std::size_t i, bool run) {
  // The process is alone with the pieces: no lock (the thread may have
  // held it at the fork), and one that was running stays unfinished.
  Piece& p = pieces_[i];
  if (p.state == State::kRunning) p.state = State::kDropped;
  if (p.state != State::kOffered) return false;
  p.state = run ? State::kRunning : State::kDropped;
  return run;
}

void* SideTask::threadBody(void* argument) {
  auto* task = static_cast<SideTask*>(argument);
  if (task->narrowed_) sched_setaffinity(0, sizeof task->affinity_, &task->affinity_);
  for (std::size_t i = 0; i < task->pieces_.size(); ++i) {
    {
      std::lock_guard<std::mutex> lock(task->sync_->mutex);
      if (task->pieces_[i].state != State::kOffered) continue;
      task->pieces_[i].state = State::kRunning;
    }
    task->run(i);
  }
  return nullptr;
}

void SideTask::run(std::size_t i) {
  std::exception_ptr error;
  try {
    pieces_[i].work();
  } catch (...) {
    error = std::current_exception();
  }
  if (forked()) {
    pieces_[i].error = error;
    pieces_[i].state = State::kDone;
    return;
  }
  std::lock_guard<std::mutex> lock(sync_->mutex);
  pieces_[i].error = error;
  pieces_[i].state = State::kDone;
  sync_->settled.notify_all();
}

void SideTask::await(std::unique_lock<std::mutex>& lock, std::size_t i) {
  sync_->settled.wait(lock, [&] { return pieces_[i].state == State::kDone || pieces_[i].state == State::kDropped; });
}

void SideTask::Finish(std::size_t i) {
  if (forked()) {
    if (claimInFork(i, true)) run(i);
    if (pieces_[i].state == State::kDone && pieces_[i].error) std::rethrow_exception(pieces_[i].error);
    return;
  }
  std::unique_lock<std::mutex> lock(sync_->mutex);
  if (pieces_[i].state == State::kOffered) {
    pieces_[i].state = State::kRunning;
    lock.unlock();
    run(i);
    lock.lock();
  }
  await(lock, i);
  if (pieces_[i].error) std::rethrow_exception(pieces_[i].error);
}

bool SideTask::Cancel(std::size_t i) {
  if (forked()) {
    claimInFork(i, false);
    return pieces_[i].state == State::kDone;
  }
  std::unique_lock<std::mutex> lock(sync_->mutex);
  if (pieces_[i].state == State::kOffered) pieces_[i].state = State::kDropped;
  await(lock, i);
  return pieces_[i].state == State::kDone;
}

}  // namespace platform
