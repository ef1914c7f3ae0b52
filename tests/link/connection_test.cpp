/*
 * Drives the session's host and price connections against a simulated server or a port that
 * refuses, and checks how they connect, lose the link, come back and go away. Tests play the
 * heartbeat by calling SuperviseHostLink or SupervisePriceLink themselves, while connecting,
 * receiving and closing go on in the background, so results are waited for and not read at once.
 * Trigger arms the connect cycle and Closed marks a lost link. Each link change is queued as a
 * callback with the previous and new state, which TakeLinkStates drains, so every check sees what
 * came since the last one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "base/debug_switches.h"
#include "connection_fixture.h"
#include "hostsim/frame_codec.h"
#include "hostsim/sim_server.h"
#include "link/ssl_connection.h"
#include "session/session_connections.h"
#include "link/wsocket.h"

namespace razadur {
namespace {

using namespace std::chrono_literals;
using testing::WaitFor;

constexpr int kHost = nqHostLinkStateChange;
constexpr int kPrice = nqPriceStateChange;

// A host connection of the session on `port` at 127.0.0.1, armed as nqReady leaves it.
std::shared_ptr<TConnection> ReadyHost(TClassAPI& session, const std::string& port) {
  // The address goes both into the session's list, which the retries rotate through, and into the
  // connection itself, which uses it for the first attempt.
  session.HostAddresses.AddAddress(TAddressItem::FromTexts("127.0.0.1", port));
  auto host = std::make_shared<TConnection>(session, TPriceSource::psHost);
  host->SetAddress("127.0.0.1", port);
  host->Trigger = true;
  // The session and the caller now share ownership. A test that wants the session to free the
  // connection has to reset its own pointer first.
  session.HostConnection = host;
  return host;
}

// Heartbeat host steps until the condition holds; false after `ticks` of them.
bool TickUntil(TClassAPI& session, const std::function<bool()>& condition, int ticks = 400) {
  for (int i = 0; i < ticks; ++i) {
    if (condition()) return true;
    SuperviseHostLink(session);
    // The result is ignored: this gives the background threads up to 5 ms between steps and goes
    // on early once the condition holds. 400 steps therefore allow about two seconds.
    WaitFor(condition, 5ms);
  }
  // Catches a condition that came true during the last wait.
  return condition();
}

std::vector<std::string> Codes(const hostsim::SimServer& server) {
  std::vector<std::string> codes;
  for (const auto& frame : server.Frames()) codes.push_back(frame.code);
  return codes;
}

std::string LogonFrame() { return hostsim::EncodeFrame("Msg=3362\x01Usr=alice\x01Pwd=secret\x01"); }

TEST_F(ConnectionTest, FailingConnectsRotateThroughThreeAddressesInListOrder) {
  // Nothing listens on this port, so each attempt fails and the next one has to move on to another
  // address.
  const std::string port = std::to_string(hostsim::SimServer::RefusedPort());
  // Three spellings of the one refused address tell the entries apart; added last to first,
  // so that list positions 0, 1, 2 hold addresses[0], [1], [2].
  const std::string addresses[] = {"127.0.0.1", " 127.0.0.1", "127.0.0.1 "};
  for (int i = 2; i >= 0; --i) {
    session->HostAddresses.AddAddress(TAddressItem::FromTexts(addresses[i], port));
  }
  auto host = std::make_shared<TConnection>(*session, TPriceSource::psHost);
  // Begins at list position 0, so the first attempt is expected there and the rotation can be read
  // from the start.
  host->SetAddress(addresses[0], port);
  host->Trigger = true;
  std::mutex attemptsLock;
  std::vector<std::string> attempts;
  host->SetOnConnectAttempt([&](TConnection& sender, TPriceSource, platform::DateTime) {
    // The list is filled while the test reads its size, so both sides take the lock.
    std::lock_guard lock(attemptsLock);
    attempts.push_back(sender.Address());
  });
  session->HostConnection = host;
  const auto attemptCount = [&] {
    std::lock_guard lock(attemptsLock);
    return attempts.size();
  };
  for (std::size_t want = 1; want <= 5; ++want) {
    ASSERT_TRUE(TickUntil(*session, [&] { return attemptCount() >= want; })) << want;
  }
  std::lock_guard lock(attemptsLock);
  EXPECT_EQ(attempts, (std::vector<std::string>{addresses[0], addresses[1], addresses[2],
                                                addresses[0], addresses[1]}));
  // Five attempts visit positions 0, 1, 2, 0, 1, so the index rests on 1.
  EXPECT_EQ(session->HostAddressIndex, 1);
}

TEST_F(ConnectionTest, LinkStatesInOrderForConnectServerCloseAndReconnect) {
  hostsim::SimServer server("host");
  static std::atomic<int> restored{0};
  // The counter is static so that a lambda without captures can reach it. It therefore outlives
  // the test and has to be cleared for a repeated run.
  restored = 0;
  session->Services.Hooks.HostLinkRestored = [](TLinkSession&) { ++restored; };
  auto host = ReadyHost(*session, server.portText());

  ASSERT_TRUE(TickUntil(*session, [&] { return host->SocketState() == TSocketState::Connected; }));
  ASSERT_TRUE(server.WaitForFrames(1, 5s));
  EXPECT_EQ(server.Frames().front().code, "3361") << "the host handshake goes out at link up";
  // Each entry starts where the one before ended: 4 to 1, 1 to 2, 2 to 3. State 3 is the connected
  // one, and a loss goes from there straight back to 4.
  EXPECT_EQ(TakeLinkStates(),
            (std::vector<LinkState>{{kHost, 4, 1}, {kHost, 1, 2}, {kHost, 2, 3}}));
  EXPECT_EQ(restored, 0);

  server.CloseClean();
  ASSERT_TRUE(WaitFor([&] { return host->Closed.load(); }));
  // Closed alone is not enough to go on: the next connect needs the cycle armed again, which
  // Trigger shows.
  ASSERT_TRUE(WaitFor([&] { return host->Trigger.load(); }));
  EXPECT_EQ(TakeLinkStates(), (std::vector<LinkState>{{kHost, 3, 4}}));

  // The accept count tells the second link from the first, as the socket state looks the same for
  // both.
  ASSERT_TRUE(TickUntil(*session, [&] { return server.Accepted() == 2 && host->SocketState() == TSocketState::Connected; }));
  EXPECT_EQ(TakeLinkStates(),
            (std::vector<LinkState>{{kHost, 4, 1}, {kHost, 1, 2}, {kHost, 2, 3}}));
  // The hook may run a little after the state turns to connected, so it is waited for. It stayed
  // at 0 after the first connect, which had no lost link before it.
  EXPECT_TRUE(WaitFor([&] { return restored == 1; })) << "the re-logon follows a lost link only";
  EXPECT_FALSE(host->Closed);
}

// The fault: the chunks still queued when the peer closed were dropped once the cycle was
// armed, so the tail of what the host sent before it ended the link was lost.
TEST_F(ConnectionTest, FramesSentBeforeThePeerClosesAreAllProcessed) {
  hostsim::SimServer server("host");
  static std::atomic<int> processed{0};
  static std::atomic<TConnection*> watched{nullptr};
  processed = 0;
  session->Services.Process = [](TLinkSession&, const std::uint8_t*, TPriceSource, int, std::string&) {
    // The first message waits for the close, so that the rest of the burst is still queued
    // when the cycle is armed.
    if (processed++ == 0) WaitFor([] { return watched.load()->Closed.load(); }, 30s);
  };
  auto host = ReadyHost(*session, server.portText());
  // Must be set before any message arrives, because the handler uses the pointer without a null
  // check.
  watched = host.get();
  ASSERT_TRUE(TickUntil(*session, [&] { return host->SocketState() == TSocketState::Connected; }));
  constexpr int kBurst = 200;
  std::vector<std::string> burst;
  for (int k = 0; k < kBurst; ++k) {
    // Each frame carries 200 filler characters, so the burst is over 40,000 bytes.
    burst.push_back("Msg=3603\x01Seq=" + std::to_string(k + 1) + "\x01Txt=" + std::string(200, 'x') + "\x01");
  }
  ASSERT_TRUE(server.SendMerged(burst));
  server.CloseClean();
  // Waits for the armed cycle first, so the count below also covers messages handled after that
  // moment.
  ASSERT_TRUE(WaitFor([&] { return host->Trigger.load(); }));
  EXPECT_TRUE(WaitFor([] { return processed == kBurst; }, 30s)) << processed;
  // Takes the handler off while the connection it watches is still held.
  session->Services.Process = nullptr;
}

// The trace dumps of the logon's frames: a held one is dumped on one line when it goes at
// link-up, one sent as it is made by the logon dump, padded to 60 byte positions.
std::vector<std::string> LogonDumps(const std::string& trace) {
  std::vector<std::string> dumps;
  std::size_t at = 0;
  while ((at = trace.find("Hst.send: ", at)) != std::string::npos) {
    // If the last line has no ending, end is npos: substr then takes the rest of the text, and the
    // next find from npos ends the loop.
    const std::size_t end = trace.find("\r\n", at);
    const std::string line = trace.substr(at, end - at);
    if (line.find("Msg=3362") != std::string::npos) dumps.push_back(line);
    at = end;
  }
  return dumps;
}

TEST_F(ConnectionTest, LogonHeldWhileDownArrivesOnceAfterTheHandshake) {
  // Tracing and the host log switch have to be on before any frame is made, or the dumps read at
  // the end would be missing.
  SetTraceRingSize(500);
  StartTraceFile();
  EnableDebugSwitches(kGenerateHostLog);
  hostsim::SimServer server("host");
  server.OnMessage("3361", [](hostsim::SimServer& self, const hostsim::ReceivedFrame&) {
    self.SendFrame(
        "Msg=3624\x01"
        "EnT=KEY\x01");
  });
  InstallConnectionServices(*session);  // the reply 3624 goes through dispatch
  auto host = ReadyHost(*session, server.portText());
  // With no socket the kind of frame decides: a logon is kept for the next link, while an ordinary
  // frame is dropped and the caller has to send it again.
  EXPECT_EQ(host->SendFrame(FrameKind::Logon, LogonFrame()), TSendResult::Held)
      << "no socket yet: the logon waits";
  EXPECT_EQ(host->SendFrame(FrameKind::Ordinary, hostsim::EncodeFrame("Msg=3341\x01")),
            TSendResult::Dropped);

  ASSERT_TRUE(TickUntil(*session, [&] { return server.Frames().size() >= 2; }));
  // The reply's key ends the handshake at every tick; the logon never comes again.
  for (int i = 0; i < 3; ++i) SuperviseHostLink(*session);
  ASSERT_TRUE(server.WaitForFrames(2, 5s));
  ASSERT_TRUE(WaitFor([&] { return session->GetEncryption() == "KEY"; }));
  const auto codes = Codes(server);
  // The handshake comes first although the logon was made before there was a link.
  EXPECT_EQ(codes[0], "3361");
  EXPECT_EQ(codes[1], "3362");
  EXPECT_EQ(std::count(codes.begin(), codes.end(), "3362"), 1);
  // The held bytes are cleared once they are sent, so a later link does not repeat them.
  EXPECT_EQ(host->PendingLogonBytes(), 0);

  // Once the link is up a logon goes straight out.
  EXPECT_EQ(host->SendFrame(FrameKind::Logon, LogonFrame()), TSendResult::Sent);
  EXPECT_EQ(host->SendFrame(FrameKind::Ordinary, hostsim::EncodeFrame("Msg=3341\x01")),
            TSendResult::Sent);
  ASSERT_TRUE(WaitFor([&] {
    const auto now = Codes(server);
    // Two logons are the held one and the direct one. The single 3341 shows that the one dropped
    // earlier was not queued after all.
    return std::count(now.begin(), now.end(), "3362") == 2 &&
           std::count(now.begin(), now.end(), "3341") == 1;
  }));

  // The file is read while tracing is still on, as its name is asked for here.
  const auto dumps = LogonDumps(testing::ReadWholeFile(CurrentTraceFileName()));
  ResetDebugSwitches();
  ShutdownTrace();
  // Stops the test on a wrong count, since both entries are indexed below.
  ASSERT_EQ(dumps.size(), 2u);
  // The search starts after the prefix, because "Hst.send: " has a dot of its own. The held
  // logon's dump has no other dot, while the direct one ends in a run of padding dots.
  EXPECT_EQ(dumps[0].find('.', std::string("Hst.send: ").size()), std::string::npos) << dumps[0];
  EXPECT_NE(dumps[1].find(std::string(20, '.') + "|"), std::string::npos) << dumps[1];
  // The password is in both frames but must not reach the trace.
  for (const auto& dump : dumps) EXPECT_EQ(dump.find("secret"), std::string::npos) << dump;
}

TEST_F(ConnectionTest, SendOnASocketNotConnectedReportsItAndArmsTheHostCycle) {
  auto host = ReadyHost(*session, std::to_string(hostsim::SimServer::RefusedPort()));
  // Makes a socket but does not connect it, which gives a different answer from having no socket:
  // NotConnected and not Dropped. Trigger is cleared first so that the failed send has to be what
  // sets it.
  host->CreateInitSocket();
  host->Trigger = false;
  EXPECT_EQ(host->SendFrame(FrameKind::Ordinary, hostsim::EncodeFrame("Msg=3341\x01")),
            TSendResult::NotConnected);
  EXPECT_TRUE(host->Trigger);
  EXPECT_EQ(host->SendFrame(FrameKind::Logon, LogonFrame()), TSendResult::Held);
  EXPECT_GT(host->PendingLogonBytes(), 0);
  // Once a connection is being destroyed a send is dropped before its state is looked at, so no
  // new cycle begins.
  host->Destroying = true;
  EXPECT_EQ(host->SendFrame(FrameKind::Ordinary, hostsim::EncodeFrame("Msg=3341\x01")),
            TSendResult::Dropped);
}

TEST_F(ConnectionTest, SendersNeverMeetAFreedConnection) {
  hostsim::SimServer server("host");
  auto host = ReadyHost(*session, server.portText());
  ASSERT_TRUE(TickUntil(*session, [&] { return host->SocketState() == TSocketState::Connected; }));
  InstallConnectionServices(*session);
  // Leaves the session's pointer as the one that keeps the connection, so the disconnect below can
  // free it while senders are in the middle of a call.
  host.reset();
  std::atomic<bool> stop{false};
  std::atomic<int> sent{0};
  std::vector<std::thread> senders;
  for (int i = 0; i < 3; ++i) {
    senders.emplace_back([&] {
      while (!stop) {
        if (SendFrame(*session, TPriceSource::psHost, FrameKind::Ordinary,
                      hostsim::EncodeFrame("Msg=3341\x01"))) {
          ++sent;
        }
      }
    });
  }
  // Makes sure that the senders are really at work when the connections go away.
  ASSERT_TRUE(WaitFor([&] { return sent > 20; }));
  DisconnectConnections(*session);
  EXPECT_EQ(session->HostConnection.load(), nullptr);
  // With no connection left a send returns false, so the threads go on harmlessly until they are
  // told to stop.
  EXPECT_FALSE(SendFrame(*session, TPriceSource::psHost, FrameKind::Ordinary,
                         hostsim::EncodeFrame("Msg=3341\x01")));
  stop = true;
  for (auto& sender : senders) sender.join();
  // The server seeing its client leave shows that the socket was closed and not just forgotten by
  // the session.
  EXPECT_TRUE(server.WaitForClientGone(5s));
}

int OpenDescriptors() {
  int count = 0;
  // Walking the folder opens a descriptor of its own. It is counted in each call, so it cancels
  // out when two counts are compared.
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    ++count;
  }
  return count;
}

TEST_F(ConnectionTest, FiftyResetsAndReconnectsLeaveTheDescriptorCountFlat) {
  hostsim::SimServer server("host");
  auto host = ReadyHost(*session, server.portText());
  const auto connectedTo = [&](int accepted) {
    return server.Accepted() == accepted && host->SocketState() == TSocketState::Connected;
  };
  ASSERT_TRUE(TickUntil(*session, [&] { return connectedTo(1); }));
  // Taken with one link up, so the descriptors of a live connection belong to the baseline.
  const int baseline = OpenDescriptors();
  // The cycle number is also the accept count to wait for: the first link was 1, and fifty resets
  // lead to 2 through 51.
  for (int cycle = 2; cycle <= 51; ++cycle) {
    server.Reset();
    ASSERT_TRUE(WaitFor([&] { return host->Trigger.load(); })) << cycle;
    ASSERT_TRUE(TickUntil(*session, [&] { return connectedTo(cycle); })) << cycle;
  }
  EXPECT_EQ(OpenDescriptors(), baseline);
}

TEST_F(ConnectionTest, CloseRequestFreesBothConnectionsWithOneCallbackEach) {
  session->HostConnection = std::make_shared<TConnection>(*session, TPriceSource::psHost);
  session->PriceConnection = std::make_shared<TConnection>(*session, TPriceSource::psPriceFeed);
  session->RequestCloseConnections();
  // The request just sets a flag. The next heartbeat frees the connections and clears it, which is
  // why the second heartbeat reports nothing.
  session->HeartbeatTimer();
  EXPECT_EQ(session->HostConnection.load(), nullptr);
  EXPECT_EQ(session->PriceConnection.load(), nullptr);
  EXPECT_FALSE(session->CloseRequested);
  // Both report 3 to 4 although neither had connected, so the callbacks do not depend on the real
  // socket state.
  EXPECT_EQ(TakeLinkStates(), (std::vector<LinkState>{{kHost, 3, 4}, {kPrice, 3, 4}}));
  session->HeartbeatTimer();
  EXPECT_TRUE(TakeLinkStates().empty());
}

TEST_F(ConnectionTest, PriceLinkDownIsReportedOncePerLoss) {
  // The price side is left alone until the session is logged on, so this has to be set for the
  // steps below to have any effect.
  session->LoggedOn = true;
  session->LogonSucceeded = true;
  session->SetEncryption("KEY");
  session->PriceAddresses.AddAddress(
      TAddressItem::FromTexts("127.0.0.1", std::to_string(hostsim::SimServer::RefusedPort())));
  auto price = std::make_shared<TConnection>(*session, TPriceSource::psPriceFeed);
  price->Trigger = true;
  price->TriggerInterval = 50;  // the cycle itself stays out of the way
  session->PriceConnection = price;
  for (int i = 0; i < 6; ++i) SupervisePriceLink(*session);
  // Six steps give one pair, 2 to 5 and 5 to 4: LinkDownReported holds back the others until it is
  // cleared.
  EXPECT_EQ(TakeLinkStates(), (std::vector<LinkState>{{kPrice, 2, 5}, {kPrice, 5, 4}}));
  // A new loss after the link was up is reported again.
  price->LinkDownReported = false;
  SupervisePriceLink(*session);
  EXPECT_EQ(TakeLinkStates(), (std::vector<LinkState>{{kPrice, 2, 5}, {kPrice, 5, 4}}));
}

TEST_F(ConnectionTest, PriceFeedDoesNothingWhileNotLoggedOn) {
  TConnection price(*session, TPriceSource::psPriceFeed);
  price.Trigger = true;
  price.TriggerCounter = 1;
  for (int i = 0; i < 10; ++i) price.TriggerConnection();
  // The counter has not moved after ten ticks, so the early return comes before the counting as
  // well as before the handshake.
  EXPECT_EQ(price.TriggerCounter, 1);
  EXPECT_FALSE(price.HandshakeOutstanding);
}

// Handshakes at each of `ticks` ticks of a connection with no socket: the tick numbers at
// which one was done.
std::vector<int> HandshakeTicks(TConnection& connection, int ticks) {
  std::vector<int> done;
  for (int tick = 1; tick <= ticks; ++tick) {
    // Cleared before each tick, so a flag found set afterwards belongs to that tick and not to an
    // earlier one.
    connection.HandshakeOutstanding = false;
    connection.TriggerConnection();
    if (connection.HandshakeOutstanding) done.push_back(tick);
  }
  return done;
}

TEST_F(ConnectionTest, HandshakeScheduleTable) {
  struct Case {
    const char* name;
    TPriceSource source;
    bool keySet, loggedOn, downloading, updatesLocked, enabled;
    int interval, timeout, ticks;
    const char* appID;
    std::vector<int> expected;
  };
  constexpr auto host = TPriceSource::psHost;
  constexpr auto price = TPriceSource::psPriceFeed;
  // While logged on, an interval of 10 gives ticks 10, 20 and 30; before that, 2 gives 2, 4 and 6.
  // An interval of 0 gives none, except during a download for the host or with updates locked for
  // the price side, when each tick does one. A timeout of 0 stops the handshakes in all three of
  // its cases.
  const std::vector<Case> cases = {
      {"no key yet: every tick", host, false, false, false, false, false, 10, 20, 4, "", {1, 2, 3, 4}},
      {"logged on, 10 and 20", host, true, true, false, false, true, 10, 20, 30, "", {10, 20, 30}},
      {"not logged on, 2 and 5", host, true, false, false, false, true, 2, 5, 6, "", {2, 4, 6}},
      {"not logged on, NORQPLX", host, true, false, false, false, true, 2, 5, 6, "NORQPLX", {}},
      {"interval 0, downloading", host, true, true, true, false, false, 0, 20, 3, "", {1, 2, 3}},
      {"interval 0, timeout 0, downloading", host, true, true, true, false, false, 0, 0, 3, "", {}},
      {"interval 0, logged on, idle", host, true, true, false, false, false, 0, 20, 3, "", {}},
      {"timeout 0, logged on", host, true, true, false, false, true, 10, 0, 25, "", {}},
      {"price, updates locked", price, true, true, false, true, false, 0, 20, 3, "", {1, 2, 3}},
      {"price, downloading is the host's rule", price, true, true, true, false, false, 0, 20, 3, "", {}},
  };
  for (const Case& c : cases) {
    // "NONE" stands for no key yet. The host then does a handshake at each tick, even with
    // HandshakeEnabled off.
    session->SetEncryption(c.keySet ? "KEY" : "NONE");
    session->LoggedOn = c.loggedOn;
    session->Downloading = c.downloading;
    if (c.updatesLocked) session->HeldUpdates.Lock();
    session->AppID = c.appID;
    // A new connection for each row keeps the tick counters of one case out of the next.
    TConnection connection(*session, c.source);
    connection.Connected = true;
    connection.HandshakeEnabled = c.enabled;
    connection.HandshakeInterval = c.interval;
    connection.HandshakeTimeout = c.timeout;
    EXPECT_EQ(HandshakeTicks(connection, c.ticks), c.expected) << c.name;
    // Undoes the lock before the next row, which expects no handshakes on the same price side.
    if (c.updatesLocked) session->HeldUpdates.UnloadUpdates();
  }
}

TEST_F(ConnectionTest, ReadyMakesBothConnectionsFromTheNewestAddressAndDisconnectFreesThem) {
  const std::string port = std::to_string(hostsim::SimServer::RefusedPort());
  // The extra digit makes the older entry's port differ, so the check on the port shows which
  // address was used.
  session->HostAddresses.AddAddress(TAddressItem::FromTexts("127.0.0.1", "1" + port));
  session->HostAddresses.AddAddress(TAddressItem::FromTexts("127.0.0.1", port));
  // The host side is made before the missing price address is noticed, so the throw leaves a
  // half-finished setup that a later call completes.
  EXPECT_THROW(ReadyConnections(*session), std::runtime_error) << "no price address yet";
  ASSERT_NE(session->HostConnection.load(), nullptr) << "the host connection is kept";
  EXPECT_EQ(session->HostConnection.load()->Port(), port) << "the address added last";
  EXPECT_TRUE(session->HostConnectionCreated());

  session->PriceAddresses.AddAddress(TAddressItem::FromTexts("127.0.0.1", port));
  ReadyConnections(*session);
  auto price = session->PriceConnection.load();
  ASSERT_NE(price, nullptr);
  EXPECT_EQ(price->Port(), port);
  // Only the host starts out armed, as the price side has to wait for the logon.
  EXPECT_TRUE(session->HostConnection.load()->Trigger);
  EXPECT_FALSE(price->Trigger);
  EXPECT_EQ(price->ReconnectState, TProcessReconnectState::prsCreateInit);
  // Turns the heartbeat off again so that it does not move the connections while the test looks at
  // them.
  session->SessionTimer.SetEnabled(false);

  // The kind of connection is chosen when it is made, so SSL and the certificate have to be set
  // before the next ReadyConnections.
  session->PriceSSL = true;
  session->PriceCertName = "/certificates/ca.pem";
  // Gives up the test's own reference, so that the disconnect can free the old price connection.
  price.reset();
  DisconnectConnections(*session);
  EXPECT_FALSE(session->HostConnectionCreated());
  EXPECT_FALSE(session->PriceConnectionCreated());
  EXPECT_TRUE(TakeLinkStates().empty()) << "a disconnect tells the caller nothing";
  ReadyConnections(*session);
  session->SessionTimer.SetEnabled(false);
  EXPECT_EQ(dynamic_cast<TSSLConnection*>(session->HostConnection.load().get()), nullptr);
  // The raw pointer outlives the temporary shared pointer because the session still owns the
  // connection.
  const auto* ssl = dynamic_cast<TSSLConnection*>(session->PriceConnection.load().get());
  ASSERT_NE(ssl, nullptr) << "the side with SSL set gets an SSL connection";
  EXPECT_EQ(ssl->CertificateName(), "/certificates/ca.pem");
}

}  // namespace
}  // namespace razadur
