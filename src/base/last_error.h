// The last unexpected error trapped by an export guard, kept for nqDumpLastError.
#pragma once

#include <optional>

#include "base/trace.h"

namespace razadur {

void StoreLastError(const ErrorRecord& record);
std::optional<ErrorRecord> LastError();
void ClearLastError();
// Frees the record's state (unload).
void ReleaseLastError();

}  // namespace razadur
