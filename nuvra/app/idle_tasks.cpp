// nuvra/app/idle_tasks.cpp
#include "nuvra/app/idle_tasks.h"

namespace nuvra_app {

bool IdleScheduler::OnIdle(long count) {
  if (count == 0) frameworkIdle_ = true;
  if (frameworkIdle_) {
    frameworkIdle_ = framework_ ? framework_(count) : false;
    return true;
  }
  if (tasks_.empty()) return false;
  IdleTask* head = tasks_.front();
  if (head->OnIdle() == 0) {
    // The step may have removed the task itself already.
    if (!tasks_.empty() && tasks_.front() == head) tasks_.pop_front();
  }
  return true;
}

}  // namespace nuvra_app
