// Logon sessions through the exports against the simulated host and price feed.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/simulated_session.h"
#include "support/callback_fixture.h"
#include "base/callback_queue.h"
#include "support/session_fixture.h"
#include "session/session.h"
#include "hostsim/logon_host.h"
#include "hostsim/reference_download.h"
#include "hostsim/sim_server.h"
#include "hostsim/tag_value_writer.h"
#include "link/session_receivers.h"
#include "link/link_services.h"
#include "platform/corvalinx_library.h"
#include "platform/random.h"
#include "razadur.h"

namespace razadur {
namespace {

using hostsim::LogonHost;

constexpr const char* kUser = "trader1";
constexpr const char* kPassword = "Clear9Secret";
constexpr const char* kKey = "SIMKEY-7f3a9";
constexpr const char* kDefaultKey = "DEFKEY-c41e2";

TLogonRec MakeRecord(const char* password, const char* newPassword = "") {
  TLogonRec record = testing::LogonRecord(kUser, password);
  std::strcpy(record.NewPassword, newPassword);
  return record;
}

std::atomic<int> logOffFromCallback{-1};
void NQ_CALL LogOffProcedure() { logOffFromCallback = nqLogOff(); }

// Sessions on the library's own connections to the simulated host and price feed.
class LogonSessionTest : public FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    logonHost.AddUser(kUser, kPassword);
    logonHost.SetKeyReply(LogonHost::KeyReply::WithKey, kKey);
    logonHost.SetDefaultKey(kDefaultKey);
    logonHost.SetAcceptFields({{"TA", "ACC1"}, {"Txt", "Welcome"}, {"Flg", "05C000000"}});
    StartSession();
  }

  void TearDown() override {
    nqLogOff();
    Reset();
    ExpectNoSecretInAnyFile();
    FrameTest::TearDown();
  }

  // A new session with its procedures and both addresses, not yet ready.
  void StartSession() {
    nqLogOff();
    seen.clear();
    ASSERT_NO_FATAL_FAILURE(testing::StartSimulatedSession(hostServer, priceServer));
    // Every debug output on, so that every trace path that could leak a secret runs.
    nqEnable(0xFF);
    ASSERT_EQ(nqSetPriceHandShake(1, 2), NQ_SUCCESS);
    session = Session();
    session->DefaultEncryptionKey = kDefaultKey;
  }

  // Every trace file and log the test wrote: neither the clear password nor a key.
  void ExpectNoSecretInAnyFile() {
    int files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.path())) {
      if (!entry.is_regular_file()) continue;
      files += 1;
      const std::string text = testing::ReadWholeFile(entry.path().string());
      for (const char* secret : {kPassword, kKey, kDefaultKey, "NewPass77"}) {
        EXPECT_EQ(text.find(secret), std::string::npos) << secret << " in " << entry.path();
      }
    }
    EXPECT_GT(files, 0);
  }

  // The links come up on the session timer's ticks, a second or more apart: generous limits.
  static constexpr std::chrono::seconds kLinkLimit{30};

  bool ConnectWithKey() {
    return nqReady() == NQ_SUCCESS &&
           testing::WaitFor([this] { return session->GetEncryption() != "NONE"; }, kLinkLimit);
  }
  bool WaitLoggedOn() {
    return testing::WaitFor([this] { return session->LoggedOn.load(); }, kLinkLimit);
  }
  bool WaitLogons(std::size_t count) {
    return testing::WaitFor([&] { return logonHost.Logons().size() >= count; }, kLinkLimit);
  }
  bool WaitForFrame(const std::string& code, hostsim::SimServer& server) {
    return testing::WaitFor([&] {
      for (const auto& frame : server.Frames()) {
        if (frame.code == code) return true;
      }
      return false;
    },
                            kLinkLimit);
  }

  // Takes what the procedures received into `seen`.
  void Collect() {
    for (auto& entry : testing::Deliveries::Instance().Take()) seen.push_back(std::move(entry));
  }
  // The logon-status and forced-logout callbacks seen, in order.
  std::vector<std::int32_t> LogonKinds() {
    Collect();
    std::vector<std::int32_t> kinds;
    for (const auto& entry : seen) {
      if (entry.kind == nqLogonStatus || entry.kind == nqForcedLogout) kinds.push_back(entry.kind);
    }
    return kinds;
  }
  // Waits for the logon status callback; the logon kinds seen until then.
  std::vector<std::int32_t> WaitStatusCallback() {
    std::vector<std::int32_t> kinds;
    testing::WaitFor([&] {
      kinds = LogonKinds();
      return std::find(kinds.begin(), kinds.end(), nqLogonStatus) != kinds.end();
    },
                     kLinkLimit);
    return kinds;
  }
  // The heartbeat closed the host connection after its socket thread was stopped: the host
  // link went from 3 to 4.
  bool WaitHostLinkClosed() {
    return testing::WaitFor([this] {
      Collect();
      for (const auto& entry : seen) {
        if (entry.kind == nqHostLinkStateChange && entry.payload.size() >= 2 &&
            entry.payload[0] == std::byte{3} && entry.payload[1] == std::byte{4}) {
          return true;
        }
      }
      return false;
    },
                            kLinkLimit);
  }

  hostsim::SimServer hostServer{"host"};
  hostsim::SimServer priceServer{"price"};
  LogonHost logonHost{hostServer, &priceServer};
  std::vector<testing::DeliveredCallback> seen;
  TClassAPI* session = nullptr;
};

