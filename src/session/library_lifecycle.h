// What unloading the library does: ends any session and releases the process-wide state.
#pragma once

namespace razadur {

void UnloadLibrary();

}  // namespace razadur
