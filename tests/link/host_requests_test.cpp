/*
 * Builds the outgoing host requests and compares their framed bytes with literals. Frame turns a
 * message into a length-prefixed buffer; the golden tests compare that buffer whole, and the last
 * test drops the two length bytes and parses the rest with TFieldsList.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/date_text.h"
#include "link/host_requests.h"
#include "link/tag_value_fields.h"
#include "platform/clock.h"

namespace razadur {
namespace {

std::string Frame(TSendHostMessage& message) {
  TFrameBuffer frame;
  EXPECT_TRUE(message.FillBuffer(frame));
  return frame;
}

// A clock standing at one local moment.
class FixedClock final : public platform::Clock {
 public:
  explicit FixedClock(platform::DateTime now) : now_(now) {}
  platform::DateTime NowLocal() override { return now_; }
  platform::DateTime NowUtc() override { return now_; }
  std::uint32_t TickMs() override { return 0; }
  bool SleepFor(std::chrono::milliseconds, platform::Event*) override { return false; }
  int UtcOffsetSecondsAt(platform::DateTime) override { return 0; }

 private:
  platform::DateTime now_;
};

TEST(HostRequests, GoldenFrames) {
  using namespace std::string_literals;
  TMSQTVLogOff logOff;
  // The two leading bytes give the length of what follows, high byte first: Msg=3363 is 8
  // characters and the closing \x01 makes 9. The s suffix keeps the leading zero byte, at which a
  // plain C string would end.
  EXPECT_EQ(Frame(logOff), "\x00\x09Msg=3363\x01"s);

  TMReportRequest report;
  report.SetFields();
  EXPECT_EQ(Frame(report), "\x00\x09Msg=3342\x01"s);

  TMOrderIDsRequest orderIDs;
  EXPECT_EQ(Frame(orderIDs), "\x00\x09Msg=3341\x01"s);

  TMSQTVUserMessageAckn ackn("42", "alice");
  EXPECT_EQ(Frame(ackn), "\x00\x1AMsg=3306\x01Seq=42\x01Usr=alice\x01"s);
}

TEST(HostRequests, HandshakeCarriesTheLocalMomentWithLeadingZeros) {
  const auto day = EncodeDate(2007, 1, 31);
  const auto time = EncodeTime(9, 5, 3, 0);
  ASSERT_TRUE(day && time);
  FixedClock clock(*day + *time);
  platform::SetClock(&clock);
  TMHostHandshake handshake;
  // The fixed clock is withdrawn before the frame is built, so the expected Snt has to come from
  // the constructor.
  platform::SetClock(nullptr);
  using namespace std::string_literals;
  EXPECT_EQ(Frame(handshake), "\x00\x1CMsg=3361\x01Snt=20070131090503\x01"s);
}

TEST(HostRequests, AcknowledgementWithoutUserNameLeavesTheFieldOut) {
  TMSQTVUserMessageAckn ackn("7", "  ");
  TFieldsList parsed;
  parsed.SetFields(Frame(ackn).substr(2));
  EXPECT_EQ(parsed.GetFieldValue("Seq", 0), "7");
  EXPECT_EQ(parsed.FieldCount("Usr"), 0);
}

}  // namespace
}  // namespace razadur
