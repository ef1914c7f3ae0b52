// The bandwidth report end to end: the bytes the simulated host and price feed send are
// counted per second, and the report that reaches the host gives their peaks and averages;
// the heartbeat sends one every ReportFrequency seconds.
#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <string>
#include <vector>

#include "hostsim/bandwidth_reports.h"
#include "hostsim/frame_codec.h"
#include "hostsim/tag_value_writer.h"
#include "link/bandwidth_monitor.h"
#include "support/simulated_session.h"

namespace razadur::testing {
namespace {

constexpr double kSecond = 1.0 / 86400.0;

class BandwidthSessionTest : public SimulatedSessionTest {
 protected:
  void SetUp() override {
    // Only the traffic a test sends reaches the client once it is logged on: no handshake is
    // due for 900 seconds, and the feed leaves its handshake unanswered.
    priceServer.OnMessage("0066", [](hostsim::SimServer&, const hostsim::ReceivedFrame&) {});
    SimulatedSessionTest::SetUp();
    // The grant that follows the download is the last of the host's own traffic.
    ASSERT_TRUE(WaitFor(
        [] {
          std::lock_guard lock(Session()->OrderIDLock);
          return Session()->PreAllocatedOrderIDs.Count() >= 20;
        },
        kLimit));
  }
  void BeforeReady() override { ASSERT_EQ(nqSetHandShakePeriod(900), NQ_SUCCESS); }

  static std::vector<std::int32_t> Counters(TPriceSource source) {
    TClassAPI& session = *Session();
    std::lock_guard lock(session.BandwidthLock);
    return source == TPriceSource::psHost ? session.BandwidthFirst : session.BandwidthSecond;
  }
  static bool WaitForLastSecond(TPriceSource source, std::int32_t bytes) {
    return WaitFor([&] { return Counters(source).back() == bytes; }, kLimit);
  }

  hostsim::BandwidthReports reports{hostServer};
};

std::string StrategyReply(const std::string& created) {
  return hostsim::TagValueWriter("3628").Add("Usr", "trader1").Add("Ex", "EXA").Add("CDG", created).Text();
}

int FrameBytes(const std::string& payload) { return static_cast<int>(hostsim::EncodeFrame(payload).size()); }

TEST_F(BandwidthSessionTest, ReportGivesThePeakAndAverageOfTheBytesReceived) {
  TClassAPI& session = *Session();
  // The heartbeat leaves the periods to the test.
  session.ReportFrequency = 0;
  MonitorBandwidth(session);
  ASSERT_TRUE(reports.WaitForReports(1, kLimit));

  // Second 1: one host message; second 2: two host messages and one from the feed.
  const std::string first = StrategyReply("A");
  const std::string second = StrategyReply("LONGER-NAME-B");
  const std::string third = StrategyReply("C");
  std::string fromFeed(146, ' ');
  fromFeed.replace(0, 4, "0067");
  ASSERT_TRUE(hostServer.SendFrame(first));
  ASSERT_TRUE(WaitForLastSecond(TPriceSource::psHost, FrameBytes(first)));
  IncreaseBandwidthArrays(session);
  ASSERT_TRUE(hostServer.SendFrame(second));
  ASSERT_TRUE(hostServer.SendFrame(third));
  ASSERT_TRUE(priceServer.SendFrame(fromFeed));
  ASSERT_TRUE(WaitForLastSecond(TPriceSource::psHost, FrameBytes(second) + FrameBytes(third)));
  ASSERT_TRUE(WaitForLastSecond(TPriceSource::psPriceFeed, FrameBytes(fromFeed)));
  EXPECT_EQ(Counters(TPriceSource::psHost).size(), 2u);

  // A period of three seconds, as the heartbeat would have made it.
  {
    std::lock_guard lock(session.BandwidthLock);
    session.BandwidthStart = platform::Now() - 3.5 * kSecond;
  }
  MonitorBandwidth(session);
  ASSERT_TRUE(reports.WaitForReports(2, kLimit));
  const hostsim::BandwidthReport report = reports.Reports()[1];
  const int hostBytes = FrameBytes(first) + FrameBytes(second) + FrameBytes(third);
  EXPECT_EQ(report.user, kUser);
  EXPECT_EQ(report.stamp.size(), 14u);
  EXPECT_EQ(report.peakHost, std::to_string(FrameBytes(second) + FrameBytes(third)));
  EXPECT_EQ(report.peakPrice, std::to_string(FrameBytes(fromFeed)));
  EXPECT_EQ(report.averageHost, std::to_string(std::lround(hostBytes / 3.0)));
  EXPECT_EQ(report.averagePrice, std::to_string(std::lround(FrameBytes(fromFeed) / 3.0)));
  // A new period starts empty.
  EXPECT_EQ(Counters(TPriceSource::psHost), (std::vector<std::int32_t>{0}));
  EXPECT_EQ(Counters(TPriceSource::psPriceFeed), (std::vector<std::int32_t>{0}));
}

TEST_F(BandwidthSessionTest, HeartbeatSendsAReportEveryReportFrequencySeconds) {
  Session()->ReportFrequency = 1;
  ASSERT_TRUE(reports.WaitForReports(2, kLimit));
  for (const hostsim::BandwidthReport& report : reports.Reports()) {
    EXPECT_EQ(report.user, kUser);
    EXPECT_FALSE(report.peakHost.empty());
    EXPECT_FALSE(report.averagePrice.empty());
  }
}

}  // namespace
}  // namespace razadur::testing
