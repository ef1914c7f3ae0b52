/*
 * Tears the library down in a fixed order: log off while the session still exists, destroy the
 * session, then release the state it may use while ending, such as the client path.
 */
#include "frame/library_lifecycle.h"

#include "frame/callback_thread.h"
#include "frame/client_path.h"
#include "frame/last_error.h"
#include "frame/logon.h"
#include "frame/session.h"
#include "frame/trace.h"
#include "platform/clock.h"

namespace razadur {

void UnloadLibrary() {
  try {
    LogOff();
    ReplaceSession(nullptr);
    ReleaseCallbackState();
    ReleaseTraceState();
    ReleaseLastError();
    ReleaseClientPath();
    platform::ReleaseSystemClock();
  } catch (...) {
  }
}

}  // namespace razadur