// The fault: the re-logon after a host restart sent the password encrypted under the old
// key, the host refused it, and the session died silently.
TEST_F(LogonSessionTest, HostRestartedWithANewKeyTenTimesLogsOnAgainEachTimeAndDownloads) {
  hostsim::ReferenceDownloadConfig config;
  config.exchanges = 1;
  config.commoditiesPerExchange = 1;
  config.futuresPerCommodity = 2;
  logonHost.SetDownload(hostsim::BuildReferenceDownload(config));
  // The shortest reconnect wait, so that ten restarts take less time.
  platform::SetRandomSource([](int low, int) { return low; });
  struct RestoreRandom {
    ~RestoreRandom() { platform::SetRandomSource({}); }
  } restoreRandom;
  ASSERT_EQ(nqRegisterCallback(nqDataDLComplete, testing::Notifier<nqDataDLComplete>()), NQ_SUCCESS);
  const auto completions = [this] {
    Collect();
    return std::count_if(seen.begin(), seen.end(), [](const auto& e) { return e.kind == nqDataDLComplete; });
  };
  ASSERT_TRUE(ConnectWithKey());
  TLogonRec record = MakeRecord(kPassword);
  ASSERT_EQ(nqLogOn(&record), NQ_SUCCESS);
  ASSERT_TRUE(testing::WaitFor([&] { return completions() == 1; }, kLinkLimit));
  std::vector<std::string> keys;
  for (int restart = 1; restart <= 10; ++restart) {
    SCOPED_TRACE("restart " + std::to_string(restart));
    keys.push_back("RESTARTKEY-" + std::to_string(restart) + "-q7");
    logonHost.Restart(keys.back());
    ASSERT_TRUE(testing::WaitFor([&] { return completions() == restart + 1; }, kLinkLimit));
    const auto logons = logonHost.Logons();
    ASSERT_EQ(logons.size(), static_cast<std::size_t>(restart + 1));
    EXPECT_EQ(logons.back().password, kPassword) << "encrypted under the new key";
    EXPECT_EQ(session->GetEncryption(), keys.back());
    EXPECT_TRUE(session->LoggedOn);
  }
  EXPECT_EQ(logonHost.UndecryptableLogons(), 0);
  EXPECT_EQ(nqLogOff(), NQ_SUCCESS);
  // Neither the password kept for the re-logons nor any key reached a file.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.path())) {
    if (!entry.is_regular_file()) continue;
    const std::string text = testing::ReadWholeFile(entry.path().string());
    for (const std::string& key : keys) EXPECT_EQ(text.find(key), std::string::npos) << key << " in " << entry.path();
  }
}

