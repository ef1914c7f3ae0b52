#include "frame/library_lifecycle.h"

#include "frame/client_path.h"
#include "frame/last_error.h"
#include "frame/session.h"
#include "frame/trace.h"

namespace razadur {

void UnloadLibrary() {
  try {
    ReplaceSession(nullptr);
    ShutdownTrace();
    ClearLastError();
    SetClientPath("");
  } catch (...) {
  }
}

}  // namespace razadur
