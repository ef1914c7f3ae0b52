#include "base/callback_queue.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>

#include "base/debug_switches.h"
#include "base/trace.h"
#include "platform/process_state.h"

namespace razadur {
namespace {

// The queue is the order and fill records not yet taken (its head, "depth" records long)
// followed by every other record, each part in arrival order.
struct CallbackList {
  std::mutex lock;
  std::deque<TCallbackRec> ordersAndFills;
  std::deque<TCallbackRec> others;
  platform::Event wake{true, false};
  std::size_t Count() const { return ordersAndFills.size() + others.size(); }
};

// The first record finds the queue whatever its kind: the order part needs no depth of its own.
constinit platform::ProcessState<CallbackList> callbackList;

CallbackList& List() { return callbackList.Get(); }

}  // namespace

void AddCallback(std::int32_t kind, std::span<const std::byte> payload) {
  const std::string message = " - " + CallbackKindName(kind);
  TraceRoutine(RingLevel::Start, "AddCallback", message);
  TCallbackRec record;
  record.kind = kind;
  if (!payload.empty()) {
    std::memcpy(record.payload.data(), payload.data(),
                std::min(payload.size(), record.payload.size()));
  }
  auto& list = List();
  std::size_t insertedAt = 0;
  std::size_t countAfter = 0;
  bool inserted = false;
  {
    std::lock_guard lock(list.lock);
    if (IsPriorityKind(kind)) {
      insertedAt = list.ordersAndFills.size();
      list.ordersAndFills.push_back(record);
      inserted = true;
    } else {
      list.others.push_back(record);
    }
    countAfter = list.Count();
  }
  list.wake.Set();
  if (inserted && DebugOn(kDebugging)) {
    TraceLine("Inserting callback at position " + std::to_string(insertedAt) +
              " Callback depth " + std::to_string(countAfter));
  }
  TraceRoutine(RingLevel::Exit, "AddCallback", message);
}

std::optional<TCallbackRec> TakeCallback() {
  auto& list = List();
  std::lock_guard lock(list.lock);
  auto& head = list.ordersAndFills.empty() ? list.others : list.ordersAndFills;
  if (head.empty()) return std::nullopt;
  TCallbackRec record = head.front();
  head.pop_front();
  return record;
}

std::size_t QueuedCallbackCount() {
  auto& list = List();
  std::lock_guard lock(list.lock);
  return list.Count();
}

std::size_t CallbackDepth() {
  auto& list = List();
  std::lock_guard lock(list.lock);
  return list.ordersAndFills.size();
}

void ClearCallbacks() {
  auto& list = List();
  std::lock_guard lock(list.lock);
  // The depth goes with the records: one left behind would put the next orders behind others.
  list.ordersAndFills.clear();
  list.others.clear();
}

platform::Event& CallbackWakeEvent() { return List().wake; }

void ReleaseCallbackQueue() { callbackList.Release(); }

}  // namespace razadur
