#include "frame/callback_queue.h"

#include <deque>
#include <mutex>

namespace razadur {
namespace {

struct CallbackList {
  std::mutex lock;
  std::deque<TCallbackRec> records;
  // Order and fill records at the head that have not been taken yet.
  std::size_t depth = 0;
};

// Created with the library, so the first record already finds the queue.
CallbackList& List() {
  static CallbackList* list = new CallbackList();
  return *list;
}

bool JumpsTheQueue(std::int32_t kind) { return kind == nqOrder || kind == nqFill; }

}  // namespace

void AddCallback(CallbackKind kind, std::span<const std::byte> payload) {
  TCallbackRec record;
  record.kind = kind;
  // A record without payload has no bytes to copy (and its data pointer may be null).
  if (!payload.empty()) {
    std::memcpy(record.payload.data(), payload.data(),
                std::min(payload.size(), record.payload.size()));
  }
  auto& list = List();
  std::lock_guard lock(list.lock);
  if (JumpsTheQueue(kind)) {
    list.records.insert(list.records.begin() + static_cast<std::ptrdiff_t>(list.depth), record);
    list.depth += 1;
  } else {
    list.records.push_back(record);
  }
}

std::optional<TCallbackRec> TakeCallback() {
  auto& list = List();
  std::lock_guard lock(list.lock);
  if (list.records.empty()) return std::nullopt;
  TCallbackRec record = list.records.front();
  list.records.pop_front();
  if (list.depth > 0) list.depth -= 1;
  return record;
}

std::size_t QueuedCallbackCount() {
  auto& list = List();
  std::lock_guard lock(list.lock);
  return list.records.size();
}

void ClearCallbacks() {
  auto& list = List();
  std::lock_guard lock(list.lock);
  list.records.clear();
  list.depth = 0;
}

}  // namespace razadur
