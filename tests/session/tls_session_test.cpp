// Sessions through the exports with both links over TLS, against the simulated host and price
// feed in TLS mode with certificates made for each test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "hostsim/certificates.h"
#include "hostsim/logon_host.h"
#include "hostsim/sim_server.h"
#include "platform/corvalinx_library.h"
#include "razadur.h"
#include "session/session.h"
#include "support/simulated_session.h"
#include "support/callback_fixture.h"
#include "support/session_fixture.h"

namespace razadur {
namespace {

using hostsim::LogonHost;

constexpr const char* kUser = "trader1";
constexpr const char* kPassword = "Clear9Secret";
constexpr std::chrono::seconds kLinkLimit{30};

class TlsSessionTest : public FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    logonHost.AddUser(kUser, kPassword);
    logonHost.SetKeyReply(LogonHost::KeyReply::WithKey, "TLSKEY-51c2");
    logonHost.SetAcceptFields({{"TA", "ACC1"}, {"Txt", "Welcome"}, {"Flg", "05C000000"}});
  }
  void TearDown() override {
    nqLogOff();
    FrameTest::TearDown();
  }

  // A session with both links over TLS, trusting `caFile`, ready.
  void StartSession(const std::string& caFile) {
    ASSERT_NO_FATAL_FAILURE(testing::StartSimulatedSession(hostServer, priceServer));
    nqEnable(0xFF);
    ASSERT_EQ(nqRegisterLinkStateCallback(nqPriceStateChange, testing::Recorder<nqPriceStateChange>()),
              NQ_SUCCESS);
    ASSERT_EQ(nqSetSSL('Y'), NQ_SUCCESS);
    ASSERT_EQ(nqSetPDDSSL('Y'), NQ_SUCCESS);
    ASSERT_EQ(nqSetSSLCertificateName(caFile.c_str()), NQ_SUCCESS);
    ASSERT_EQ(nqSetPDDSSLCertificateName(caFile.c_str()), NQ_SUCCESS);
    session = Session();
    library = session->SSLLibrary;
    ASSERT_EQ(nqReady(), NQ_SUCCESS);
  }

  // The link-state callbacks of one kind seen so far, as {previous, new}.
  std::vector<std::pair<int, int>> LinkStates(std::int32_t kind) {
    for (auto& entry : testing::Deliveries::Instance().Take()) seen.push_back(std::move(entry));
    std::vector<std::pair<int, int>> states;
    for (const auto& entry : seen) {
      if (entry.kind == kind && entry.payload.size() >= 2) {
        states.emplace_back(static_cast<int>(entry.payload[0]), static_cast<int>(entry.payload[1]));
      }
    }
    return states;
  }
  bool Seen(std::int32_t kind) {
    for (auto& entry : testing::Deliveries::Instance().Take()) seen.push_back(std::move(entry));
    return std::any_of(seen.begin(), seen.end(), [&](const auto& entry) { return entry.kind == kind; });
  }
  bool WaitForFrame(const std::string& code, hostsim::SimServer& server) {
    return testing::WaitFor([&] {
      const auto frames = server.Frames();
      return std::any_of(frames.begin(), frames.end(), [&](const auto& frame) { return frame.code == code; });
    },
                            kLinkLimit);
  }

  testing::TempFolder certificateFolder;
  hostsim::CertificateFiles certificates = hostsim::MakeCertificates(certificateFolder.path().string());
  hostsim::SimServer hostServer{"host", {certificates.serverFile, ""}};
  hostsim::SimServer priceServer{"price", {certificates.serverFile, ""}};
  LogonHost logonHost{hostServer, &priceServer};
  std::vector<testing::DeliveredCallback> seen;
  TClassAPI* session = nullptr;
  std::shared_ptr<platform::CorvalinxLibrary> library;
};

// Logon, download end and the price link, all over TLS; the logon's encryption used the one
// library handle that the SSL sockets hold.
TEST_F(TlsSessionTest, LogonOverTlsOnBothLinks) {
  StartSession(certificates.caFile);
  ASSERT_TRUE(testing::WaitFor([this] { return session->GetEncryption() != "NONE"; }, kLinkLimit));
  TLogonRec record{};
  std::strcpy(record.UserName, kUser);
  std::strcpy(record.Password, kPassword);
  record.FullDownload = 'N';
  record.ClientReport = 'N';
  ASSERT_EQ(nqLogOn(&record), NQ_SUCCESS);
  ASSERT_TRUE(testing::WaitFor([this] { return session->LoggedOn.load(); }, kLinkLimit));
  const auto logons = logonHost.Logons();
  ASSERT_EQ(logons.size(), 1u);
  EXPECT_EQ(logons[0].password, kPassword);
  EXPECT_EQ(session->SSLLibrary, library) << "one handle of the library for the whole session";
  EXPECT_GT(library.use_count(), 2) << "held by the session and its SSL sockets";

  ASSERT_TRUE(hostServer.SendFrame(std::string("Msg=3620\x01")));
  ASSERT_TRUE(WaitForFrame("0201", priceServer));
  ASSERT_TRUE(WaitForFrame("0066", priceServer));
  EXPECT_TRUE(testing::WaitFor([&] {
    const auto states = LinkStates(nqPriceStateChange);
    return std::find(states.begin(), states.end(), std::pair{2, 3}) != states.end();
  },
                               kLinkLimit));
  EXPECT_EQ(hostServer.HandshakeFailures(), 0);
  EXPECT_EQ(priceServer.HandshakeFailures(), 0);

  // A close by the host gives one closed callback; the link comes back and logs on again.
  hostServer.CloseClean();
  ASSERT_TRUE(testing::WaitFor([&] { return logonHost.Logons().size() == 2; }, kLinkLimit));
  const auto states = LinkStates(nqHostLinkStateChange);
  EXPECT_EQ(std::count(states.begin(), states.end(), std::pair{3, 4}), 1);
}

// A server whose certificate the session cannot verify is never logged on to; the reason
// reaches the error log.
TEST_F(TlsSessionTest, UntrustedServerIsRefusedWithAClearReason) {
  testing::TempFolder otherFolder;
  const auto other = hostsim::MakeCertificates(otherFolder.path().string());
  StartSession(other.caFile);
  ASSERT_TRUE(testing::WaitFor([&] { return hostServer.HandshakeFailures() >= 1; }, kLinkLimit));
  EXPECT_EQ(session->GetEncryption(), "NONE");
  EXPECT_TRUE(hostServer.Frames().empty());
  EXPECT_TRUE(testing::WaitFor([&] {
    return testing::ReadWholeFile(folder.file("NORQDLLerror.log"))
               .find("Certificate verification failed") != std::string::npos;
  },
                               kLinkLimit));
}

}  // namespace
}  // namespace razadur
