/*
 * Feeds logon status and forced logout messages to a session and checks what they leave behind:
 * status, texts, granted rights, the saved logon record, queued callbacks and stopped links.
 * Messages arrive either as tagged fields through Receive or as fixed-width text through
 * ReceiveFixed, and both forms end in the same session fields. The stop service is replaced by a
 * counter, so no real link is needed. The callback queue and the counter live outside the fixture,
 * which clears them before each test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/callback_queue.h"
#include "session/session.h"
#include "hostsim/tag_value_writer.h"
#include "link/logon_rights.h"
#include "link/logon_status.h"
#include "link/link_services.h"
#include "link/tag_value_fields.h"
#include "model/user_logon_queue.h"

namespace razadur {
namespace {

// Taking a record removes it, so a call returns what was queued since the previous call. The table
// test for refusals relies on this to start each case with an empty queue.
std::vector<std::int32_t> QueuedKinds() {
  std::vector<std::int32_t> kinds;
  while (auto record = TakeCallback()) kinds.push_back(record->kind);
  return kinds;
}

int stopsOf[2] = {0, 0};
// The source's enum value is the index into stopsOf, which has two slots, so a source numbered
// above 1 would need a larger array.
void CountStop(TLinkSession&, TPriceSource source) { stopsOf[static_cast<int>(source)] += 1; }

class LogonStatusTest : public ::testing::Test {
 protected:
  LogonStatusTest() {
    ClearCallbacks();
    stopsOf[0] = stopsOf[1] = 0;
    session.Services.StopSocketThread = &CountStop;
  }
  ~LogonStatusTest() override {
    ClearCallbacks();
  }

  void Receive(const hostsim::TagValueWriter& message) {
    TFieldsList fields;
    fields.SetFields(message.Text());
    TMLoginStatus(session).ReceiveFields(fields);
  }
  void ReceiveFixed(const std::string& text) {
    TMLoginStatus(session).Receive(text.data(), static_cast<int>(text.size()));
  }
  // Mask bits of the granted rights, in the layout of nqEnabledFunctionality.
  std::uint32_t GrantedMask() {
    std::uint32_t mask = 0;
    for (int bit = 0; bit < 32; ++bit) {
      // A bit without a flag of its own yields null and stays 0 in the mask; rights such as
      // DOMEnabled are compared separately.
      const std::atomic<bool>* flag = GrantedFlagForBit(session, bit);
      if (flag != nullptr && *flag) mask |= 1u << bit;
    }
    return mask;
  }

  TClassAPI session;
};

TEST_F(LogonStatusTest, AcceptedHostLogonStoresTheStatusAndTheSavedRecord) {
  // The name in the message replaces this one and is the name saved. The two sequences are not in
  // the message: they go from the session into the saved record as DBSequence and RefSequence.
  session.UserName = "asked";
  session.Seq = "77";
  session.SetRSq("55");
  Receive(hostsim::TagValueWriter("3625")
              .Add("Sts", "0")
              .Add("Txt", "Welcome")
              .Add("TA", "ACC1")
              .Add("Usr", "trader1")
              .Add("TrD", "20240105")
              .Add("DBID", "DB9")
              .Add("VLOK", "Y")
              .Add("Frq", "120"));
  EXPECT_EQ(session.LogonStatus, 1);  // 3625 is accepted whatever "Sts" says
  EXPECT_TRUE(session.LoggedOn);
  EXPECT_TRUE(session.LogonSucceeded);
  EXPECT_EQ(session.LogonStatusText, "Welcome");
  EXPECT_TRUE(session.TraderAccountFlag);
  EXPECT_TRUE(session.VLOK);
  EXPECT_EQ(session.LogonTraderAccount, "ACC1");
  EXPECT_EQ(session.UserName, "trader1");
  EXPECT_EQ(session.DBID, "DB9");
  EXPECT_EQ(session.TradeDate, 20240105);
  EXPECT_EQ(session.ReportFrequency, 120);
  ASSERT_NE(session.UserLogonQ, nullptr);
  const TUserLogon* saved = session.UserLogonQ->GetLogon();
  ASSERT_NE(saved, nullptr);
  EXPECT_EQ(saved->UserName, "trader1");
  EXPECT_EQ(saved->LastDate, 20240105);
  EXPECT_EQ(saved->DBSequence, "77");
  EXPECT_EQ(saved->RefSequence, "55");
  EXPECT_EQ(QueuedKinds(), std::vector<std::int32_t>{nqLogonStatus});
  EXPECT_EQ(stopsOf[0] + stopsOf[1], 0);
}

TEST_F(LogonStatusTest, RefusedHostLogonNeverMarksTheUserLoggedOn) {
  struct Case {
    const char* sts;
    int status;
    bool forcedOut;
  };
  // A status outside 0 to 255, or one that is not a number, reads as 0. So 257 must not wrap round
  // to 1, the value of an accepted logon. Statuses 0 and 2 force the user out; 3 and 255 are
  // reported without that.
  const std::vector<Case> cases = {
      {"3", 3, false},
      {"0", 0, true},
      {"2", 2, true},
      {"", 0, true},
      {"257", 0, true},
      {"-1", 0, true},
      {"x", 0, true},
      {"255", 255, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sts);
    session.LoggedOn = false;
    stopsOf[0] = stopsOf[1] = 0;
    session.LogonStamp = "stamp";
    hostsim::TagValueWriter message("3626");
    // An empty entry stands for a message with no Sts field at all.
    if (*c.sts != '\0') message.Add("Sts", c.sts);
    Receive(message);
    EXPECT_EQ(session.LogonStatus, c.status);
    EXPECT_FALSE(session.LoggedOn);
    EXPECT_FALSE(session.LogonSucceeded);
    EXPECT_TRUE(session.TraderAccountFlag);  // a refusal sets the text flag
    EXPECT_TRUE(session.LogonStamp.empty());
    // The forced logout is queued ahead of the status, and the comparison is by order.
    const std::vector<std::int32_t> expected =
        c.forcedOut ? std::vector<std::int32_t>{nqForcedLogout, nqLogonStatus}
                    : std::vector<std::int32_t>{nqLogonStatus};
    EXPECT_EQ(QueuedKinds(), expected);
    EXPECT_EQ(stopsOf[0], c.forcedOut ? 1 : 0);
    EXPECT_EQ(stopsOf[1], c.forcedOut ? 1 : 0);
  }
}

TEST_F(LogonStatusTest, RefusalAfterAnEarlierLogonStopsTheLinks) {
  session.LoggedOn = true;
  // Status 3 stops nothing for a user who was not logged on, as the table above shows; here the
  // earlier logon is what makes both links stop.
  Receive(hostsim::TagValueWriter("3626").Add("Sts", "3"));
  EXPECT_TRUE(session.LoggedOn);
  EXPECT_EQ(stopsOf[0], 1);
  EXPECT_EQ(stopsOf[1], 1);
}

TEST_F(LogonStatusTest, ForcedLogoutKeepsTheStatusAndStopsBothLinks) {
  session.LogonStatus = 1;
  session.LogonStamp = "stamp";
  TFieldsList fields;
  fields.SetFields(hostsim::TagValueWriter("3627").Add("Txt", "Logged on elsewhere").Text());
  TMForcedLogout(session).ReceiveFields(fields);
  EXPECT_EQ(session.LogonStatus, 1);
  EXPECT_EQ(session.LogonStatusText, "Logged on elsewhere");
  EXPECT_TRUE(session.LogonStamp.empty());
  EXPECT_FALSE(session.LoggedOn);  // a user who never logged on is not marked as logged on
  EXPECT_EQ(QueuedKinds(), std::vector<std::int32_t>{nqForcedLogout});
  EXPECT_EQ(stopsOf[0], 1);
  EXPECT_EQ(stopsOf[1], 1);
}

TEST_F(LogonStatusTest, FlgDecodesByTheRightsTable) {
  struct Case {
    const char* flg;
    std::uint32_t granted;  // mask bits 2 and 5 to 24
    bool dom, postTrade, throttle;
    int roles;
  };
  // The first six characters are read as three hexadecimal pairs and the next three as single
  // digits. In 00FC00 the second pair has six bits set, giving four mask rights plus DOM and
  // post-trade. In 00000000A the ninth digit is binary 1010, which turns on client roles 2 and 4.
  // Digits missing at the end count as 0: zz40zz1 has seven characters and leaves the roles off.
  const std::vector<Case> cases = {
      {"000000", 0, false, false, false, 0},
      {"0D0000000", (1u << 7) | (1u << 9), false, false, true, 0},
      // Pair 2 of 40 grants the DOM right and clears the other five of pair 2.
      {"004000", 0, true, false, false, 0},
      {"00FC00", (1u << 2) | (1u << 5) | (1u << 6) | (1u << 8), true, true, false, 0},
      {"0000FF", (1u << 19) | (1u << 10) | (1u << 11) | (1u << 12) | (1u << 13) | (1u << 23) | (1u << 24),
       false, false, false, 0},
      {"000000F00", (1u << 14) | (1u << 15) | (1u << 16) | (1u << 17), false, false, false, 0},
      {"0000000F0", (1u << 18) | (1u << 20) | (1u << 21) | (1u << 22), false, false, false, 0},
      {"00000000A", 0, false, false, false, 0xA},
      {"zz40zz1", 1u << 14, true, false, false, 0},  // not hexadecimal reads as 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flg);
    // Rights start out granted, so an expected false proves that decoding takes a right away and
    // does not merely leave it unset.
    for (auto& flag : session.GrantedFlags) flag = true;
    session.BramblewixEnabled = true;
    session.EnableClientRole1 = session.EnableClientRole2 = session.EnableClientRole3 =
        session.EnableClientRole4 = true;
    Receive(hostsim::TagValueWriter("3625").Add("Flg", c.flg));
    EXPECT_EQ(GrantedMask(), c.granted);
    EXPECT_EQ(session.DOMEnabled, c.dom);
    EXPECT_EQ(session.PostTradeAmendEnabled, c.postTrade);
    EXPECT_EQ(session.ThrottleEnabled, c.throttle);
    EXPECT_FALSE(session.BramblewixEnabled);
    const int roles = (session.EnableClientRole1 ? 1 : 0) | (session.EnableClientRole2 ? 2 : 0) |
                      (session.EnableClientRole3 ? 4 : 0) | (session.EnableClientRole4 ? 8 : 0);
    EXPECT_EQ(roles, c.roles);
  }
}

TEST_F(LogonStatusTest, ShortFlgChangesNoRightButTheLogonIsAccepted) {
  session.DOMEnabled = true;
  session.GrantedFlags[3] = true;
  // Five characters are one short of the three pairs, so the rights stay as they were.
  Receive(hostsim::TagValueWriter("3625").Add("Flg", "FFFFF"));
  EXPECT_TRUE(session.DOMEnabled);
  EXPECT_TRUE(session.GrantedFlags[3]);
  EXPECT_TRUE(session.LoggedOn);
}

// The fixed-width form: code, status, account, three rights bytes, text, stamp, interval.
std::string FixedStatus(char status, const std::string& rights, const std::string& frequency) {
  // The blanks fix the length at 119 and pad each field up to the next offset: code at 0, status
  // at 4, account at 5, rights at 25, text at 35, stamp at 95 and interval at 109. Replacements
  // must keep the length they replace, or later fields would shift.
  std::string text(119, ' ');
  text.replace(0, 4, "0069");
  text[4] = status;
  text.replace(5, 7, "ACC0069");
  text.replace(25, rights.size(), rights);
  text.replace(35, 9, "Price OK.");
  text.replace(95, 14, "20240105093000");
  text.replace(109, frequency.size(), frequency);
  return text;
}

TEST_F(LogonStatusTest, FixedStatusDecodesItsRightsBytes) {
  struct Case {
    std::string rights;
    std::uint32_t granted;
    bool textFlag, throttle, dom, postTrade, bramblewix;
  };
  const std::vector<Case> cases = {
      {"000000", 0, false, false, false, false, false},
      {"07FC01", (1u << 7) | (1u << 2) | (1u << 5) | (1u << 6) | (1u << 8), true, true, true, true,
       true},
      {"024000", 0, true, false, true, false, false},
      {"G1XY01", 0, false, false, false, false, true},  // a byte that is not hexadecimal is 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rights);
    // The flags outside this array are not reset, so the row order matters: 07FC01 turns on
    // throttle and post-trade, and 024000 after it must turn them off again.
    for (auto& flag : session.GrantedFlags) flag = false;
    ReceiveFixed(FixedStatus('1', c.rights, "45"));
    EXPECT_EQ(GrantedMask(), c.granted);
    EXPECT_EQ(session.TraderAccountFlag, c.textFlag);
    EXPECT_EQ(session.ThrottleEnabled, c.throttle);
    EXPECT_EQ(session.DOMEnabled, c.dom);
    EXPECT_EQ(session.PostTradeAmendEnabled, c.postTrade);
    EXPECT_EQ(session.BramblewixEnabled, c.bramblewix);
  }
  EXPECT_EQ(session.LogonStatus, 1);
  EXPECT_TRUE(session.LoggedOn);
  EXPECT_EQ(session.LogonTraderAccount, "ACC0069");
  EXPECT_EQ(session.LogonStatusText, "Price OK.");
  EXPECT_EQ(session.LogonStamp, "20240105093000");
  EXPECT_EQ(session.ReportFrequency, 45);
}

TEST_F(LogonStatusTest, ShortFixedStatusReadsBlanksPastItsEnd) {
  session.ReportFrequency = 7;
  session.LogonStatusText = "old";
  // Only the code and a status that is not a digit: a refused logon with defaults.
  const std::string shortMessage = "0069x";
  ReceiveFixed(shortMessage);
  EXPECT_EQ(session.LogonStatus, 0);
  EXPECT_EQ(session.LogonStatusText, "");
  // The interval lies past the end of the message and reads as blank, which gives 300 and not the
  // earlier 7.
  EXPECT_EQ(session.ReportFrequency, 300);
  EXPECT_FALSE(session.LoggedOn);
  EXPECT_EQ(QueuedKinds(), (std::vector<std::int32_t>{nqForcedLogout, nqLogonStatus}));
  TMLoginStatus(session).Receive(nullptr, 0);
  EXPECT_EQ(session.LogonStatus, 0);
}

}  // namespace
}  // namespace razadur
