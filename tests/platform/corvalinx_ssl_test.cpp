// The SSL socket entry points of libCorvalinx.so against the simulated server in TLS mode,
// with certificates made for each test.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <thread>
#include <vector>

#include "corvalinx.h"
#include "hostsim/certificates.h"
#include "hostsim/frame_codec.h"
#include "hostsim/sim_server.h"
#include "support/test_support.h"

namespace razadur {
namespace {

constexpr auto kLimit = std::chrono::seconds(20);

// Each test gets its own server, certificates and handles. Members are built in the order they are
// declared, and that order matters: the certificates are made in folder, and the server starts
// with one of them. TearDown runs before the members are destroyed, so the handles are closed
// while the server still exists.
class CorvalinxSSLTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // Handles a test has closed itself are closed again here, so SSL_Close must put up with a
    // number it no longer knows.
    for (const int handle : handles) SSL_Close(handle);
  }

  // Keeps the handle for TearDown, which closes it even when an ASSERT ends the test early.
  int NewHandle() {
    const int handle = SSL_GetHandle();
    handles.push_back(handle);
    return handle;
  }

  // A handle connected to the server, trusting the test CA.
  int Connected(hostsim::SimServer& to, const std::string& host = "127.0.0.1") {
    const int handle = NewHandle();
    SSL_SetKeepAlive(handle, 1);
    // A failed connect is recorded as a test failure but the handle is still returned, as gtest's
    // fatal ASSERT macros cannot be used in a function that returns a value.
    EXPECT_EQ(SSL_Connect(handle, host.c_str(), to.port(), 10, certificates.caFile.c_str()), 1)
        << SSL_GetLastError(handle);
    return handle;
  }

  // Reads until `wanted` bytes have come, the peer closed or an error other than a timeout.
  std::string ReadBytes(int handle, std::size_t wanted) {
    std::string got;
    // Bytes can come in pieces: a reply of 3000 characters needs at least three reads of this
    // 1000-byte buffer.
    char buffer[1000];
    const auto deadline = std::chrono::steady_clock::now() + kLimit;
    while (got.size() < wanted && std::chrono::steady_clock::now() < deadline) {
      const int count = SSL_Read(handle, buffer, sizeof buffer);
      if (count > 0) got.append(buffer, static_cast<std::size_t>(count));
      // 0 means the peer closed. A timeout is the one negative result that goes round again, so a
      // slow server costs only time, up to the deadline. The text returned may then be short, and
      // the caller's comparison shows it.
      if (count == 0 || (count < 0 && SSL_GetLastErrorValue(handle) != SSL_READ_TIMEOUT_CODE)) break;
    }
    return got;
  }

  testing::TempFolder folder;
  hostsim::CertificateFiles certificates = hostsim::MakeCertificates(folder.path().string());
  hostsim::SimServer server{"host", {certificates.serverFile, ""}};
  std::vector<int> handles;
};

TEST_F(CorvalinxSSLTest, HandlesAreNewAndNeverZero) {
  const int first = NewHandle();
  const int second = NewHandle();
  EXPECT_NE(first, 0);
  EXPECT_NE(second, 0);
  EXPECT_NE(first, second);
  EXPECT_STREQ(SSL_GetLastError(first), "");
  EXPECT_EQ(SSL_GetLastErrorType(first), SSL_ERROR_KIND_NONE);
}

TEST_F(CorvalinxSSLTest, ConnectWriteReadAndServerClose) {
  // Both names reach the same server and must both be covered by its certificate; the second round
  // also shows that the server takes a new session after a clean close.
  for (const std::string host : {"127.0.0.1", "localhost"}) {
    const int handle = Connected(server, host);
    const std::string frame = hostsim::EncodeFrame("Msg=3361\x01");
    ASSERT_EQ(SSL_Write(handle, frame.data(), static_cast<int>(frame.size())),
              static_cast<int>(frame.size()));
    ASSERT_TRUE(server.WaitForFrames(1, kLimit));
    EXPECT_EQ(server.Frames().back().code, "3361");

    const std::string reply = hostsim::EncodeFrame(std::string(3000, 'r'));
    ASSERT_TRUE(server.SendFrame(std::string(3000, 'r')));
    EXPECT_EQ(ReadBytes(handle, reply.size()), reply);

    // A close by the server reads as 0, and nothing more goes out.
    server.CloseClean();
    char buffer[1000];
    // Starts below zero, and the wait goes on while reads fail, since a read can time out before
    // the close arrives.
    int count = -1;
    ASSERT_TRUE(testing::WaitFor([&] {
      count = SSL_Read(handle, buffer, sizeof buffer);
      return count >= 0;
    },
                                 kLimit));
    EXPECT_EQ(count, 0);
    EXPECT_EQ(SSL_Write(handle, "x", 1), -1);
    SSL_Close(handle);
    EXPECT_STREQ(SSL_GetLastError(handle), "Unknown SSL handle");
    EXPECT_EQ(SSL_Read(handle, buffer, sizeof buffer), -1);
    EXPECT_EQ(errno, ENOTCONN);
  }
}

