/*
 * Checks how nqLogOff ends a session: the goodbye goes out only after a logon, and a log-off
 * called from a callback meanwhile gives way. It also checks that the queries about a user's
 * rights are refused without a session or a logon. No host takes part: the tests put their own
 * frame sender into the session and set its logon state by hand.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>

#include "base/callback_queue.h"
#include "support/session_fixture.h"
#include "session/session.h"
#include "hostsim/sim_server.h"
#include "link/link_services.h"
#include "razadur.h"

namespace razadur {
namespace {

// The value -1 means that the callback has not run yet; SetUp restores it for each test.
std::atomic<int> innerResult{-1};
std::atomic<int> goodbyes{0};

void NQ_CALL LogOffProcedure() { innerResult = nqLogOff(); }

// While the log-off sends its goodbye, a callback calls nqLogOff on the callback thread, which
// the ending session is about to wait for.
bool GoodbyeWhileACallbackLogsOff(TLinkSession&, TPriceSource, FrameKind, std::string_view frame) {
  if (frame.find("Msg=3363") == std::string_view::npos) return false;
  goodbyes += 1;
  AddCallback(nqLogonStatus);
  // Holds the outer log-off inside its goodbye until the inner call has answered. If the inner
  // call blocked, the wait would end after five seconds and innerResult would still be -1.
  testing::WaitFor([] { return innerResult.load() != -1; }, std::chrono::seconds(5));
  return true;
}

class LogOffTest : public FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    innerResult = -1;
    goodbyes = 0;
  }
  void TearDown() override {
    FrameTest::TearDown();
  }
};

void NQ_CALL Ignore() {}

// A session whose host connection exists (not connected: its address refuses), with the
// frame sender of the test in place of the connection's.
void ReadySession(FrameSender sender) {
  ASSERT_EQ(nqInitialise('T', NQ_INTERFACE_VERSION, "TEST", "1.0", "", 1), NQ_SUCCESS);
  ASSERT_EQ(nqRegisterLinkStateCallback(nqHostLinkStateChange, &Ignore), NQ_SUCCESS);
  ASSERT_EQ(nqRegisterCallback(nqForcedLogout, &Ignore), NQ_SUCCESS);
  ASSERT_EQ(nqRegisterCallback(nqLogonStatus, &LogOffProcedure), NQ_SUCCESS);
  const std::string port = std::to_string(hostsim::SimServer::RefusedPort());
  ASSERT_EQ(nqSetHostAddress("127.0.0.1", port.c_str()), NQ_SUCCESS);
  ASSERT_EQ(nqSetPriceAddress("127.0.0.1", port.c_str()), NQ_SUCCESS);
  ASSERT_EQ(nqReady(), NQ_SUCCESS);
  // Set after nqReady, so that the test's sender is the one in use from here on.
  Session()->Services.SendFrame = sender;
}

TEST_F(LogOffTest, CallbackLoggingOffDuringALogOffGivesWay) {
  ReadySession(&GoodbyeWhileACallbackLogsOff);
  Session()->LoggedOn = true;
  EXPECT_EQ(nqLogOff(), NQ_SUCCESS);
  EXPECT_EQ(goodbyes, 1);
  // The session still exists at this moment, but as it is ending the inner call is answered as if
  // there were none.
  EXPECT_EQ(innerResult, NQ_NOT_INITIALISED);
  EXPECT_EQ(Session(), nullptr);
}

TEST_F(LogOffTest, LogOffWithoutLogonSendsNothing) {
  EXPECT_EQ(nqLogOff(), NQ_NOT_INITIALISED);
  ReadySession(&GoodbyeWhileACallbackLogsOff);
  EXPECT_EQ(nqLogOff(), NQ_SUCCESS);
  EXPECT_EQ(goodbyes, 0);
  EXPECT_EQ(Session(), nullptr);
}

TEST_F(LogOffTest, RightsNeedALogon) {
  // Values other than zero, so that a refused call which wrote to them would be noticed below.
  std::int32_t mask = 5;
  std::int32_t roles = 6;
  EXPECT_EQ(nqDOMEnabled(), NQ_NOT_INITIALISED);
  ASSERT_EQ(nqInitialise('T', NQ_INTERFACE_VERSION, "TEST", "1.0", "", 1), NQ_SUCCESS);
  EXPECT_EQ(nqDOMEnabled(), NQ_NOT_LOGGED_ON);
  EXPECT_EQ(nqPostTradeAmendEnabled(), NQ_NOT_LOGGED_ON);
  EXPECT_EQ(nqEnabledFunctionality(&mask, &roles), NQ_NOT_LOGGED_ON);
  EXPECT_EQ(mask, 5);
  EXPECT_EQ(roles, 6);
  TLogonStatusRec status;
  // Fills the record with '~', so an empty text or an 'N' found below must have been written by
  // the call.
  std::memset(&status, 0x7E, sizeof status);
  ASSERT_EQ(nqGetLogonStatus(&status), NQ_SUCCESS);
  EXPECT_EQ(status.Status, 0);
  EXPECT_STREQ(status.StatusText, "Logon not yet sent");
  EXPECT_STREQ(status.TraderAccount, "");
  EXPECT_STREQ(status.UserName, "");
  EXPECT_EQ(status.TraderAccountFlag, 'N');
  EXPECT_EQ(status.PostTradeAmendEnabled, 'N');
  EXPECT_EQ(status.VLOK, 'N');
  Session()->LoggedOn = true;
  // Once logged on, the answer changes from a missing logon to a right that was not granted.
  EXPECT_EQ(nqDOMEnabled(), NQ_NOT_ENABLED);
  Session()->EnableClientRole3 = true;
  Session()->GrantedFlags[20] = true;  // bit 24
  ASSERT_EQ(nqEnabledFunctionality(&mask, &roles), NQ_SUCCESS);
  // Flag 20 appears as bit 24, which is 0x1000000, and client role 3 as bit 2, which is 0x4.
  EXPECT_EQ(mask, 0x1000000);
  EXPECT_EQ(roles, 0x4);
  EXPECT_EQ(nqLogOn(nullptr), NQ_UNEXPECTED_ERROR);
}

}  // namespace
}  // namespace razadur
