#include "frame/last_error.h"

#include <mutex>

namespace razadur {
namespace {

// Written by any thread whose guard traps an error: the lock keeps the texts whole.
std::mutex lastErrorLock;
std::optional<ErrorRecord> lastError;

}  // namespace

void StoreLastError(const ErrorRecord& record) {
  std::lock_guard lock(lastErrorLock);
  lastError = record;
}

std::optional<ErrorRecord> LastError() {
  std::lock_guard lock(lastErrorLock);
  return lastError;
}

void ClearLastError() {
  std::lock_guard lock(lastErrorLock);
  lastError.reset();
}

}  // namespace razadur