TEST_F(CorvalinxSSLTest, ReadTimesOutWith10060AndTheSessionGoesOn) {
  const int handle = Connected(server);
  char buffer[1000];
  const auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(SSL_Read(handle, buffer, sizeof buffer), -1);
  EXPECT_EQ(errno, ETIMEDOUT);
  // The lower limit shows that the read waited for data and did not fail at once.
  EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(900));
  EXPECT_EQ(SSL_GetLastErrorValue(handle), SSL_READ_TIMEOUT_CODE);
  EXPECT_EQ(SSL_IsLastErrorBlocking(handle), 1);

  ASSERT_TRUE(server.SendFrame("after"));
  EXPECT_EQ(ReadBytes(handle, 7), hostsim::EncodeFrame("after"));
}

// Every refusal is a 0 with a text that says why; only those that retrying cannot mend lack
// "Host Unreachable".
TEST_F(CorvalinxSSLTest, RefusedConnectsSayWhy) {
  testing::TempFolder otherFolder;
  const auto otherCA = hostsim::MakeCertificates(otherFolder.path().string());
  // Shares a folder with otherCA, kept apart by the file prefix. The cases that use this server
  // trust its own CA, so only the host name can make the check fail.
  const auto otherName = hostsim::MakeCertificates(otherFolder.path().string(), {"other.example"}, "named-");
  hostsim::SimServer otherNameServer{"host", {otherName.serverFile, ""}};

  struct Case {
    const char* what;
    std::string host;
    int port;
    std::string caFile;
    std::string expected;
    int kind;
  };
  // Names under .invalid are reserved and never meant to resolve, so the unknown host does not
  // depend on the machine's network.
  const std::vector<Case> cases = {
      {"server signed by another CA", "127.0.0.1", server.port(), otherCA.caFile,
       "Certificate verification failed", SSL_ERROR_KIND_CERTIFICATE},
      {"certificate for another name", "127.0.0.1", otherNameServer.port(), otherName.caFile,
       "Certificate verification failed", SSL_ERROR_KIND_CERTIFICATE},
      {"host name not in the certificate", "localhost", otherNameServer.port(), otherName.caFile,
       "hostname mismatch", SSL_ERROR_KIND_CERTIFICATE},
      {"test CA not in the system store", "127.0.0.1", server.port(), "",
       "Certificate verification failed", SSL_ERROR_KIND_CERTIFICATE},
      {"missing CA file", "127.0.0.1", server.port(), folder.file("absent.pem"),
       "Cannot load CA certificates from", SSL_ERROR_KIND_USAGE},
      {"nothing listening", "127.0.0.1", hostsim::SimServer::RefusedPort(), certificates.caFile,
       "Host Unreachable", SSL_ERROR_KIND_SOCKET},
      {"unknown host", "no-such-host.invalid", server.port(), certificates.caFile,
       "Host Unreachable", SSL_ERROR_KIND_SOCKET},
      {"port 0", "127.0.0.1", 0, certificates.caFile, "Invalid port 0", SSL_ERROR_KIND_USAGE},
      {"no host", "", server.port(), certificates.caFile, "No host specified", SSL_ERROR_KIND_USAGE},
  };
  for (const Case& c : cases) {
    const int handle = NewHandle();
    EXPECT_EQ(SSL_Connect(handle, c.host.c_str(), c.port, 10, c.caFile.c_str()), 0) << c.what;
    const std::string text = SSL_GetLastError(handle);
    EXPECT_NE(text.find(c.expected), std::string::npos) << c.what << ": " << text;
    EXPECT_EQ(SSL_GetLastErrorType(handle), c.kind) << c.what;
    EXPECT_EQ(SSL_Write(handle, "x", 1), -1) << c.what;
  }
  // The server saw the certificate refusals as failed handshakes.
  EXPECT_TRUE(testing::WaitFor([&] { return server.HandshakeFailures() >= 2; }, kLimit));

  const int connected = Connected(server);
  // The arguments are those that have just worked, so the state of the handle is the only reason
  // left for the refusal.
  EXPECT_EQ(SSL_Connect(connected, "127.0.0.1", server.port(), 10, certificates.caFile.c_str()), 0);
  EXPECT_STREQ(SSL_GetLastError(connected), "Socket already in use");
}

