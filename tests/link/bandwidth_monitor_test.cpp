// The bandwidth report: its small routines, the 3364 built from two counter arrays, and the
// counting, the new seconds and the new periods of the session's arrays.
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "base/date_text.h"
#include "link/bandwidth_monitor.h"
#include "session/heartbeat.h"
#include "session/session.h"

namespace razadur {
namespace {

using namespace std::string_literals;

// A DateTime counts in days, so one second is 1/86400 of a unit and adding 1 moves a whole day on.
constexpr double kSecond = 1.0 / 86400.0;

TEST(BandwidthFigures, SmallRoutines) {
  EXPECT_EQ(HMSToSeconds(0, 0, 0), 0);
  EXPECT_EQ(HMSToSeconds(23, 59, 59), 86399);
  // The hour is not limited to 23. The largest 16-bit value gives 235,926,000 seconds, which still
  // fits in 32 bits.
  EXPECT_EQ(HMSToSeconds(65535, 0, 0), 65535 * 3600);

  const std::vector<std::int32_t> none;
  const std::vector<std::int32_t> negative{-5, -1};
  const std::vector<std::int32_t> mixed{3, -7, 12, 0};
  const std::vector<std::int32_t> large{INT32_MAX, INT32_MAX, INT32_MAX};
  EXPECT_EQ(MaxOfInts(none), 0);
  // The peak never falls below zero: a list of negative figures gives 0, the same as an empty one,
  // and not -1.
  EXPECT_EQ(MaxOfInts(negative), 0);
  EXPECT_EQ(MaxOfInts(mixed), 12);
  EXPECT_EQ(SumOfInts(none), 0);
  EXPECT_EQ(SumOfInts(mixed), 8);
  // Once summed in 32 bits and wrapped to a negative figure.
  EXPECT_EQ(SumOfInts(large), 3LL * INT32_MAX);
}

TEST(BandwidthFigures, AveragesRoundHalvesToEvenOverWholeSeconds) {
  struct Case {
    std::int64_t sum;
    std::int64_t seconds;
    std::int64_t average;
  };
  // Exact halves go to the even neighbour: 10/4 = 2.5 gives 2, while 14/4 = 3.5 gives 4. Other
  // fractions go to the nearest whole number, so 11/4 = 2.75 gives 3. Negative halves follow the
  // same rule, -2.5 to -2 and -3.5 to -4. Zero seconds gives 0 in place of a division by zero.
  const Case cases[] = {{10, 4, 2}, {14, 4, 4}, {6, 4, 2}, {7, 2, 4}, {5, 2, 2}, {11, 4, 3}, {9, 0, 0}, {0, 7, 0}, {-5, 2, -2}, {-7, 2, -4}};
  for (const Case& c : cases) EXPECT_EQ(AveragePerSecond(c.sum, c.seconds), c.average) << c.sum << "/" << c.seconds;

  const DateTime start = *EncodeDate(2027, 3, 15) + 10 * 3600 * kSecond;
  // Part seconds are cut off and not rounded, so 0.9 gives 0 and 299.6 gives 299. An end before
  // the start, as after a clock set back, counts as 0 and not as -5.
  EXPECT_EQ(ElapsedSeconds(start, start + 0.9 * kSecond), 0);
  EXPECT_EQ(ElapsedSeconds(start, start + 299.6 * kSecond), 299);
  EXPECT_EQ(ElapsedSeconds(start, start - 5 * kSecond), 0);
  // A period of a day and more once counted only its part below one day.
  EXPECT_EQ(ElapsedSeconds(start, start + 1 + 60 * kSecond), 86460);
}

TEST(BandwidthReport, FieldsInOrder) {
  const DateTime start = *EncodeDate(2027, 3, 15) + (9 * 3600 + 30 * 60) * kSecond;
  const std::vector<std::int32_t> host{0, 120, 400, 7};
  const std::vector<std::int32_t> price{1000, 0, 3000, 0, 2};
  TMSQTVBandWidthMonitor message;
  // The lists differ in length on purpose. Both averages divide by the 4 seconds between start and
  // end, not by the number of entries: 4002 / 5 would give 800.
  message.SetFields("trader1", host, price, start, start + 4 * kSecond);
  // TS carries the end of the period, 09:30:00 plus 4 seconds. 527 / 4 = 131.75 rounds to 132 and
  // 4002 / 4 = 1000.5 goes to the even 1000. Each field is its own literal because a hex escape
  // takes in all hex digits after it: "\x01AvT" in one piece would swallow the A.
  EXPECT_EQ(message.MessageText(),
            "Msg=3364\x01"
            "Usr=trader1\x01"
            "TS=20270315093004\x01"
            "PkT=400\x01"
            "PkM=3000\x01"
            // 527 / 4 and 4002 / 4
            "AvT=132\x01"
            "AvM=1000\x01"s);
}

TEST(BandwidthReport, WithinOneSecondAveragesAreZeroAndEmptyArraysHaveNoPeak) {
  const DateTime start = *EncodeDate(2027, 3, 15);
  const std::vector<std::int32_t> host{500};
  const std::vector<std::int32_t> empty;
  TMSQTVBandWidthMonitor message;
  // Half a second counts as 0 whole seconds, so the average is 0 although 500 bytes came in. The
  // peak does not depend on the time and stays 500.
  message.SetFields("", host, empty, start, start + 0.5 * kSecond);
  const std::string text = message.MessageText();
  EXPECT_NE(text.find("PkT=500\x01"), std::string::npos);
  EXPECT_NE(text.find("PkM=0\x01"), std::string::npos);
  EXPECT_NE(text.find("AvT=0\x01"), std::string::npos);
  EXPECT_NE(text.find("AvM=0\x01"), std::string::npos);
}

// First and Second copy an array under BandwidthLock, so a test compares a snapshot and does not
// hold the lock while it calls the session's routines.
class BandwidthArraysTest : public ::testing::Test {
 protected:
  std::vector<std::int32_t> First() {
    std::lock_guard lock(session.BandwidthLock);
    return session.BandwidthFirst;
  }
  std::vector<std::int32_t> Second() {
    std::lock_guard lock(session.BandwidthLock);
    return session.BandwidthSecond;
  }
  TClassAPI session;
};

TEST_F(BandwidthArraysTest, BytesGoToTheLastSecondOfTheirSideOutsideDownloads) {
  CountReceivedBytes(session, TPriceSource::psHost, 100);
  CountReceivedBytes(session, TPriceSource::psPriceFeed, 30);
  // Closes the current second on both sides by appending a zero to each array, which is why the
  // price side ends in 0 although no more bytes came for it.
  IncreaseBandwidthArrays(session);
  CountReceivedBytes(session, TPriceSource::psHost, 5);
  CountReceivedBytes(session, TPriceSource::psHost, 6);
  CountReceivedBytes(session, TPriceSource::psHost, -4);
  session.Downloading = true;
  CountReceivedBytes(session, TPriceSource::psHost, 1000);
  session.Downloading = false;
  // The last host entry is 5 + 6 = 11. The -4 is ignored and not subtracted, and the 1000 bytes
  // that came during the download are left out.
  EXPECT_EQ(First(), (std::vector<std::int32_t>{100, 11}));
  EXPECT_EQ(Second(), (std::vector<std::int32_t>{30, 0}));
  // A second's count stops at the largest figure instead of wrapping.
  CountReceivedBytes(session, TPriceSource::psPriceFeed, INT32_MAX);
  CountReceivedBytes(session, TPriceSource::psPriceFeed, INT32_MAX);
  // The last entry stood at 0, so the first INT32_MAX fills it and the second has no room left.
  EXPECT_EQ(Second().back(), INT32_MAX);
}

TEST_F(BandwidthArraysTest, HeartbeatsAddSecondsAndEveryReportFrequencyStartANewPeriod) {
  session.ReportFrequency = 3;
  const DateTime before = platform::Now();
  {
    std::lock_guard lock(session.BandwidthLock);
    // The start is put a minute back so that the last check can tell a renewed start from one left
    // alone.
    session.BandwidthStart = before - 60 * kSecond;
  }
  TickBandwidth(session);
  TickBandwidth(session);
  // The array begins with one entry, so two ticks make three. The tick during the download adds no
  // entry, and the one after it is the third that counts: with a ReportFrequency of 3 it ends the
  // period, sets the ticks to 0 and leaves one zero per side. The 9 bytes went with the old
  // period.
  EXPECT_EQ(First().size(), 3u);
  EXPECT_EQ(session.BandwidthTicks, 2);
  // No download's seconds are part of a period.
  session.Downloading = true;
  TickBandwidth(session);
  EXPECT_EQ(First().size(), 3u);
  session.Downloading = false;
  CountReceivedBytes(session, TPriceSource::psHost, 9);
  TickBandwidth(session);
  EXPECT_EQ(session.BandwidthTicks, 0);
  EXPECT_EQ(First(), (std::vector<std::int32_t>{0}));
  EXPECT_EQ(Second(), (std::vector<std::int32_t>{0}));
  std::lock_guard lock(session.BandwidthLock);
  EXPECT_GE(session.BandwidthStart, before);
}

TEST_F(BandwidthArraysTest, NoReportFrequencyNoSeconds) {
  // A frequency of 0 turns the counting off: the tick neither appends a second nor raises
  // BandwidthTicks.
  session.ReportFrequency = 0;
  TickBandwidth(session);
  EXPECT_EQ(First().size(), 1u);
  EXPECT_EQ(session.BandwidthTicks, 0);
}

}  // namespace
}  // namespace razadur
