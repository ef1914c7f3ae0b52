// The amending list (TAmendingOrdersList): amendments and cancels that an order could not take
// when they were asked for (it was queued, sent or had an amendment pending). Each waits for
// the host's next report of its order, at most five heartbeats; the list holds one entry per
// order, the newest. It has a lock of its own, a leaf: nothing is called while it is held.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "razadur.h"

namespace razadur {

enum class TAmendAction : std::uint8_t { Amend = 1,
                                         Cancel = 2 };

inline constexpr std::int32_t kAmendingCountdown = 5;

#pragma pack(push, 1)
struct TAmendingEntry {
  // The order ID, NUL-terminated: order IDs have at most 10 characters.
  char OrderID[11];
  std::uint8_t Action;
  // Unused by a cancel.
  TAmendOrderRec Amend;
  // Heartbeats left.
  std::int32_t Countdown;
  // The user the change was asked for, NUL-terminated: the amended order carries it.
  char UserName[12];
};
#pragma pack(pop)
static_assert(sizeof(TAmendingEntry) == 810);

// A zero-filled entry for the order (its trimmed ID cut to 10 characters), the countdown at 5;
// a cancel carries no amend record.
TAmendingEntry MakeAmendingEntry(std::string_view orderID, TAmendAction action, const TAmendOrderRec* amend,
                                 std::string_view userName);
// The entry's order ID as text (never past its field).
std::string AmendingOrderID(const TAmendingEntry& entry);

class TAmendingOrdersList {
 public:
  // Every entry of the same order goes, then the entry is appended.
  void AddEntry(const TAmendingEntry& entry);
  // The order's entry, taken out of the list; nothing when none waits.
  std::optional<TAmendingEntry> Take(std::string_view orderID);
  // A local order took the host's ID: its waiting entry follows it.
  void Rename(std::string_view oldID, std::string_view newID);
  // One heartbeat: every countdown goes down by one; the entries that ran out leave the list,
  // and their order IDs come back (last entry first) for the amend-failure callback.
  std::vector<std::string> Tick();
  // Index of the order's entry, else -1.
  std::int32_t IndexOfAmendingOrder(std::string_view orderID) const;
  std::size_t Count() const;
  // A copy of the entry at the index, for tests and the trace.
  std::optional<TAmendingEntry> At(std::size_t index) const;
  void Clear();

 private:
  std::int32_t IndexLocked(std::string_view orderID) const;

  mutable std::mutex lock_;
  std::vector<TAmendingEntry> entries_;
};

}  // namespace razadur
