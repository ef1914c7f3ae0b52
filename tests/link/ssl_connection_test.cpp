// SSL connections of a session against the simulated server in TLS mode, with certificates
// made for each test; the heartbeat's ticks are driven by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "connection_fixture.h"
#include "corvalinx.h"
#include "hostsim/certificates.h"
#include "hostsim/frame_codec.h"
#include "hostsim/sim_server.h"
#include "link/ssl_connection.h"
#include "link/ssl_socket.h"
#include "platform/corvalinx_library.h"
#include "session/session_connections.h"
#include "session/session_ssl_connections.h"

namespace razadur {
namespace {

using namespace std::chrono_literals;
using testing::WaitFor;

constexpr int kHost = nqHostLinkStateChange;

class SSLConnectionTest : public ConnectionTest {
 protected:
  void SetUp() override {
    ConnectionTest::SetUp();
    session->SSLLibrary = std::make_shared<platform::CorvalinxLibrary>(RAZADUR_LIBRARY_FOLDER);
  }

  // The session's SSL host connection to `server`, trusting `caFile`, armed as nqReady leaves it.
  std::shared_ptr<TSSLConnection> ReadyHost(hostsim::SimServer& to, const std::string& caFile) {
    session->HostAddresses.AddAddress(TAddressItem::FromTexts("127.0.0.1", to.portText()));
    session->HostCertName = caFile;
    auto made = MakeSSLConnection(*session, TPriceSource::psHost);
    auto host = std::dynamic_pointer_cast<TSSLConnection>(made);
    host->SetAddress("127.0.0.1", to.portText());
    host->Trigger = true;
    session->HostConnection = made;
    return host;
  }

  // Heartbeat steps of the connection until the condition holds; false after `ticks`.
  static bool TickUntil(TConnection& connection, const std::function<bool()>& condition,
                        int ticks = 400) {
    for (int i = 0; i < ticks; ++i) {
      if (condition()) return true;
      connection.TriggerConnection();
      WaitFor(condition, 5ms);
    }
    return condition();
  }

  int Count(const std::vector<std::string>& codes, const std::string& code) {
    return static_cast<int>(std::count(codes.begin(), codes.end(), code));
  }
  std::vector<std::string> Codes(const hostsim::SimServer& of) {
    std::vector<std::string> codes;
    for (const auto& frame : of.Frames()) codes.push_back(frame.code);
    return codes;
  }

