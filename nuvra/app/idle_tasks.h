// nuvra/app/idle_tasks.h
//
// The application's idle work: tasks (the concordance views' line caches)
// that each advance one step per idle pass, oldest first, never
// interleaved; before any task step the framework's own idle processing
// (command states, status panes) runs until it reports itself finished,
// and it runs again whenever a pass starts with the count 0 (after
// messages were handled). The application drives it from a 0 ms timer
// while there is work. Used on the user-interface thread only.
#pragma once

#include <functional>
#include <list>

#include "nuvra/shell/idle_task.h"

namespace nuvra_app {

using IdleTask = shell::IdleTask;

class IdleScheduler : public shell::IdleTaskList {
 public:
  // The framework's idle processing for a count: true while it has more.
  using FrameworkIdle = std::function<bool(long count)>;
  explicit IdleScheduler(FrameworkIdle framework) : framework_(std::move(framework)) {}

  void AddIdleTask(IdleTask* task) override { tasks_.push_back(task); }
  // Removes the task if present (a task removes itself when destroyed).
  void RemoveIdleTask(IdleTask* task) override { tasks_.remove(task); }
  bool HasTasks() const { return !tasks_.empty(); }
  std::size_t TaskCount() const { return tasks_.size(); }

  // One idle pass with the count of passes since the last message; true
  // while there is more idle work.
  bool OnIdle(long count);

 private:
  FrameworkIdle framework_;
  bool frameworkIdle_ = false;  // the framework's idle processing is not finished
  std::list<IdleTask*> tasks_;  // not owned; the oldest first
};

}  // namespace nuvra_app
