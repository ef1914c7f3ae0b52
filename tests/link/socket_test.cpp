/*
 * Runs TWSocket against a simulated host on the loopback address and checks the order of its
 * events, the bytes it delivers and the state it ends in. The handlers that RecordingSocket
 * attaches write events and bytes under one mutex, while the test thread polls copies of them
 * through WaitFor. Tests that compare the whole event list first wait for its last entry.
 * ConnectTo supplies address, port and protocol ahead of its Connect.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "hostsim/sim_server.h"
#include "link/wsocket.h"
#include "support/test_support.h"

namespace razadur {
namespace {

using namespace std::chrono_literals;

// A socket whose handlers record what they see, as a connection would attach them.
class RecordingSocket {
 public:
  explicit RecordingSocket(int readSize = 8192) : readSize_(readSize) {
    socket.OnChangeState = [this](TWSocket& sender, TSocketState, TSocketState to) {
      Note(std::string("state ") + SocketStateName(to));
      if (to == TSocketState::Opened) sender.SetOpenedEvent();
      if (to == TSocketState::Connecting) sender.SetConnectingEvent();
    };
    socket.OnSessionConnected = [this](TWSocket&, std::uint16_t) { Note("connected"); };
    socket.OnSessionClosed = [this](TWSocket&, std::uint16_t) { Note("closed"); };
    socket.OnDataAvailable = [this](TWSocket& sender, std::uint16_t) {
      std::string chunk(static_cast<std::size_t>(readSize_), '\0');
      const int got = sender.Receive(chunk.data(), readSize_);
      if (got > 0) {
        std::lock_guard lock(mutex_);
        received_.append(chunk, 0, static_cast<std::size_t>(got));
        // Runs of reads collapse into one entry, so the expected lists don't depend on how the
        // bytes were split. Pushed directly because Note would lock mutex_ a second time, and
        // std::mutex isn't recursive.
        if (events_.empty() || events_.back() != "data") events_.push_back("data");
      }
    };
  }

  void ConnectTo(std::uint16_t port) {
    socket.SetAddr("127.0.0.1");
    socket.SetPort(std::to_string(port));
    socket.SetProto("tcp");
    socket.Connect();
  }
  std::vector<std::string> Events() {
    std::lock_guard lock(mutex_);
    return events_;
  }
  std::string Received() {
    std::lock_guard lock(mutex_);
    return received_;
  }
  bool Saw(const std::string& event) {
    auto events = Events();
    return std::find(events.begin(), events.end(), event) != events.end();
  }

  // Declared after the records its handlers write, so it goes (and joins its thread) first.
 private:
  int readSize_;
  std::mutex mutex_;
  std::vector<std::string> events_;
  std::string received_;

 public:
  TWSocket socket{nullptr};

 private:
  void Note(std::string event) {
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(event));
  }
};

// Counts the entries of /proc/self/fd, so it needs Linux. The descriptor that the listing itself
// opens is in both counts and cancels out when two are compared.
int OpenDescriptors() {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

TEST(SocketTest, ConnectDataAndPeerCloseArriveInOrder) {
  hostsim::SimServer host("host");
  RecordingSocket client;
  client.ConnectTo(host.port());
  ASSERT_TRUE(testing::WaitFor([&] { return client.Saw("connected"); }));
  EXPECT_EQ(client.socket.State(), TSocketState::Connected);
  ASSERT_TRUE(host.SendRaw("hello"));
  ASSERT_TRUE(testing::WaitFor([&] { return client.Received() == "hello"; }));
  host.CloseClean();
  ASSERT_TRUE(testing::WaitFor([&] { return client.Saw("closed"); }));
  EXPECT_EQ(client.Events(), (std::vector<std::string>{"state Opened", "state Connecting",
                                                       "state Connected", "connected", "data",
                                                       "state Closed", "closed"}));
  EXPECT_EQ(client.socket.State(), TSocketState::Closed);
}

TEST(SocketTest, PeerCloseWithUnreadBytesDeliversEveryByteBeforeTheClose) {
  hostsim::SimServer host("host");
  RecordingSocket client(100);  // a handler that reads little per call
  client.ConnectTo(host.port());
  ASSERT_TRUE(host.WaitForAccepted(1, 10s));
  ASSERT_TRUE(testing::WaitFor([&] { return client.Saw("connected"); }));
  std::string bytes;
  // At 100 bytes per read this takes at least 200 calls, so a close that overtook them would cut
  // Received() short.
  for (int i = 0; i < 20000; ++i) bytes += static_cast<char>('a' + i % 26);
  ASSERT_TRUE(host.SendRaw(bytes));
  host.CloseClean();
  ASSERT_TRUE(testing::WaitFor([&] { return client.Saw("closed"); }));
  EXPECT_EQ(client.Received(), bytes);
  const auto events = client.Events();
  EXPECT_EQ(events.back(), "closed");
  EXPECT_EQ(events[events.size() - 3], "data");
}

// A link that never came up reports neither connected nor closed, only the state changes.
TEST(SocketTest, RefusedConnectClosesWithoutConnecting) {
  RecordingSocket client;
  client.ConnectTo(hostsim::SimServer::RefusedPort());
  ASSERT_TRUE(testing::WaitFor([&] { return client.Saw("state Closed"); }));
  EXPECT_EQ(client.Events(),
            (std::vector<std::string>{"state Opened", "state Connecting", "state Closed"}));
  EXPECT_EQ(client.socket.Send("x", 1), -1);
}

TEST(SocketTest, FiftyConnectResetCyclesLeaveTheDescriptorCountFlat) {
  hostsim::SimServer host("host");
  // Taken with the host already running, so its own descriptors are in both counts; one lost per
  // cycle would show as 50 more at the end.
  const int before = OpenDescriptors();
  for (int cycle = 1; cycle <= 50; ++cycle) {
    RecordingSocket client;
    client.ConnectTo(host.port());
    // Accepted connections add up over the host's life, so the cycle number is the total to wait
    // for.
    ASSERT_TRUE(host.WaitForAccepted(cycle, 10s));
    ASSERT_TRUE(testing::WaitFor([&] { return client.Saw("connected"); })) << cycle;
    host.Reset();
    ASSERT_TRUE(testing::WaitFor([&] { return client.Saw("closed"); })) << cycle;
  }
  EXPECT_EQ(OpenDescriptors(), before);
}

TEST(SocketTest, LocalCloseAndReconnectReuseTheSocket) {
  hostsim::SimServer host("host");
  RecordingSocket client;
  client.ConnectTo(host.port());
  ASSERT_TRUE(testing::WaitFor([&] { return client.Saw("connected"); }));
  EXPECT_EQ(client.socket.Send("abcd", 4), 4);
  ASSERT_TRUE(testing::WaitFor([&] { return host.ClientConnected(); }));
  client.socket.Close();
  // Checked without waiting: Close has to reach this state before it returns.
  EXPECT_EQ(client.socket.State(), TSocketState::Closed);
  EXPECT_TRUE(host.WaitForClientGone(10s));
  client.socket.Connect();  // the close reset the address and port
  EXPECT_EQ(client.socket.State(), TSocketState::Closed);
  client.ConnectTo(host.port());
  EXPECT_TRUE(host.WaitForAccepted(2, 10s));
}

TEST(SocketTest, PortTextsOutsideTheRangeAreRefused) {
  struct Case {
    const char* text;
    bool assigned;
  };
  // Valid ports run from 1 to 65535; a leading blank is tolerated, and a number too long for 32
  // bits must be refused rather than wrap into the range.
  for (const Case& c : {Case{"1", true}, Case{" 65535", true}, Case{"0", false},
                        Case{"65536", false}, Case{"70000", false}, Case{"99999999999999", false}}) {
    // A new socket per case, so a port accepted earlier can't make a refused one look assigned.
    TWSocket socket(nullptr);
    socket.SetPort(c.text);
    EXPECT_EQ(socket.PortAssigned(), c.assigned) << c.text;
  }
}

TEST(SocketTest, SendCutShortThroughTheRetriesClosesTheLink) {
  hostsim::SimServer host("host");
  host.SetSilent(true);
  RecordingSocket client;
  client.ConnectTo(host.port());
  ASSERT_TRUE(testing::WaitFor([&] { return client.Saw("connected"); }));
  // 64 MiB is 67108864 bytes: more than the socket takes while the host is silent, yet within the
  // int that Send is given.
  const std::string big(64 * 1024 * 1024, 'z');
  const int sent = client.socket.Send(big.data(), static_cast<int>(big.size()));
  EXPECT_GT(sent, 0);
  EXPECT_LT(sent, static_cast<int>(big.size()));
  // Send itself closes the link before it returns the partial count, so neither this check nor the
  // next one waits.
  EXPECT_EQ(client.socket.State(), TSocketState::Closed);
  EXPECT_TRUE(client.Saw("state Closed"));
}

}  // namespace
}  // namespace razadur
