// The callback queue: every event the caller is to hear about becomes one TCallbackRec.
// Order and fill records go ahead of all other waiting records; each group keeps its order.
// The queue and its wake event exist from the library's load, so even the first record
// finds them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "base/callback_kinds.h"
#include "platform/event.h"

namespace razadur {

inline constexpr std::size_t kCallbackPayloadSize = 501;

struct TCallbackRec {
  std::int32_t kind = kNoCallback;
  std::array<std::byte, kCallbackPayloadSize> payload{};
};

// Queues a record whose payload is the given bytes in a zeroed 501-byte buffer (no payload:
// all zero) and wakes the callback thread.
void AddCallback(std::int32_t kind, std::span<const std::byte> payload = {});

template <class Record>
void AddCallbackRecord(std::int32_t kind, const Record& record) {
  static_assert(sizeof(Record) <= kCallbackPayloadSize);
  AddCallback(kind, std::as_bytes(std::span(&record, 1)));
}

// Takes the record at the head of the queue.
std::optional<TCallbackRec> TakeCallback();
std::size_t QueuedCallbackCount();
// Order and fill records at the head that have not been taken yet.
std::size_t CallbackDepth();
// Drops every waiting record (a session ends).
void ClearCallbacks();

// Manual-reset event, set by every AddCallback; the callback thread resets it before a take.
platform::Event& CallbackWakeEvent();
// Unload only, after the callback thread has stopped.
void ReleaseCallbackQueue();

}  // namespace razadur
