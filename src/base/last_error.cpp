#include "base/last_error.h"

#include <mutex>

#include "platform/process_state.h"

namespace razadur {
namespace {

// Written by any thread whose guard traps an error: the lock keeps the texts whole.
struct LastErrorState {
  std::mutex lock;
  std::optional<ErrorRecord> record;
};

constinit platform::ProcessState<LastErrorState> lastErrorState;

LastErrorState& State() { return lastErrorState.Get(); }

}  // namespace

void StoreLastError(const ErrorRecord& record) {
  auto& s = State();
  std::lock_guard lock(s.lock);
  s.record = record;
}

std::optional<ErrorRecord> LastError() {
  auto& s = State();
  std::lock_guard lock(s.lock);
  return s.record;
}

void ClearLastError() {
  auto& s = State();
  std::lock_guard lock(s.lock);
  s.record.reset();
}

void ReleaseLastError() { lastErrorState.Release(); }

}  // namespace razadur