// A re-logon that the restarted host refuses reaches the caller as a logon status; the user is
// logged on no longer and the links stay, so the caller can log on again, or log off.
TEST_F(LogonSessionTest, RefusedReLogonReachesTheCallerWhoCanLogOnAgain) {
  ASSERT_TRUE(ConnectWithKey());
  TLogonRec record = MakeRecord(kPassword);
  ASSERT_EQ(nqLogOn(&record), NQ_SUCCESS);
  ASSERT_TRUE(WaitLoggedOn());
  WaitStatusCallback();
  seen.clear();
  logonHost.SetRefusal(3, "Password expired");
  logonHost.Restart("RESTARTKEY-refusing");
  ASSERT_TRUE(WaitLogons(2));
  ASSERT_EQ(WaitStatusCallback(), std::vector<std::int32_t>{nqLogonStatus});
  TLogonStatusRec status{};
  ASSERT_EQ(nqGetLogonStatus(&status), NQ_SUCCESS);
  EXPECT_EQ(status.Status, 3);
  EXPECT_STREQ(status.StatusText, "Password expired");
  EXPECT_FALSE(session->LoggedOn);
  EXPECT_TRUE(session->HostConnectionCreated());
  logonHost.ClearRefusal();
  TLogonRec again = MakeRecord(kPassword);
  ASSERT_EQ(nqLogOn(&again), NQ_SUCCESS);
  ASSERT_TRUE(WaitLoggedOn());
  EXPECT_EQ(logonHost.Logons().back().password, kPassword);
  EXPECT_EQ(nqLogOff(), NQ_SUCCESS);
}

TEST_F(LogonSessionTest, AcceptedLogonEncryptsSendsAndGrantsTheRights) {
  ASSERT_TRUE(ConnectWithKey());
  EXPECT_EQ(session->GetEncryption(), kKey);
  TLogonRec record = MakeRecord(kPassword);
  record.ClientReport = 'Y';
  ASSERT_EQ(nqLogOn(&record), NQ_SUCCESS);
  EXPECT_STRNE(record.Password, kPassword);  // replaced by its encrypted form
  ASSERT_TRUE(WaitLoggedOn());
  EXPECT_EQ(WaitStatusCallback(), std::vector<std::int32_t>{nqLogonStatus});
  const auto logons = logonHost.Logons();
  ASSERT_EQ(logons.size(), 1u);
  EXPECT_EQ(logons[0].password, kPassword);
  // Environment 'T', first logon (full download), not yet logged on.
  EXPECT_EQ(logons[0].flags, "126");
  EXPECT_TRUE(session->ClientReportRequested);

  TLogonStatusRec status;
  std::memset(&status, 0x7E, sizeof status);
  ASSERT_EQ(nqGetLogonStatus(&status), NQ_SUCCESS);
  EXPECT_EQ(status.Status, 1);
  EXPECT_STREQ(status.StatusText, "Welcome");
  EXPECT_STREQ(status.TraderAccount, "ACC1");
  EXPECT_EQ(status.TraderAccountFlag, 'Y');
  EXPECT_EQ(status.Unused, 0x7E);
  EXPECT_EQ(status.PostTradeAmendEnabled, 'Y');
  EXPECT_STREQ(status.UserName, kUser);
  EXPECT_EQ(status.VLOK, 'N');

  // "Flg" 05C000000: throttle and bit 7 from pair 1, DOM and post-trade amendment from pair 2.
  EXPECT_EQ(nqDOMEnabled(), NQ_SUCCESS);
  EXPECT_EQ(nqPostTradeAmendEnabled(), NQ_SUCCESS);
  std::int32_t mask = -1;
  std::int32_t roles = -1;
  ASSERT_EQ(nqEnabledFunctionality(&mask, &roles), NQ_SUCCESS);
  EXPECT_EQ(mask, 0x1 | 0x2 | 0x80);
  EXPECT_EQ(roles, 0);
  EXPECT_TRUE(session->ThrottleEnabled);
}