TEST_F(CorvalinxSSLTest, ClientCertificateIsOfferedWhenNamed) {
  hostsim::SimServer demanding{"host", {certificates.serverFile, certificates.caFile}};
  const int withCertificate = NewHandle();
  // Named before SSL_Connect, as the certificate is presented during the handshake.
  SSL_SetClientCertName(withCertificate, certificates.clientFile.c_str());
  ASSERT_EQ(SSL_Connect(withCertificate, "127.0.0.1", demanding.port(), 10, certificates.caFile.c_str()), 1)
      << SSL_GetLastError(withCertificate);
  const std::string frame = hostsim::EncodeFrame("Msg=3361\x01");
  ASSERT_EQ(SSL_Write(withCertificate, frame.data(), static_cast<int>(frame.size())),
            static_cast<int>(frame.size()));
  EXPECT_TRUE(demanding.WaitForFrames(1, kLimit));
  EXPECT_EQ(demanding.HandshakeFailures(), 0);

  // Without one the server refuses the session; the client learns it at the connect or at
  // its first read, depending on the protocol version.
  const int without = NewHandle();
  // With TLS 1.3 the client's side of the handshake can finish before the server has judged the
  // client certificate, so SSL_Connect may return 1 here; the read then ends without a byte. With
  // TLS 1.2 the connect itself fails.
  const bool up = SSL_Connect(without, "127.0.0.1", demanding.port(), 10, certificates.caFile.c_str()) == 1;
  if (up) {
    EXPECT_EQ(ReadBytes(without, 1), "");
  }
  EXPECT_TRUE(testing::WaitFor([&] { return demanding.HandshakeFailures() == 1; }, kLimit));

  const int badFile = NewHandle();
  // A CA file will not do as a client certificate, and the connect must fail for it instead of
  // going on without one.
  SSL_SetClientCertName(badFile, certificates.caFile.c_str());
  EXPECT_EQ(SSL_Connect(badFile, "127.0.0.1", demanding.port(), 10, certificates.caFile.c_str()), 0);
  EXPECT_NE(std::string(SSL_GetLastError(badFile)).find("Cannot use the client certificate"),
            std::string::npos);
}

TEST_F(CorvalinxSSLTest, UnknownHandlesFailCleanly) {
  char buffer[16];
  EXPECT_STREQ(SSL_GetLastError(0), "Unknown SSL handle");
  EXPECT_EQ(SSL_GetLastErrorValue(-5), 10038);
  EXPECT_EQ(SSL_Read(0, buffer, sizeof buffer), -1);
  EXPECT_EQ(SSL_Write(0, buffer, 1), -1);
  EXPECT_EQ(SSL_Connect(0, "127.0.0.1", server.port(), 10, ""), 0);
  SSL_Close(0);
  SSL_SetKeepAlive(0, 1);
  SSL_SetClientCertName(0, "x");
  const int handle = Connected(server);
  // Bad arguments on a live session give -1. For a read, 0 would mislead the caller, as it stands
  // for a close by the peer.
  EXPECT_EQ(SSL_Read(handle, nullptr, 10), -1);
  EXPECT_EQ(SSL_Write(handle, buffer, 0), -1);
}

// A close while writers and a reader are inside their calls: every call returns, later
// ones fail, and nothing is used after it is freed (run under the sanitizers).
TEST_F(CorvalinxSSLTest, CloseDuringWritesAndReadsIsClean) {
  for (int round = 0; round < 10; ++round) {
    const int handle = Connected(server);
    std::atomic<int> written{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    const std::string frame = hostsim::EncodeFrame(std::string(700, 'w'));
    for (int writer = 0; writer < 3; ++writer) {
      threads.emplace_back([&] {
        while (!stop) {
          const int result = SSL_Write(handle, frame.data(), static_cast<int>(frame.size()));
          // Writers stop at the first failed write; a write that succeeds must have taken the
          // whole frame.
          if (result < 0) break;
          EXPECT_EQ(result, static_cast<int>(frame.size()));
          written += 1;
        }
      });
    }
    threads.emplace_back([&] {
      char buffer[1000];
      // Timeouts keep the reader going. It ends on 0 or on either of two error values, 10038 being
      // the one UnknownHandlesFailCleanly expects for a number that is no handle.
      while (!stop && SSL_Read(handle, buffer, sizeof buffer) != 0 &&
             SSL_GetLastErrorValue(handle) != 10057 && SSL_GetLastErrorValue(handle) != 10038) {
      }
    });
    ASSERT_TRUE(testing::WaitFor([&] { return written >= 5; }, kLimit));
    SSL_Close(handle);
    // stop is still false here, so the threads can end only through what their calls return after
    // the close; a call stuck inside the library would hang the join.
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(SSL_Write(handle, frame.data(), static_cast<int>(frame.size())), -1);
    stop = true;
  }
  // Whole frames only: the server's decoder saw no torn one before each close.
  for (const auto& received : server.Frames()) EXPECT_EQ(received.payload, std::string(700, 'w'));
}

}  // namespace
}  // namespace razadur
