// The bandwidth report to the trading host (3364) and the traffic it reports. The session
// keeps two arrays of per-second counters (link_session.h): the first counts the bytes
// received from the trading host, the second those received from the price feed, each into
// its last element; the heartbeat adds an element every second and the report, sent every
// ReportFrequency heartbeats, gives each array's peak and average and starts a new period.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "base/price_source.h"
#include "link/host_message.h"
#include "platform/clock.h"

namespace razadur {

class TLinkSession;

// hours x 3600 + minutes x 60 + seconds.
std::int32_t HMSToSeconds(std::uint16_t hours, std::uint16_t minutes, std::uint16_t seconds);
// The largest element; 0 for an empty array or when every element is below 0.
std::int32_t MaxOfInts(std::span<const std::int32_t> values);
// In 64 bits, so that a long period of heavy traffic cannot overflow.
std::int64_t SumOfInts(std::span<const std::int32_t> values);
// Whole seconds from `start` to `now` (milliseconds dropped); 0 when `now` is not later.
std::int64_t ElapsedSeconds(platform::DateTime start, platform::DateTime now);
// sum / seconds rounded to the nearest integer, halves to even; 0 when no whole second has
// elapsed.
std::int64_t AveragePerSecond(std::int64_t sum, std::int64_t seconds);

// 3364: "Usr", "TS" the local time of the report, "PkT" and "PkM" the peaks of the two arrays,
// "AvT" and "AvM" their averages over the seconds since `periodStart`.
class TMSQTVBandWidthMonitor : public TSendHostMessage {
 public:
  void SetFields(std::string_view userName, std::span<const std::int32_t> first, std::span<const std::int32_t> second,
                 platform::DateTime periodStart, platform::DateTime now);
  [[nodiscard]] bool FillBuffer(TFrameBuffer& buffer) override;
};

// Adds `bytes` received on a side to the last element of its array (saturating); nothing while
// a download is under way, whose traffic is not part of a period.
void CountReceivedBytes(TLinkSession& session, TPriceSource source, int bytes);
// Appends one zero element to each array.
void IncreaseBandwidthArrays(TLinkSession& session);
// Sends the report of the period to the host (when there is a host link) and starts a new one:
// both arrays back to one zero element, the period starting now. The report is sent outside
// the bandwidth lock.
void MonitorBandwidth(TLinkSession& session);

}  // namespace razadur