TEST_F(LogonSessionTest, LogonBeforeAnyKeyIsRefusedWith18) {
  logonHost.SetKeyReply(LogonHost::KeyReply::NoReply);
  ASSERT_EQ(nqReady(), NQ_SUCCESS);
  ASSERT_TRUE(WaitForFrame("3361", hostServer));
  TLogonRec record = MakeRecord(kPassword);
  EXPECT_EQ(nqLogOn(&record), NQ_NOT_CONNECTED);
  EXPECT_STREQ(record.Password, kPassword);
  EXPECT_TRUE(logonHost.Logons().empty());
  EXPECT_FALSE(session->Downloading);
}

TEST_F(LogonSessionTest, FirstReplyWithoutKeyInstallsTheDefaultKey) {
  logonHost.SetKeyReply(LogonHost::KeyReply::WithoutKey);
  ASSERT_TRUE(ConnectWithKey());
  EXPECT_EQ(session->GetEncryption(), kDefaultKey);
  TLogonRec record = MakeRecord(kPassword);
  ASSERT_EQ(nqLogOn(&record), NQ_SUCCESS);
  ASSERT_TRUE(WaitLoggedOn());
  EXPECT_EQ(logonHost.Logons().at(0).password, kPassword);
  EXPECT_EQ(logonHost.UndecryptableLogons(), 0);
}

TEST_F(LogonSessionTest, RefusalsRaiseTheirCallbacksWithoutALogon) {
  struct Case {
    int sts;
    const char* text;
    std::vector<std::int32_t> kinds;
    bool linksStopped;
  };
  const std::vector<Case> cases = {
      {3, "Invalid password", {nqLogonStatus}, false},
      {0, "Account suspended", {nqForcedLogout, nqLogonStatus}, true},
      {2, "Already logged on", {nqForcedLogout, nqLogonStatus}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sts);
    StartSession();
    ASSERT_TRUE(ConnectWithKey());
    logonHost.SetRefusal(c.sts, c.text);
    TLogonRec record = MakeRecord(kPassword);
    ASSERT_EQ(nqLogOn(&record), NQ_SUCCESS);
    EXPECT_EQ(WaitStatusCallback(), c.kinds);
    EXPECT_FALSE(session->LoggedOn);
    EXPECT_EQ(nqDOMEnabled(), NQ_NOT_LOGGED_ON);
    TLogonStatusRec status{};
    ASSERT_EQ(nqGetLogonStatus(&status), NQ_SUCCESS);
    EXPECT_EQ(status.Status, c.sts);
    EXPECT_STREQ(status.StatusText, c.text);
    EXPECT_EQ(status.TraderAccountFlag, 'Y');
    if (c.linksStopped) {
      EXPECT_TRUE(WaitHostLinkClosed());
    } else {
      // The link stays: the next logon on it is accepted.
      logonHost.ClearRefusal();
      TLogonRec again = MakeRecord(kPassword);
      ASSERT_EQ(nqLogOn(&again), NQ_SUCCESS);
      EXPECT_TRUE(WaitLoggedOn());
      EXPECT_FALSE(session->CloseRequested);
    }
  }
}

TEST_F(LogonSessionTest, ForcedLogoutRaisesItsCallbackAndKeepsTheStatus) {
  ASSERT_TRUE(ConnectWithKey());
  TLogonRec record = MakeRecord(kPassword);
  ASSERT_EQ(nqLogOn(&record), NQ_SUCCESS);
  ASSERT_TRUE(WaitLoggedOn());
  WaitStatusCallback();
  ASSERT_TRUE(logonHost.SendForcedLogout("Logged on elsewhere"));
  ASSERT_TRUE(testing::WaitFor([&] { return LogonKinds().size() == 2; }));
  EXPECT_EQ(LogonKinds(), (std::vector<std::int32_t>{nqLogonStatus, nqForcedLogout}));
  TLogonStatusRec status{};
  ASSERT_EQ(nqGetLogonStatus(&status), NQ_SUCCESS);
  EXPECT_EQ(status.Status, 1);
  EXPECT_STREQ(status.StatusText, "Logged on elsewhere");
  EXPECT_TRUE(WaitHostLinkClosed());
}

