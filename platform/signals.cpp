// platform/signals.cpp
#include "platform/signals.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

namespace platform {

namespace {

// Blocking and waiting both take their set from here, so they cannot drift apart: sigwait needs
// the signals it waits for to be blocked already, or their default action ends the process.
sigset_t stopSet() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  return set;
}

}  // namespace

void blockStopSignals() {
  const sigset_t set = stopSet();
  ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
  ::signal(SIGPIPE, SIG_IGN);
}

int waitForStopSignal() {
  const sigset_t set = stopSet();
  for (;;) {
    int sig = 0;
    if (::sigwait(&set, &sig) == 0) return sig;
  }
}

void raiseStopSignal() { ::kill(::getpid(), SIGTERM); }

}  // namespace platform
