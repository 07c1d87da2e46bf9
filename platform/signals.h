// platform/signals.h
//
// Stopping a long-running program cleanly on SIGTERM or SIGINT: the
// signals are blocked in every thread (call blockStopSignals() before the
// first thread starts, so that threads inherit the mask) and one thread
// takes them synchronously with waitForStopSignal(). SIGPIPE is ignored,
// so a peer that goes away is an error code, never the end of the process.
#pragma once

namespace platform {

// Blocks SIGTERM and SIGINT in the calling thread (and every thread it
// starts later) and ignores SIGPIPE process-wide.
void blockStopSignals();

// Waits until SIGTERM or SIGINT arrives; returns its number.
int waitForStopSignal();

// Sends SIGTERM to this process (a stop request from inside, e.g. tests).
void raiseStopSignal();

}  // namespace platform
