/*
 * Does the recurring work of a session, one tick for each call of HeartbeatTimer. What has to last
 * from tick to tick is kept in the session: the time of the last memory warning, the ticks of the
 * bandwidth period, the watch lists and the amending list. Price ageing and the watch lists each
 * take ModelLock for their own step only, so it is not held across the whole tick.
 */
#include "session/heartbeat.h"

#include <cmath>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>

#include "base/callback_builders.h"
#include "base/callback_queue.h"
#include "model/order_queue.h"
#include "base/trace.h"
#include "link/bandwidth_monitor.h"
#include "link/subscription_requests.h"
#include "model/contract_data_thread.h"
#include "model/contract_item.h"
#include "session/session.h"
#include "session/session_connections.h"
#include "platform/clock.h"
#include "platform/memory_status.h"

namespace razadur {
namespace {

constexpr std::int64_t kMemoryWarningGapMs = 60'000;
// The difference of two DateTime values is in days, and a day has 24 * 60 * 60 * 1000
// milliseconds.
constexpr double kMillisecondsPerDay = 86'400'000.0;

// Rounded to the millisecond, so that a gap of exactly 60 s is not lost to the fraction.
std::int64_t MillisecondsBetween(DateTime from, DateTime to) {
  return std::llround((to - from) * kMillisecondsPerDay);
}

}  // namespace

bool HandleCloseRequest(TClassAPI& session) {
  // Read and cleared in one step before the closing starts, so a request made during the closing
  // stays set for the next tick.
  if (!session.CloseRequested.exchange(false)) return false;
  CloseRequestedConnections(session);
  return true;
}

void SendPendingSubscriptions(TClassAPI& session) {
  // The shared pointer keeps the connection alive through the send, even if the session lets go of
  // it meanwhile.
  if (const std::shared_ptr<TConnection> price = ConnectionOf(session, TPriceSource::psPriceFeed)) {
    SendSubscriptionRequests(session.Subscriptions, *price);
  }
}

void AgeSubscribedPrices(TClassAPI& session) {
  std::lock_guard lock(session.ModelLock);
  session.Subscriptions.ForEachPriceSubscription([](TContractItem& contract) {
    if (!contract.AgePrices()) return;
    const std::string exchange = contract.ExchangeStr();
    const std::string commodity = contract.CommodityStr();
    QueuePriceCallback(contract.PriceUpdatePending, ContractNames{exchange, commodity, contract.ContractDateName});
  });
}

void TickOrderWatchLists(TClassAPI& session) {
  if (!session.LoggedOn || session.Downloading) return;
  std::lock_guard lock(session.ModelLock);
  // There may be no order queue even with a user logged on.
  if (session.OrderQ) session.OrderQ->WatchLists().Tick();
}

// Parked amendments and cancels whose order never moved on fail after five heartbeats.
void TickAmendingOrders(TClassAPI& session) {
  // Tick has already removed these entries and hands back only their IDs, so each is reported once
  // and queued without the list's lock.
  for (const std::string& id : session.AmendingOrders.Tick()) QueueOrderFailureCallback(nqAmendFailureCallback, id);
}

void CheckMemoryWarning(TClassAPI& session) {
  const platform::MemoryStatus status = platform::ReadMemoryStatus();
  // The page file of the figure is the commit space: memory and swap together. A machine
  // without swap still has a total; with no total at all there is no figure to warn on.
  const std::uint64_t total = status.totalPhysical + status.totalSwap;
  if (total == 0) return;
  const double used =
      platform::PercentInUse(total, status.availablePhysical + status.availableSwap);
  // The level itself already warns: at a level of 90, a use of 90 percent goes on and 89.9
  // returns.
  if (used < session.MemoryWarningLevel) return;
  const DateTime now = platform::Now();
  if (MillisecondsBetween(session.LastMemoryWarning, now) < kMemoryWarningGapMs) return;
  AddCallback(nqMemoryWarning);
  // Set only when a warning was queued. Ticks held back by the gap leave it alone; otherwise
  // steady low memory would push the next warning off for good.
  session.LastMemoryWarning = now;
}

void TickBandwidth(TClassAPI& session) {
  if (session.Downloading || session.ReportFrequency <= 0) return;
  // With a ReportFrequency of 3, ticks 1 and 2 only extend the arrays; tick 3 extends them, sets
  // the count back to 0 and reports. A download pauses the count without resetting it.
  session.BandwidthTicks += 1;
  IncreaseBandwidthArrays(session);
  if (session.BandwidthTicks < session.ReportFrequency) return;
  session.BandwidthTicks = 0;
  MonitorBandwidth(session);
}

void TClassAPI::HeartbeatTimer() {
  try {
    if (HandleCloseRequest(*this)) return;
    SuperviseHostLink(*this);
    SupervisePriceLink(*this);
    if (LoggedOn && !Downloading) {
      SendPendingSubscriptions(*this);
      AgeSubscribedPrices(*this);
      TickOrderWatchLists(*this);
      TickAmendingOrders(*this);
    }
    // From here on the steps run without a logged-on user too.
    MergeStagedContracts(*this);
    CheckMemoryWarning(*this);
    TickBandwidth(*this);
  } catch (const std::exception& error) {
    LogThreadException("TClassAPI", &error);
  } catch (...) {
    LogThreadException("TClassAPI", "Unknown exception");
  }
}

}  // namespace razadur