  testing::TempFolder certificateFolder;
  hostsim::CertificateFiles certificates = hostsim::MakeCertificates(certificateFolder.path().string());
  hostsim::SimServer server{"host", {certificates.serverFile, ""}};
};

TEST(SSLConnectionTable, TriggerIntervalByFailureCount) {
  const std::vector<std::pair<int, int>> table = {{0, 5}, {1, 5}, {2, 10}, {3, 20}, {4, 40}, {5, 60}, {9, 60}, {10, 60}, {11, 5}, {40, 5}};
  for (const auto& [failures, ticks] : table) {
    EXPECT_EQ(TSSLConnection::TriggerIntervalFor(failures), ticks) << failures;
  }
}

TEST_F(SSLConnectionTest, LinkUpServerCloseGivesOneClosedCallbackAndTheLinkReturns) {
  auto host = ReadyHost(server, certificates.caFile);
  ASSERT_TRUE(TickUntil(*host, [&] { return host->SocketState() == TSocketState::Connected; }));
  ASSERT_TRUE(server.WaitForFrames(1, 5s));
  EXPECT_EQ(server.Frames().front().code, "3361") << "the host handshake goes out at link up";
  EXPECT_EQ(TakeLinkStates(), (std::vector<LinkState>{{kHost, 4, 2}, {kHost, 2, 3}}));

  server.CloseClean();
  ASSERT_TRUE(WaitFor([&] { return host->Closed.load() && host->Trigger.load(); }));
  // The destroy step of the rebuild reports nothing more: one closed callback in all.
  ASSERT_TRUE(TickUntil(*host, [&] { return server.Accepted() == 2 && host->SocketState() == TSocketState::Connected; }));
  EXPECT_EQ(TakeLinkStates(),
            (std::vector<LinkState>{{kHost, 3, 4}, {kHost, 4, 2}, {kHost, 2, 3}}));
  EXPECT_EQ(host->Failures(), 0) << "a close by the server is not a failure";
}

// What the message processor saw, for the tests that look at received messages.
std::mutex processedLock;
std::vector<std::string> processed;

void RecordMessage(TLinkSession&, const std::uint8_t* buffer, TPriceSource, int length, std::string& code) {
  std::lock_guard lock(processedLock);
  processed.emplace_back(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(length));
  code = processed.back().substr(0, 4);
}

bool Processed(const std::string& text) {
  std::lock_guard lock(processedLock);
  return std::any_of(processed.begin(), processed.end(),
                     [&](const std::string& seen) { return seen.find(text) != std::string::npos; });
}

TEST_F(SSLConnectionTest, ReadTimeoutsKeepTheReadThreadReading) {
  session->Services.Process = &RecordMessage;
  auto host = ReadyHost(server, certificates.caFile);
  ASSERT_TRUE(TickUntil(*host, [&] { return host->SocketState() == TSocketState::Connected; }));
  // The read has waited in vain (10060) at least once; the thread reads on.
  ASSERT_TRUE(WaitFor([&] { return SSL_GetLastErrorValue(host->SessionHandle()) == SSL_READ_TIMEOUT_CODE; }));
  ASSERT_TRUE(server.SendFrame("3999after a silence"));
  EXPECT_TRUE(WaitFor([&] { return Processed("after a silence"); }));
  EXPECT_EQ(host->SocketState(), TSocketState::Connected);
}

// A server whose certificate the client cannot verify fails every attempt with a count; the
// waits between attempts follow the table, the tenth is reported as fatal with one forced
// logout, and the cycle goes on with the shortest wait. The reason is in the error log.
TEST_F(SSLConnectionTest, TenthCountedFailureIsFatalOnceAndTheCycleGoesOn) {
  testing::TempFolder otherFolder;
  const auto otherCA = hostsim::MakeCertificates(otherFolder.path().string());
  auto host = ReadyHost(server, otherCA.caFile);
  std::vector<int> failedAtTick;
  int tick = 0;
  while (tick < 2000 && host->Failures() < TSSLConnection::kFatalFailures + 3) {
    ++tick;
    const int before = host->Failures();
    host->TriggerConnection();
    if (host->Failures() != before) failedAtTick.push_back(tick);
  }
  ASSERT_EQ(host->Failures(), TSSLConnection::kFatalFailures + 3);
  std::vector<int> gaps;
  for (std::size_t i = 1; i < failedAtTick.size(); ++i) gaps.push_back(failedAtTick[i] - failedAtTick[i - 1]);
  // One tick more than each wait: the expiry comes when the counter exceeds it.
  EXPECT_EQ(gaps, (std::vector<int>{6, 6, 11, 21, 41, 61, 61, 61, 61, 61, 61, 6}));
  EXPECT_TRUE(host->Trigger) << "the cycle stays armed after the fatal report";
  EXPECT_FALSE(session->LoggedOn) << "nobody logged on";

  int forcedLogouts = 0;
  while (auto record = TakeCallback()) forcedLogouts += record->kind == nqForcedLogout ? 1 : 0;
  EXPECT_EQ(forcedLogouts, 1);
  const std::string errorLog = testing::ReadWholeFile(folder.file("NORQDLLerror.log"));
  EXPECT_NE(errorLog.find("Unable to log into SSL socket. Error message is Certificate verification failed"),
            std::string::npos);
  EXPECT_NE(errorLog.find("Unable to connect to SSL socket.  Shutting Down!"), std::string::npos);
}

// Failures that retrying may mend (nothing listening) are not counted; refusals before any
// attempt (a port that is not one) keep the cycle going instead of leaving the link dead: once
// the address is right, the link comes up.
TEST_F(SSLConnectionTest, UncountedFailuresAndRefusalsKeepTheCycleGoing) {
  const std::string refused = std::to_string(hostsim::SimServer::RefusedPort());
  for (const std::string& port : std::vector<std::string>{refused, "notaport", "0", "70000"}) {
    session->HostAddresses.Clear();
    session->HostAddresses.AddAddress(TAddressItem::FromTexts("127.0.0.1", port));
    session->HostCertName = certificates.caFile;
    auto host = std::dynamic_pointer_cast<TSSLConnection>(MakeSSLConnection(*session, TPriceSource::psHost));
    host->SetAddress("127.0.0.1", port);
    host->Trigger = true;
    for (int tick = 0; tick < 60; ++tick) host->TriggerConnection();
    EXPECT_TRUE(host->Trigger) << port << ": the cycle stays armed";
    EXPECT_EQ(host->Failures(), 0) << port;
    EXPECT_EQ(host->SessionHandle(), 0) << port << ": a failed session is closed";

    session->HostAddresses.Clear();
    session->HostAddresses.AddAddress(TAddressItem::FromTexts("127.0.0.1", server.portText()));
    EXPECT_TRUE(TickUntil(*host, [&] { return host->SocketState() == TSocketState::Connected; })) << port;
  }
  EXPECT_EQ(server.HandshakeFailures(), 0);
}

// After the link is up a handshake goes once the ticks counted pass the interval, so interval
// 3 sends one every 4 ticks and interval 1 with timeout 2 sends none (and a healthy link stays
// up). One whose server stops answering is closed once the first unanswered handshake has
// waited longer than the timeout.
TEST_F(SSLConnectionTest, HandshakesGoOneTickPastTheIntervalAndAnUnansweredOneTimesOut) {
  server.OnMessage("3361", [](hostsim::SimServer& self, const hostsim::ReceivedFrame&) {
    self.SendFrame(
        "Msg=3624\x01"
        "EnT=KEY\x01");
  });
  InstallConnectionServices(*session);
  struct Case {
    int interval;
    int timeout;
    int ticks;
    int handshakes;
  };
  std::shared_ptr<TSSLConnection> host;
  for (const Case& c : {Case{1, 2, 8, 0}, Case{3, 8, 12, 3}}) {
    session->HostHandShakeInterval = c.interval;
    session->HostHandShakeTimeout = c.timeout;
    session->HostAddresses.Clear();
    session->SetEncryption("NONE");
    host = ReadyHost(server, certificates.caFile);
    ASSERT_TRUE(TickUntil(*host, [&] { return host->SocketState() == TSocketState::Connected; }));
    ASSERT_TRUE(WaitFor([&] { return session->GetEncryption() == "KEY" && !host->HandshakeOutstanding; }));
    const int before = Count(Codes(server), "3361");
    TakeLinkStates();
    for (int i = 0; i < c.ticks; ++i) {
      host->TriggerConnection();
      ASSERT_TRUE(WaitFor([&] { return !host->HandshakeOutstanding.load(); })) << c.interval << " " << i;
    }
    EXPECT_EQ(Count(Codes(server), "3361") - before, c.handshakes) << c.interval;
    EXPECT_EQ(host->SocketState(), TSocketState::Connected) << c.interval;
    EXPECT_TRUE(TakeLinkStates().empty()) << c.interval;
  }

  server.SetSilent(true);
  int ticks = 0;
  while (ticks < 20 && host->SocketState() == TSocketState::Connected) {
    host->TriggerConnection();
    ++ticks;
  }
  // The first unanswered handshake goes at the fourth tick and has waited 9 ticks at the 13th.
  EXPECT_EQ(ticks, 13);
  EXPECT_EQ(TakeLinkStates(), (std::vector<LinkState>{{kHost, 3, 4}}));
  EXPECT_TRUE(host->Trigger);
  server.SetSilent(false);
  const int accepted = server.Accepted();
  ASSERT_TRUE(TickUntil(*host, [&] {
    return host->SocketState() == TSocketState::Connected && server.Accepted() == accepted + 1;
  }));
  EXPECT_EQ(TakeLinkStates(), (std::vector<LinkState>{{kHost, 4, 2}, {kHost, 2, 3}}));
}

// A lost first handshake reply does not leave the session without a key: until one comes the
// host is asked at every tick.
TEST_F(SSLConnectionTest, LostFirstKeyReplyIsAskedForAgainAtTheNextTick) {
  static std::atomic<int> handshakes{0};
  handshakes = 0;
  server.OnMessage("3361", [](hostsim::SimServer& self, const hostsim::ReceivedFrame&) {
    if (++handshakes > 1) self.SendFrame(
        "Msg=3624\x01"
        "EnT=KEY2\x01");
  });
  InstallConnectionServices(*session);
  auto host = ReadyHost(server, certificates.caFile);
  ASSERT_TRUE(TickUntil(*host, [&] { return host->SocketState() == TSocketState::Connected; }));
  ASSERT_TRUE(WaitFor([&] { return handshakes == 1; }));
  for (int tick = 0; tick < 3 && session->GetEncryption() == "NONE"; ++tick) {
    host->TriggerConnection();
    WaitFor([&] { return session->GetEncryption() != "NONE"; }, 2s);
  }
  EXPECT_EQ(session->GetEncryption(), "KEY2");
}

// Each side offers its own client certificate to a server that demands one; the price feed
// falls back to the host's name when it has none of its own.
TEST_F(SSLConnectionTest, EachSideOffersItsClientCertificate) {
  hostsim::SimServer demanding{"price", {certificates.serverFile, certificates.caFile}};
  session->LoggedOn = true;
  session->PriceAddresses.AddAddress(TAddressItem::FromTexts("127.0.0.1", demanding.portText()));
  session->PriceCertName = certificates.caFile;
  for (const bool own : {true, false}) {
    session->PriceClientAuthName = own ? certificates.clientFile : "";
    session->HostClientAuthName = own ? "" : certificates.clientFile;
    auto price = std::dynamic_pointer_cast<TSSLConnection>(MakeSSLConnection(*session, TPriceSource::psPriceFeed));
    price->SetAddress("127.0.0.1", demanding.portText());
    price->Trigger = true;
    EXPECT_TRUE(TickUntil(*price, [&] { return price->SocketState() == TSocketState::Connected; })) << own;
    // The server has finished its side of the handshake, which checks the certificate.
    ASSERT_TRUE(demanding.WaitForAccepted(own ? 1 : 2, 10s)) << own;
    EXPECT_EQ(demanding.HandshakeFailures(), 0) << own;
  }
  session->LoggedOn = false;
}

// Senders on several threads while the server drops the link, the cycle rebuilds it and the
// session frees the connection: every send returns, nothing is used after it is freed.
TEST_F(SSLConnectionTest, SendersDuringCloseRebuildAndFree) {
  auto host = ReadyHost(server, certificates.caFile);
  ASSERT_TRUE(TickUntil(*host, [&] { return host->SocketState() == TSocketState::Connected; }));
  host.reset();
  std::atomic<bool> stop{false};
  std::atomic<int> sent{0};
  std::vector<std::thread> senders;
  const std::string frame = hostsim::EncodeFrame(
      "Msg=3364\x01"
      "Txt=" +
      std::string(300, 'b') + "\x01");
  for (int i = 0; i < 4; ++i) {
    senders.emplace_back([&] {
      while (!stop) {
        if (const auto connection = session->HostConnection.load()) {
          if (connection->SendFrame(FrameKind::Ordinary, frame) == TSendResult::Sent) ++sent;
        }
        std::this_thread::yield();
      }
    });
  }
  for (int round = 0; round < 3; ++round) {
    const int before = sent;
    ASSERT_TRUE(WaitFor([&] { return sent > before + 20; })) << round;
    server.Reset();
    auto connection = session->HostConnection.load();
    ASSERT_TRUE(TickUntil(*connection, [&] {
      return server.Accepted() == round + 2 && connection->SocketState() == TSocketState::Connected;
    })) << round;
  }
  DisconnectConnections(*session);
  stop = true;
  for (auto& sender : senders) sender.join();
  for (const auto& received : server.Frames()) {
    if (received.code == "3364") {
      EXPECT_EQ(received.payload.size(), frame.size() - 2);
    }
  }
}

}  // namespace
}  // namespace razadur
