/*
 * Shuts the library down: the session ends first, then the pools, the callback state and the trace
 * state are released; an exception skips the remaining releases but does not leave UnloadLibrary.
 */
#include "session/library_lifecycle.h"

#include "session/callback_thread.h"
#include "base/client_path.h"
#include "base/last_error.h"
#include "session/logon.h"
#include "session/session.h"
#include "base/trace.h"
#include "model/background_free.h"
#include "model/contract_item.h"
#include "model/order_item.h"
#include "platform/clock.h"

namespace razadur {

void UnloadLibrary() {
  try {
    LogOff();
    ReplaceSession(nullptr);
    JoinBackgroundFrees();
    ReleaseOrderItemPool();
    ReleaseContractItemPool();
    ReleaseCallbackState();
    ReleaseTraceState();
    ReleaseLastError();
    ReleaseClientPath();
    platform::ReleaseSystemClock();
  } catch (...) {
  }
}

}  // namespace razadur