TEST_F(LogonSessionTest, LostHostLinkLogsOnAgainWithTheStoredPassword) {
  ASSERT_TRUE(ConnectWithKey());
  TLogonRec record = MakeRecord(kPassword);
  ASSERT_EQ(nqLogOn(&record), NQ_SUCCESS);
  ASSERT_TRUE(WaitLoggedOn());
  WaitStatusCallback();
  // The host drops the link; the connection's reconnect cycle brings it up again.
  hostServer.Reset();
  ASSERT_TRUE(WaitLogons(2));
  const auto logons = logonHost.Logons();
  // Encrypted again under the key of the new link's handshake, it decrypts to the clear.
  EXPECT_EQ(logons[1].password, kPassword);
  EXPECT_EQ(logons[1].user, kUser);
  // Logged on already: 128 with 4 to 64 (a full download follows while the session has no
  // local data files).
  const int flags = std::stoi(logons[1].flags);
  EXPECT_EQ(flags & 0xFD, 252);
  ASSERT_TRUE(testing::WaitFor([this] { return !session->Relogging.load(); }));
  EXPECT_TRUE(session->LoggedOn);
  EXPECT_EQ(session->OrderIDRequestState, -1);
}

// The fault: a session that started without data files asked for a full download at every
// re-logon, even after a full download had completed.
TEST_F(LogonSessionTest, ReLogonAfterACompletedFullDownloadAsksOnlyForChanges) {
  logonHost.SetDownload({hostsim::TagValueWriter("3620").Text()});
  ASSERT_TRUE(ConnectWithKey());
  TLogonRec record = MakeRecord(kPassword);
  ASSERT_EQ(nqLogOn(&record), NQ_SUCCESS);
  ASSERT_TRUE(testing::WaitFor([this] { return session->LoggedOn && !session->Downloading; }, kLinkLimit));
  hostServer.Reset();
  ASSERT_TRUE(WaitLogons(2));
  const auto logons = logonHost.Logons();
  EXPECT_EQ(logons[0].flags, "126");
  // Logged on (128) with 4 to 64, and no full download (2).
  EXPECT_EQ(logons[1].flags, "252");
}

TEST_F(LogonSessionTest, EncryptionRefusalsLeaveTheRecordAndSendNothing) {
  ASSERT_TRUE(ConnectWithKey());
  // A password whose encrypted form cannot fit the 255-character field.
  std::string longPassword(255, 'p');
  TLogonRec record = MakeRecord(longPassword.c_str());
  EXPECT_EQ(nqLogOn(&record), NQ_NEW_PASSWORD_NOT_TEXT);
  EXPECT_EQ(std::string(record.Password), longPassword);
  // The same for the new password: the password field is not replaced either.
  TLogonRec both = MakeRecord(kPassword, (std::string(200, 'n') + "1").c_str());
  EXPECT_EQ(nqLogOn(&both), NQ_NEW_PASSWORD_NOT_TEXT);
  EXPECT_STREQ(both.Password, kPassword);
  // Without the SSL library.
  session->SSLLibrary = std::make_unique<platform::CorvalinxLibrary>("/nonexistent/");
  TLogonRec plain = MakeRecord(kPassword);
  EXPECT_EQ(nqLogOn(&plain), NQ_VERSION_MISMATCH);
  EXPECT_STREQ(plain.Password, kPassword);
  EXPECT_TRUE(logonHost.Logons().empty());
  // The trace names the path tried and why it failed.
  const std::string tried = session->SSLLibrary->Path();
  EXPECT_EQ(tried.rfind("/nonexistent/libCorvalinx.so", 0), 0u) << tried;
  EXPECT_NE(TraceText().find("nqLogon - the SSL library cannot be used: " + tried + ": "), std::string::npos);
}

