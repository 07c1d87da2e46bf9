// nuvra/shell/idle_task.h
//
// Work done at idle time, one step a pass: the interface of a task and of
// the list that runs the tasks (the application's idle scheduler). The
// concordance line caches below the windows register themselves through
// it. Used on the user-interface thread only.
#pragma once

namespace shell {

class IdleTask {
 public:
  virtual ~IdleTask() = default;
  // One step; 0 when the task is finished (it is then dropped).
  virtual int OnIdle() = 0;
};

class IdleTaskList {
 public:
  virtual ~IdleTaskList() = default;
  // Appends the task (it runs after those already listed).
  virtual void AddIdleTask(IdleTask* task) = 0;
  // Removes the task if present; no effect otherwise.
  virtual void RemoveIdleTask(IdleTask* task) = 0;
};

}  // namespace shell
