// The session's heartbeat, one tick of the session timer on its thread, in this order:
//   1. a close request asked for by a socket thread (ends the tick)
//   2. host link supervision          3. price-feed link supervision
//   4. work of a logged-on session: subscription requests, price ageing, the order failure
//      watch lists and the amending list
//   5. the low-memory warning         6. the bandwidth report
// An exception ends the tick; it goes to the error log and the next tick runs normally.
#pragma once

namespace razadur {

class TClassAPI;

// Step 1: true when a close request was taken, which ends the tick. The request is cleared
// once acted on, so that a later nqReady can connect again.
bool HandleCloseRequest(TClassAPI& session);
// Step 4: the subscription requests go on the price link while it is up; then the prices of
// the contracts with a price subscription age one tick, with a price callback for each whose
// direction indicator expired.
void SendPendingSubscriptions(TClassAPI& session);
void AgeSubscribedPrices(TClassAPI& session);
// Step 4, after the prices: the order failure watch lists (cancel, sent, queued) count down a second,
// while a user is logged on and no download runs.
void TickOrderWatchLists(TClassAPI& session);
// Step 5: nqMemoryWarning when the memory in use reaches MemoryWarningLevel percent, at most
// once in 60 seconds.
void CheckMemoryWarning(TClassAPI& session);
// Step 6, while no download runs and ReportFrequency is above 0: the bandwidth arrays take a
// new second, and every ReportFrequency ticks the report goes to the host and a new period
// starts.
void TickBandwidth(TClassAPI& session);

}  // namespace razadur