TEST_F(LogonSessionTest, NewPasswordRulesAndBlankNewPassword) {
  struct Case {
    const char* newPassword;
    int result;
  };
  const std::vector<Case> refused = {
      {"New pass1", NQ_NEW_PASSWORD_NOT_TEXT},
      {"New,pass1", NQ_NEW_PASSWORD_NOT_TEXT},
      {" NewPass1", NQ_NEW_PASSWORD_NOT_TEXT},
      {"Newpass`1", NQ_NEW_PASSWORD_NOT_TEXT},
      {"OnlyLetters", NQ_NEW_PASSWORD_NOT_ALPHANUMERIC},
      {"12345678", NQ_NEW_PASSWORD_NOT_ALPHANUMERIC},
  };
  ASSERT_TRUE(ConnectWithKey());
  for (const Case& c : refused) {
    SCOPED_TRACE(c.newPassword);
    TLogonRec record = MakeRecord(kPassword, c.newPassword);
    EXPECT_EQ(nqLogOn(&record), c.result);
    EXPECT_STREQ(record.Password, kPassword);
  }
  EXPECT_TRUE(logonHost.Logons().empty());

  // Blanks only count as no new password: nothing of it is encrypted or sent.
  TLogonRec blank = MakeRecord(kPassword, "    ");
  ASSERT_EQ(nqLogOn(&blank), NQ_SUCCESS);
  ASSERT_TRUE(WaitLogons(1));
  EXPECT_EQ(logonHost.Logons()[0].newPassword, "");
  EXPECT_EQ(std::string(blank.NewPassword), "    ");
  ASSERT_TRUE(WaitLoggedOn());

  TLogonRec change = MakeRecord(kPassword, "NewPass77");
  ASSERT_EQ(nqLogOn(&change), NQ_SUCCESS);
  ASSERT_TRUE(WaitLogons(2));
  EXPECT_EQ(logonHost.Logons()[1].newPassword, "NewPass77");
  EXPECT_STRNE(change.NewPassword, "NewPass77");
}

TEST_F(LogonSessionTest, LogonWithoutHostConnectionAnswers18) {
  TLogonRec record = MakeRecord(kPassword);
  EXPECT_EQ(nqLogOn(&record), NQ_NOT_CONNECTED);  // before nqReady made one
  ASSERT_TRUE(ConnectWithKey());
  ASSERT_EQ(nqDisconnect(), NQ_SUCCESS);
  EXPECT_EQ(nqLogOn(&record), NQ_NOT_CONNECTED);
  EXPECT_STREQ(record.Password, kPassword);
  EXPECT_TRUE(logonHost.Logons().empty());
}

// The faults: after nqDisconnect and nqReady the logon went out encrypted under the key of
// the link that had been closed, and a host started again in between could not read it; and
// a request for order IDs left unanswered by the closed link kept the new one from asking.
TEST_F(LogonSessionTest, LogonAfterDisconnectAndReadyWaitsForTheNewLinksKeyAndAsksForOrderIDs) {
  logonHost.SetDownload({hostsim::TagValueWriter("3620").Text()});
  // This host never answers a request for order IDs.
  std::atomic<int> idRequests{0};
  hostServer.OnMessage("3341", [&](hostsim::SimServer&, const hostsim::ReceivedFrame&) { idRequests += 1; });
  ASSERT_TRUE(ConnectWithKey());
  TLogonRec record = MakeRecord(kPassword);
  ASSERT_EQ(nqLogOn(&record), NQ_SUCCESS);
  ASSERT_TRUE(testing::WaitFor([&] { return idRequests.load() == 1; }, kLinkLimit)) << "asked at the download's end";
  ASSERT_EQ(nqDisconnect(), NQ_SUCCESS);
  constexpr const char* kNewKey = "RESTARTKEY-after-disconnect";
  logonHost.Restart(kNewKey);
  ASSERT_EQ(nqSetHostAddress("127.0.0.1", hostServer.portText().c_str()), NQ_SUCCESS);
  ASSERT_EQ(nqSetPriceAddress("127.0.0.1", priceServer.portText().c_str()), NQ_SUCCESS);
  ASSERT_EQ(nqReady(), NQ_SUCCESS);
  TLogonRec early = MakeRecord(kPassword);
  EXPECT_EQ(nqLogOn(&early), NQ_NOT_CONNECTED) << "no key of the new link yet";
  EXPECT_STREQ(early.Password, kPassword);
  ASSERT_TRUE(testing::WaitFor([this] { return session->GetEncryption() == kNewKey; }, kLinkLimit));
  TLogonRec again = MakeRecord(kPassword);
  ASSERT_EQ(nqLogOn(&again), NQ_SUCCESS);
  ASSERT_TRUE(WaitLogons(2));
  EXPECT_EQ(logonHost.Logons().back().password, kPassword) << "encrypted under the new key";
  EXPECT_EQ(logonHost.UndecryptableLogons(), 0);
  EXPECT_TRUE(testing::WaitFor([&] { return idRequests.load() == 2; }, kLinkLimit)) << "the new link asks again";
}

