/*
 * Collects the fields of each 3364 message the host receives and lets a test wait until enough
 * have come. The message handler appends under the lock and wakes the waiters, which read the same
 * list.
 */
#include "hostsim/bandwidth_reports.h"

#include "hostsim/logon_host.h"

namespace hostsim {

BandwidthReports::BandwidthReports(SimServer& host) {
  // The handler keeps `this`, so the object has to live as long as the host may call it.
  host.OnMessage("3364", [this](SimServer&, const ReceivedFrame& frame) {
    const std::string& payload = frame.payload;
    BandwidthReport report{FieldValue(payload, "Usr"), FieldValue(payload, "TS"), FieldValue(payload, "PkT"),
                           FieldValue(payload, "PkM"), FieldValue(payload, "AvT"), FieldValue(payload, "AvM")};
    // Told under the lock, so that a waiter that returns cannot free the condition before.
    std::lock_guard lock(lock_);
    reports_.push_back(std::move(report));
    changed_.notify_all();
  });
}

std::vector<BandwidthReport> BandwidthReports::Reports() const {
  std::lock_guard lock(lock_);
  return reports_;
}

bool BandwidthReports::WaitForReports(std::size_t count, std::chrono::milliseconds limit) const {
  std::unique_lock lock(lock_);
  // Counts all reports since construction, so it returns at once when enough are already there;
  // false when the limit passes first.
  return changed_.wait_for(lock, limit, [&] { return reports_.size() >= count; });
}

}  // namespace hostsim
