#include "frame/last_error.h"

#include <mutex>

namespace razadur {
namespace {

// Written by any thread whose guard traps an error: the lock keeps the texts whole. The
// record outlives static destruction, since unloading clears it last.
struct LastErrorState {
  std::mutex lock;
  std::optional<ErrorRecord> record;
};

LastErrorState& State() {
  static LastErrorState* state = new LastErrorState();
  return *state;
}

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

}  // namespace razadur
