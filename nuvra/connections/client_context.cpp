// nuvra/connections/client_context.cpp
#include "nuvra/connections/client_context.h"

#include "nuvra/connections/wait.h"

std::atomic<bool> g_bInterruptible{false};
std::atomic<bool> g_bEscPolling{false};

namespace connections {

namespace {
std::atomic<bool> escapePressed{false};
}  // namespace

void EscapeKey::Press() {
  escapePressed.store(true);
  // A call that waits may have to pass the press on (a remote interrupt).
  Wait::WakeCurrent();
}
bool EscapeKey::Take() { return escapePressed.exchange(false); }
void EscapeKey::Clear() { escapePressed.store(false); }
bool EscapeKey::Pending() { return escapePressed.load(); }

ClientContext& TheClient() {
  static ClientContext client;
  return client;
}

}  // namespace connections
