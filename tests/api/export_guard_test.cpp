/*
 * Tests the layer beneath the exports: the guard that turns an exception into a return code, the
 * session and logon checks, the record copying and zeroing helpers, and time conversion. A guarded
 * failure travels from the thrown exception to the last error, the trace ring and the trace file,
 * and nqDumpLastError then writes it to a log in the test folder. The ring and trace file must be
 * started before the failure they are to record. The time tests replace the platform clock for
 * their duration, so their results don't depend on the machine's time zone.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "api/export_guard.h"
#include "base/record_helpers.h"
#include "base/time_conversion.h"
#include "support/session_fixture.h"
#include "razadur.h"

namespace razadur {
namespace {

using ExportGuardTest = FrameTest;

TEST_F(ExportGuardTest, AFailureBecomes99WithTheLastErrorRingEntryAndTraceLine) {
  SetTraceRingSize(500);
  StartTraceFile();
  // With no error recorded yet, the dump answers an error code and creates no log file.
  EXPECT_EQ(nqDumpLastError(), NQ_GENERIC_ERROR);
  EXPECT_FALSE(std::filesystem::exists(folder.file("NORQDLLerror.log")));

  // The return type is spelled out because a lambda that only throws would otherwise be deduced as
  // returning void.
  const int result = GuardedExport("nqInjected", []() -> int { throw std::out_of_range("boom"); });
  EXPECT_EQ(result, NQ_UNEXPECTED_ERROR);
  const auto error = LastError();
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->sender, "TClassAPI");
  EXPECT_EQ(error->message, "boom");
  EXPECT_EQ(error->className, "std::out_of_range");
  EXPECT_NE(error->address, 0u);
  EXPECT_NE(TraceRingDump().find("nqInjected Unexpected Error - call aborted"), std::string::npos);
  // The two texts differ: the ring entry has a space after the export name, while the trace line
  // has none and adds the exception's message.
  EXPECT_NE(TraceText().find(" nqInjectedUnexpected Error - call aborted. Error: boom\n"), std::string::npos);

  EXPECT_EQ(nqDumpLastError(), NQ_SUCCESS);
  const std::string log = testing::ReadWholeFile(folder.file("NORQDLLerror.log"));
  // Equal first and last positions mean that the sender line is not repeated in the log.
  EXPECT_EQ(log.find("Sender      : TClassAPI\n"), log.rfind("Sender      : TClassAPI\n"));
  EXPECT_NE(log.find("E.msg       : boom\n"), std::string::npos);
}

TEST_F(ExportGuardTest, ProceduresAndRecordFillersAreGuardedToo) {
  // An int carries no what() text, so the guard has to supply a message of its own.
  GuardedProcedure("nqProcedure", [] { throw 42; });
  ASSERT_TRUE(LastError().has_value());
  EXPECT_EQ(LastError()->message, "Unknown exception");
  unsigned char record[343];
  std::memset(record, 0xAB, sizeof record);
  EXPECT_EQ(GuardedExportZeroing("nqRecord", record, sizeof record,
                                 []() -> int { throw std::runtime_error("x"); }),
            NQ_UNEXPECTED_ERROR);
  for (unsigned char byte : record) ASSERT_EQ(byte, 0);
  std::memset(record, 0xAB, sizeof record);
  // A normal return passes through and leaves the record alone, even when the code isn't success.
  // Only an exception triggers the zeroing.
  EXPECT_EQ(GuardedExportZeroing("nqRecord", record, sizeof record, [] { return 10; }), 10);
  EXPECT_EQ(record[0], 0xAB);
}

TEST_F(ExportGuardTest, LastErrorStaysWholeUnderConcurrentWriters) {
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t) {
    writers.emplace_back([t] {
      // Each thread's message is 200 copies of one letter, from 'a' to 'd'. A torn read would show
      // as a wrong length or as mixed letters.
      const std::string message(200, static_cast<char>('a' + t));
      for (int i = 0; i < 200; ++i) GuardedExport("nqThread", [&]() -> int { throw std::runtime_error(message); });
    });
  }
  for (int i = 0; i < 400; ++i) {
    const auto error = LastError();
    // The reader can run before a writer has recorded its first failure, so an empty result is
    // accepted.
    if (!error) continue;
    ASSERT_EQ(error->message.size(), 200u);
    ASSERT_EQ(error->message.find_first_not_of(error->message[0]), std::string::npos);
  }
  for (auto& writer : writers) writer.join();
}

TEST_F(ExportGuardTest, StatusCheckNeedsSessionThenLogon) {
  EXPECT_EQ(CheckAPIStatus(), NQ_NOT_INITIALISED);
  ASSERT_EQ(nqInitialise('C', NQ_INTERFACE_VERSION, "A", "1", "", 1), NQ_SUCCESS);
  EXPECT_EQ(CheckAPIStatus(), NQ_NOT_LOGGED_ON);
  EXPECT_EQ(CheckSession(), NQ_SUCCESS);
  // The flag is set directly on the session, so the check can be tested without a real logon.
  Session()->LoggedOn = true;
  EXPECT_EQ(CheckAPIStatus(), NQ_SUCCESS);
}

TEST(RecordHelpers, LegsAreCopiedOnlyForIndexes0To15) {
  TOrderLegRec legs[kLegCount];
  // Each leg gets its own price, "0.25" up to "15.25", so a copy taken from the wrong index would
  // not compare equal.
  for (int i = 0; i < kLegCount; ++i) std::snprintf(legs[i].LegPrice, sizeof legs[i].LegPrice, "%d.25", i);
  for (int index : {-1, 0, 15, 16}) {
    TOrderLegRec out;
    // Filled with a non-zero pattern so that bytes the copy fails to overwrite show up, including
    // for indexes where an all-zero record is expected.
    std::memset(&out, 0x5A, sizeof out);
    CopyOrderLeg(index, legs, &out);
    if (index == 0 || index == 15) {
      EXPECT_EQ(std::memcmp(&out, &legs[index], sizeof out), 0) << index;
    } else {
      const TOrderLegRec zero{};
      EXPECT_EQ(std::memcmp(&out, &zero, sizeof out), 0) << index;
    }
  }
  TStrategyLegRec strategy[kLegCount] = {};
  strategy[3].Ratio = -2;
  std::strcpy(strategy[3].LegContract, "MAR07");
  TStrategyLegRec leg;
  std::memset(&leg, 1, sizeof leg);
  CopyStrategyLeg(3, strategy, &leg);
  std::int32_t ratio = leg.Ratio;
  EXPECT_EQ(ratio, -2);
  EXPECT_STREQ(leg.LegContract, "MAR07");
  // An index outside the array zeroes the output, so the -2 copied just before must be gone.
  CopyStrategyLeg(99, strategy, &leg);
  ratio = leg.Ratio;
  EXPECT_EQ(ratio, 0);
}

TEST_F(ExportGuardTest, ZeroingAMissingBufferIsTracedNotRaised) {
  StartTraceFile();
  SafeZeroMemory(nullptr, 10);
  EXPECT_NE(TraceText().find(" SafeZeroMemory Error : no buffer\n"), std::string::npos);
  char bytes[4] = {1, 2, 3, 4};
  SafeZeroMemory(bytes, sizeof bytes);
  EXPECT_EQ(bytes[0] + bytes[1] + bytes[2] + bytes[3], 0);
}

// Local time is UTC+1 from day 40000 on and UTC before it, whatever the day today.
class SeasonClock final : public platform::Clock {
 public:
  platform::DateTime NowLocal() override { return 40100.5; }
  platform::DateTime NowUtc() override { return 40100.5 - 1.0 / 24; }
  std::uint32_t TickMs() override { return 0; }
  bool SleepFor(std::chrono::milliseconds, platform::Event*) override { return false; }
  // The offset depends on the date passed in, not on the current time, which is what lets the
  // tests tell the two apart.
  int UtcOffsetSecondsAt(platform::DateTime utc) override { return utc >= 40000 ? 3600 : 0; }
};

class ConvertTimeTest : public FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    platform::SetClock(&clock_);
  }
  void TearDown() override {
    // The clock is taken out before the fixture is destroyed, because clock_ is a member and the
    // platform holds only a pointer to it.
    platform::SetClock(nullptr);
    FrameTest::TearDown();
  }
  SeasonClock clock_;
};

TEST_F(ConvertTimeTest, UsesTheOffsetOfTheDateConverted) {
  const double hour = 1.0 / 24;
  // False converts UTC to local time and true converts back. Day 39000 has offset 0 although the
  // clock's present day, 40100, has one hour, so using today's offset would fail here.
  EXPECT_DOUBLE_EQ(ConvertTime(false, 39000.5), 39000.5);
  EXPECT_DOUBLE_EQ(ConvertTime(true, 39000.5), 39000.5);
  EXPECT_DOUBLE_EQ(ConvertTime(false, 40050.5), 40050.5 + hour);
  EXPECT_DOUBLE_EQ(ConvertTime(true, 40050.5), 40050.5 - hour);
  EXPECT_DOUBLE_EQ(ConvertTime(true, ConvertTime(false, 40050.25)), 40050.25);
  EXPECT_FALSE(LastError().has_value());
}

TEST_F(ConvertTimeTest, AnInvalidDateTimeIsReturnedUnchangedAsAnError) {
  // NaN is unequal to itself, so it needs isnan instead of a comparison.
  EXPECT_TRUE(std::isnan(ConvertTime(true, std::nan(""))));
  EXPECT_DOUBLE_EQ(ConvertTime(false, 1e12), 1e12);
  ASSERT_TRUE(LastError().has_value());
}

}  // namespace
}  // namespace razadur