TEST_F(LogonSessionTest, SuperQTVOffSendsNothingButKeepsTheReportRequest) {
  ASSERT_TRUE(ConnectWithKey());
  session->SuperQTV = false;
  TLogonRec record = MakeRecord(kPassword);
  record.ClientReport = 'Y';
  EXPECT_EQ(nqLogOn(&record), NQ_SUCCESS);
  EXPECT_TRUE(session->ClientReportRequested);
  EXPECT_STREQ(record.Password, kPassword);
  EXPECT_TRUE(logonHost.Logons().empty());
}

TEST_F(LogonSessionTest, LogOffSaysGoodbyeAndEndsTheSession) {
  ASSERT_TRUE(ConnectWithKey());
  TLogonRec record = MakeRecord(kPassword);
  ASSERT_EQ(nqLogOn(&record), NQ_SUCCESS);
  ASSERT_TRUE(WaitLoggedOn());
  EXPECT_EQ(nqLogOff(), NQ_SUCCESS);
  EXPECT_EQ(Session(), nullptr);
  EXPECT_TRUE(WaitForFrame("3363", hostServer));
  EXPECT_EQ(nqLogOff(), NQ_NOT_INITIALISED);
  TLogonStatusRec status{};
  EXPECT_EQ(nqGetLogonStatus(&status), NQ_NOT_INITIALISED);
}

TEST_F(LogonSessionTest, LogOffFromTheLogonStatusCallbackEndsTheSession) {
  logOffFromCallback = -1;
  ASSERT_EQ(nqRegisterCallback(nqLogonStatus, &LogOffProcedure), NQ_SUCCESS);
  ASSERT_TRUE(ConnectWithKey());
  TLogonRec record = MakeRecord(kPassword);
  ASSERT_EQ(nqLogOn(&record), NQ_SUCCESS);
  ASSERT_TRUE(testing::WaitFor([] { return logOffFromCallback.load() != -1; }));
  EXPECT_EQ(logOffFromCallback, NQ_SUCCESS);
  EXPECT_EQ(Session(), nullptr);
  EXPECT_TRUE(WaitForFrame("3363", hostServer));
}

// Once the download completes the price link comes up: its session request is recorded and
// its handshakes are answered.
TEST_F(LogonSessionTest, PriceLinkSendsItsSessionRequestAndHandshakes) {
  ASSERT_TRUE(ConnectWithKey());
  TLogonRec record = MakeRecord(kPassword);
  ASSERT_EQ(nqLogOn(&record), NQ_SUCCESS);
  ASSERT_TRUE(WaitLoggedOn());
  ASSERT_TRUE(hostServer.SendFrame(std::string("Msg=3620\x01")));
  ASSERT_TRUE(WaitForFrame("0201", priceServer));
  ASSERT_TRUE(WaitForFrame("0066", priceServer));
  std::string request;
  for (const auto& frame : priceServer.Frames()) {
    if (frame.code == "0201") request = frame.payload;
  }
  ASSERT_EQ(request.size(), 127u);
  EXPECT_EQ(request.substr(12, 8), "RAZADUR ");
  EXPECT_EQ(request.substr(20, 6), "TEST  ");
  EXPECT_EQ(request.substr(26, 6), "1     ");
  EXPECT_EQ(request[32], 'Y');  // the DOM right of the logon
  EXPECT_EQ(request.substr(42, 10), "trader1   ");
  // The reply 0067 is handled: its number reaches the trace.
  EXPECT_TRUE(testing::WaitFor(
      [this] { return TraceText().find("Handshake: 0000000042") != std::string::npos; }));
}

}  // namespace
}  // namespace razadur
