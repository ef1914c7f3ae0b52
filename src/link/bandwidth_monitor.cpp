/*
 * Gathers received byte counts per second and turns them into a periodic report.
 * CountReceivedBytes adds to a side's last counter, IncreaseBandwidthArrays opens the next second,
 * and MonitorBandwidth takes both arrays and the period start away in one locked step, then
 * computes and sends from what it took. BandwidthLock guards the arrays and the start time.
 */
#include "link/bandwidth_monitor.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>
#include <numeric>
#include <string>
#include <vector>

#include "base/date_text.h"
#include "base/trace.h"
#include "link/connection.h"
#include "link/link_session.h"

namespace razadur {
namespace {

constexpr double kMillisecondsPerDay = 86'400'000.0;

}  // namespace

// 1:02:03 gives 3600 + 120 + 3 = 3723; three inputs of 65535 stay near 240 million, well inside 32
// bits.
std::int32_t HMSToSeconds(std::uint16_t hours, std::uint16_t minutes, std::uint16_t seconds) {
  return static_cast<std::int32_t>(hours) * 3600 + static_cast<std::int32_t>(minutes) * 60 + seconds;
}

std::int32_t MaxOfInts(std::span<const std::int32_t> values) {
  std::int32_t largest = 0;
  for (const std::int32_t value : values) largest = std::max(largest, value);
  return largest;
}

std::int64_t SumOfInts(std::span<const std::int32_t> values) {
  return std::accumulate(values.begin(), values.end(), std::int64_t{0});
}

std::int64_t ElapsedSeconds(platform::DateTime start, platform::DateTime now) {
  // Times are fractional days, so one second may come out as 999.9999 ms; rounding first keeps the
  // division below from turning it into 0.
  const double milliseconds = std::round((now - start) * kMillisecondsPerDay);
  if (!(milliseconds > 0)) return 0;
  return static_cast<std::int64_t>(milliseconds) / 1000;
}

std::int64_t AveragePerSecond(std::int64_t sum, std::int64_t seconds) {
  if (seconds <= 0) return 0;
  std::int64_t quotient = sum / seconds;
  // 5 over 2 gives 2 rest 1: a half with an even quotient, so 2 stays. 7 over 2 gives 3 rest 1:
  // the quotient is odd, so it becomes 4.
  const std::int64_t twiceRest = 2 * (sum % seconds);
  // Toward the nearer integer; a half goes to the even one (both signs).
  if (twiceRest > seconds || (twiceRest == seconds && quotient % 2 != 0)) quotient += 1;
  // The remainder takes the sign of the sum, so -7 over 2 is -3 rest -1 and goes to -4.
  if (twiceRest < -seconds || (twiceRest == -seconds && quotient % 2 != 0)) quotient -= 1;
  return quotient;
}

void TMSQTVBandWidthMonitor::SetFields(std::string_view userName, std::span<const std::int32_t> first,
                                       std::span<const std::int32_t> second, platform::DateTime periodStart,
                                       platform::DateTime now) {
  const std::int64_t seconds = ElapsedSeconds(periodStart, now);
  AddMessageCode("3364");
  Fields.AddField("Usr", userName, false, -1, -1);
  Fields.AddField("TS", FormatDateTime("yyyymmddhhnnss", now), false, -1, -1);
  Fields.AddField("PkT", std::to_string(MaxOfInts(first)), false, -1, -1);
  Fields.AddField("PkM", std::to_string(MaxOfInts(second)), false, -1, -1);
  Fields.AddField("AvT", std::to_string(AveragePerSecond(SumOfInts(first), seconds)), false, -1, -1);
  Fields.AddField("AvM", std::to_string(AveragePerSecond(SumOfInts(second), seconds)), false, -1, -1);
}

bool TMSQTVBandWidthMonitor::FillBuffer(TFrameBuffer& buffer) {
  RingScope scope("TMSQTVBandWidthMonitor.FillBuffer");
  return TSendHostMessage::FillBuffer(buffer);
}

void CountReceivedBytes(TLinkSession& session, TPriceSource source, int bytes) {
  if (bytes <= 0 || session.Downloading) return;
  std::lock_guard lock(session.BandwidthLock);
  std::vector<std::int32_t>& counters =
      source == TPriceSource::psHost ? session.BandwidthFirst : session.BandwidthSecond;
  if (counters.empty()) counters.push_back(0);
  std::int32_t& last = counters.back();
  // The room left is compared before adding, because a signed sum past the maximum would be
  // undefined behaviour.
  last = bytes > std::numeric_limits<std::int32_t>::max() - last ? std::numeric_limits<std::int32_t>::max()
                                                                 : last + bytes;
}

void IncreaseBandwidthArrays(TLinkSession& session) {
  TraceRoutine(RingLevel::Start, "TClassAPI.IncreaseBandwidthArrays", "Started");
  {
    // Both arrays grow under one hold of the lock, so a report never finds the new second in only
    // one of them.
    std::lock_guard lock(session.BandwidthLock);
    session.BandwidthFirst.push_back(0);
    session.BandwidthSecond.push_back(0);
  }
  TraceRoutine(RingLevel::Exit, "TClassAPI.IncreaseBandwidthArrays", "Finished");
}

void MonitorBandwidth(TLinkSession& session) {
  RingScope scope("TClassAPI.MonitorBandwidth");
  std::vector<std::int32_t> first{0};
  std::vector<std::int32_t> second{0};
  std::string userName;
  {
    std::lock_guard lock(session.ModelLock);
    userName = session.UserName;
  }
  // One clock reading closes the old period and opens the next, so no time falls between two
  // reports.
  const platform::DateTime now = platform::Now();
  platform::DateTime start = now;
  {
    std::lock_guard lock(session.BandwidthLock);
    first.swap(session.BandwidthFirst);
    second.swap(session.BandwidthSecond);
    std::swap(start, session.BandwidthStart);
  }
  const std::shared_ptr<TConnection> host = ConnectionOf(session, TPriceSource::psHost);
  // Without a host link the counts just taken are dropped: the new period has already begun.
  if (!host) return;
  TMSQTVBandWidthMonitor message;
  message.SetFields(userName, first, second, start, now);
  host->Send(message);
}

}  // namespace razadur
