/*
 * Checks the exports that change session settings: what is stored, what is traced and when a
 * change is refused. The fixture starts a fresh session in a temporary folder, and the tests call
 * an export and then read the session's fields directly, because many exports answer NQ_SUCCESS
 * even when they clamp or ignore the value. Connection settings are open only until the connection
 * that governs them exists. Client path, debug switches, trace and the prepared encryption letter
 * live outside the session, so they can outlast it.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "base/client_path.h"
#include "base/debug_switches.h"
#include "session/session.h"
#include "base/trace.h"
#include "link/connection.h"
#include "link/decompression.h"
#include "platform/paths.h"
#include "razadur.h"
#include "support/test_support.h"

namespace razadur {
namespace {

// Gives each test its own session and trace folder. The folder is a member, so it is destroyed
// only after TearDown has shut the trace down.
class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The path is set before nqInitialise so that the trace file of the new session is written to
    // the temporary folder.
    nqSetClientPath(folder.clientPath().c_str());
    ASSERT_EQ(nqInitialise('C', NQ_INTERFACE_VERSION, "TEST", "1", "", 1), NQ_SUCCESS);
    session = Session();
  }
  void TearDown() override {
    // All four are process-wide and would otherwise carry over into the next test.
    ReplaceSession(nullptr);
    ResetDebugSwitches();
    ShutdownTrace();
    SetClientPath("");
  }
  std::string TraceFile() { return testing::ReadWholeFile(CurrentTraceFileName()); }

  testing::TempFolder folder;
  // Borrowed from the process-wide session that SetUp creates. A test that replaces the session
  // must not go on using this pointer.
  TClassAPI* session = nullptr;
};

TEST_F(SettingsTest, ValuesAreClampedAsStored) {
  // One row per call: a label for failures, the call, a reader for the fields it changes and the
  // values expected there. The reader returns a list so that settings with one, two or four fields
  // compare in the same way.
  struct Case {
    const char* what;
    std::function<int()> set;
    std::function<std::vector<int>()> stored;
    std::vector<int> expected;
  };
  auto host = [this] {
    return std::vector<int>{session->HostHandShakeInterval, session->HostHandShakeTimeout};
  };
  auto price = [this] {
    return std::vector<int>{session->PriceHandShakeInterval, session->PriceHandShakeTimeout};
  };
  // The order is both intervals and then both time-outs, host before price, so a period of 15
  // reads as 15, 15, 30, 30.
  auto all = [this] {
    return std::vector<int>{session->HostHandShakeInterval, session->PriceHandShakeInterval,
                            session->HostHandShakeTimeout, session->PriceHandShakeTimeout};
  };
  // Reconnect times have a floor of 5. A handshake interval is held between 0 and 900, and a
  // positive time-out below twice the stored interval is raised to that: 1000/100 becomes
  // 900/1800, 30/40 becomes 30/60, while 30/1000 stays. A negative time-out becomes 0. The period
  // sets both sides, with time-outs of twice the interval. Price age is held to 0 to 255 and the
  // failure delays to at most 3600, with -1 stored as 0; the memory warning keeps even -3.
  const Case cases[] = {
      {"host reconnect 2", [] { return nqSetHostReconnect(2); }, [this] { return std::vector<int>{session->HostReconnect}; }, {5}},
      {"host reconnect 600", [] { return nqSetHostReconnect(600); }, [this] { return std::vector<int>{session->HostReconnect}; }, {600}},
      {"price reconnect -7", [] { return nqSetPriceReconnect(-7); }, [this] { return std::vector<int>{session->PriceReconnect}; }, {5}},
      {"host handshake 1000/100", [] { return nqSetHostHandShake(1000, 100); }, host, {900, 1800}},
      {"host handshake 30/40", [] { return nqSetHostHandShake(30, 40); }, host, {30, 60}},
      {"host handshake 30/-1", [] { return nqSetHostHandShake(30, -1); }, host, {30, 0}},
      {"host handshake 30/1000", [] { return nqSetHostHandShake(30, 1000); }, host, {30, 1000}},
      {"host handshake -5/3", [] { return nqSetHostHandShake(-5, 3); }, host, {0, 3}},
      {"price handshake 1000/100", [] { return nqSetPriceHandShake(1000, 100); }, price, {900, 1800}},
      {"price handshake 20/30", [] { return nqSetPriceHandShake(20, 30); }, price, {20, 40}},
      {"handshake period 15", [] { return nqSetHandShakePeriod(15); }, all, {15, 15, 30, 30}},
      {"handshake period 2000", [] { return nqSetHandShakePeriod(2000); }, all, {900, 900, 1800, 1800}},
      {"handshake period -1", [] { return nqSetHandShakePeriod(-1); }, all, {0, 0, 0, 0}},
      {"price age 300", [] { return nqSetPriceAgeCounter(300); }, [this] { return std::vector<int>{session->PriceAgeCounter}; }, {255}},
      {"price age -4", [] { return nqSetPriceAgeCounter(-4); }, [this] { return std::vector<int>{session->PriceAgeCounter}; }, {0}},
      {"price age 17", [] { return nqSetPriceAgeCounter(17); }, [this] { return std::vector<int>{session->PriceAgeCounter}; }, {17}},
      {"cancel delay 4000", [] { return nqSetOrderCancelFailureDelay(4000); }, [this] { return std::vector<int>{session->CancelFailureDelay}; }, {3600}},
      {"sent delay 3601", [] { return nqSetOrderSentFailureDelay(3601); }, [this] { return std::vector<int>{session->SentFailureDelay}; }, {3600}},
      {"sent delay -1", [] { return nqSetOrderSentFailureDelay(-1); }, [this] { return std::vector<int>{session->SentFailureDelay}; }, {0}},
      {"queued delay 12", [] { return nqSetOrderQueuedFailureDelay(12); }, [this] { return std::vector<int>{session->QueuedFailureDelay}; }, {12}},
      {"memory warning -3", [] { return nqSetMemoryWarning(-3); }, [this] { return std::vector<int>{session->MemoryWarningLevel}; }, {-3}},
  };
  for (const auto& c : cases) {
    // An out-of-range value is adjusted, not refused, so the answer is NQ_SUCCESS in every row.
    // The rows share one session, so a row may only read fields that it sets itself.
    EXPECT_EQ(c.set(), NQ_SUCCESS) << c.what;
    EXPECT_EQ(c.stored(), c.expected) << c.what;
  }
}

TEST_F(SettingsTest, TraceLineShowsTheStoredValue) {
  // Call tracing is switched on before the setters whose lines are looked for in the file.
  nqEnable(NQ_DEBUG_TRACE_CALLS);
  nqSetHostReconnect(2);
  nqSetPriceHandShake(1000, 100);
  nqSetMDSToken("SECRET-TOKEN-TEXT");
  const std::string trace = TraceFile();
  EXPECT_NE(trace.find("nqSetHostReconnect 5"), std::string::npos) << trace;
  EXPECT_NE(trace.find("nqSetPriceHandShake - Interval=900 Time Out=1800"), std::string::npos);
  // The call itself is traced but the token is not. Both the file and the ring are searched for
  // it, and the session must still hold it in full.
  EXPECT_NE(trace.find("nqSetMDSToken "), std::string::npos);
  EXPECT_EQ(trace.find("SECRET-TOKEN-TEXT"), std::string::npos);
  EXPECT_EQ(TraceRingDump().find("SECRET-TOKEN-TEXT"), std::string::npos);
  EXPECT_EQ(session->MDSToken, "SECRET-TOKEN-TEXT");
}

TEST_F(SettingsTest, FlagsAreTrueOnlyForCapitalY) {
  struct Case {
    std::function<int(char)> set;
    std::function<bool()> stored;
  };
  const Case cases[] = {
      {nqSetInternetUser, [this] { return session->InternetUser; }},
      {nqNotifyAllMessages, [this] { return session->NotifyAllMessages; }},
      {nqOMIEnabled, [this] { return session->OMIEnabled.load(); }},
      {nqSetSSL, [this] { return session->HostSSL; }},
      {nqSetPDDSSL, [this] { return session->PriceSSL; }},
      {nqSetSuperQTV, [this] { return session->SuperQTV; }},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.set('Y'), NQ_SUCCESS);
    EXPECT_TRUE(c.stored());
    // The flag is true at this point, so a lower-case y is shown to clear it and not merely to be
    // ignored.
    EXPECT_EQ(c.set('y'), NQ_SUCCESS);
    EXPECT_FALSE(c.stored());
    // Set again first, so that 'N' has something to clear.
    c.set('Y');
    c.set('N');
    EXPECT_FALSE(c.stored());
  }
}

TEST_F(SettingsTest, HostSideSettingsAreRefusedOnceTheHostConnectionExists) {
  // Stored while there is no connection yet, so that the refused call below has an earlier value
  // to leave untouched.
  nqSetSSLCertificateName("ca.pem");
  // The connection is only constructed and assigned; its existence is enough to close the
  // host-side settings.
  session->HostConnection = std::make_shared<TConnection>(*session, TPriceSource::psHost);
  // The refused calls still answer NQ_SUCCESS. A caller can tell only from the stored value or the
  // trace ring.
  EXPECT_EQ(nqSetSSL('Y'), NQ_SUCCESS);
  EXPECT_EQ(nqSetSuperQTV('N'), NQ_SUCCESS);
  EXPECT_EQ(nqSetSSLCertificateName("other.pem"), NQ_SUCCESS);
  EXPECT_EQ(nqSetSSLClientAuthName("client.pem"), NQ_SUCCESS);
  EXPECT_EQ(nqSetPDDSSLClientAuthName("price-client.pem"), NQ_SUCCESS);
  EXPECT_FALSE(session->HostSSL);
  EXPECT_TRUE(session->SuperQTV);
  EXPECT_EQ(session->HostCertName, "ca.pem");
  EXPECT_EQ(session->HostClientAuthName, "");
  EXPECT_EQ(session->PriceClientAuthName, "") << "refused on the host connection";
  const std::string ring = TraceRingDump();
  EXPECT_NE(ring.find("TClassAPI.SetSSL SSL can only be set before host connection is attempted"),
            std::string::npos)
      << ring;
  EXPECT_NE(ring.find("SuperQTV setting can only be set before host connection is attempted"),
            std::string::npos);
  EXPECT_NE(ring.find("SSL Certificate Name can only be set before host connection is attempted"),
            std::string::npos);
  // The price side is still open.
  EXPECT_EQ(nqSetPDDSSL('Y'), NQ_SUCCESS);
  // The token belongs to the price side, so a host connection does not block it.
  EXPECT_EQ(nqSetMDSToken("token"), NQ_SUCCESS);
  EXPECT_EQ(nqSetPDDSSLCertificateName("price-ca.pem"), NQ_SUCCESS);
  EXPECT_TRUE(session->PriceSSL);
  EXPECT_EQ(session->MDSToken, "token");
  EXPECT_EQ(session->PriceCertName, "price-ca.pem");
  EXPECT_EQ(nqSuperQTVEnabled(), NQ_SUCCESS);
}

TEST_F(SettingsTest, PriceSideSettingsAreRefusedOnceThePriceConnectionExists) {
  // The mirror of the previous test: only the price connection exists, so the price settings are
  // refused and the host ones stay open.
  session->PriceConnection = std::make_shared<TConnection>(*session, TPriceSource::psPriceFeed);
  nqSetPDDSSL('Y');
  nqSetMDSToken("token");
  nqSetPDDSSLCertificateName("price-ca.pem");
  EXPECT_FALSE(session->PriceSSL);
  EXPECT_EQ(session->MDSToken, "");
  EXPECT_EQ(session->PriceCertName, "");
  EXPECT_NE(TraceRingDump().find("The MDS Token can only be set before price connection is "
                                 "attempted"),
            std::string::npos);
  nqSetSSL('Y');
  // This name is governed by the host connection despite belonging to the price side, so it is
  // still accepted here.
  nqSetPDDSSLClientAuthName("price-client.pem");
  EXPECT_TRUE(session->HostSSL);
  EXPECT_EQ(session->PriceClientAuthName, "price-client.pem");
}

TEST_F(SettingsTest, AcceptedSettingRecordsItsValueAndNamesAreCut) {
  const std::string longName(70, 'c');
  // Of the 70 characters 51 are kept, and the trace shows the cut name, not the one passed in.
  nqSetSSLCertificateName(longName.c_str());
  EXPECT_EQ(session->HostCertName, std::string(51, 'c'));
  nqSetSSL('Y');
  const std::string ring = TraceRingDump();
  EXPECT_NE(ring.find("TClassAPI.SetCertName Value = " + std::string(51, 'c')), std::string::npos);
  EXPECT_NE(ring.find("TClassAPI.SetSSL Value = Y"), std::string::npos) << ring;
  EXPECT_NE(ring.find("TClassAPI.SetSSL Finished"), std::string::npos);
}

TEST_F(SettingsTest, AddressesAreListedNewestFirstOnceEach) {
  EXPECT_EQ(nqSetHostAddress("10.0.0.1", "7000"), NQ_SUCCESS);
  EXPECT_EQ(nqSetHostAddress("host.example", "7001"), NQ_SUCCESS);
  // Differs from the entry before it only in case and a trailing blank, so it counts as the same
  // address. The count stays at 2 and the first spelling is kept.
  EXPECT_EQ(nqSetHostAddress("HOST.example ", "7001"), NQ_SUCCESS);
  ASSERT_EQ(session->HostAddresses.Count(), 2u);
  // Index 0 is the address added last.
  EXPECT_EQ(session->HostAddresses.At(0)->Address, "host.example");
  EXPECT_EQ(session->HostAddresses.At(1)->Address, "10.0.0.1");
  EXPECT_EQ(nqSetPriceAddress("10.0.0.2", "7100"), NQ_SUCCESS);
  EXPECT_EQ(session->PriceAddresses.Count(), 1u);
  EXPECT_NE(TraceRingDump().find("nqSetPriceAddress Price Feed address = 10.0.0.2, 7100"),
            std::string::npos);
  // Null texts are accepted and stored as an empty address, which goes to the front like any other
  // new entry.
  EXPECT_EQ(nqSetHostAddress(nullptr, nullptr), NQ_SUCCESS);
  EXPECT_EQ(session->HostAddresses.At(0)->Address, "");
}

TEST_F(SettingsTest, PortOutsideTheRangeIsRefused) {
  // A port is refused, not clamped as the timer settings are: 70000 is above the highest TCP port,
  // 65535, and 0 is below the lowest accepted. The lists must stay empty.
  EXPECT_EQ(nqSetHostAddress("10.0.0.1", "70000"), NQ_GENERIC_ERROR);
  EXPECT_EQ(nqSetPriceAddress("10.0.0.1", "0"), NQ_GENERIC_ERROR);
  EXPECT_EQ(session->HostAddresses.Count(), 0u);
  EXPECT_EQ(session->PriceAddresses.Count(), 0u);
}

TEST_F(SettingsTest, ReadBacksAndTheEncryptionCode) {
  // This export answers with the letter 'Y' or 'N' and not with a status code.
  EXPECT_EQ(nqBramblewixEnabled(), 'N');
  session->BramblewixEnabled = true;
  EXPECT_EQ(nqBramblewixEnabled(), 'Y');
  nqSetSuperQTV('N');
  // The flag has just been cleared and the answer is still NQ_SUCCESS, so the result is a status
  // and does not carry the flag.
  EXPECT_EQ(nqSuperQTVEnabled(), NQ_SUCCESS);
  nqSetEncryptionCode('C');
  EXPECT_EQ(session->EncryptionCode, 'C');
  EXPECT_EQ(EncryptionLetter(), 'C');
  EXPECT_NE(TraceRingDump().find("nqSetEncryptionCode  C"), std::string::npos);
  // The session keeps the letter exactly as given, while the prepared letter, which is held apart
  // from the session, falls back to 'Z'.
  nqSetEncryptionCode('q');
  EXPECT_EQ(session->EncryptionCode, 'q');
  EXPECT_EQ(EncryptionLetter(), 'Z') << "any letter outside A to E prepares the identity";
}

TEST_F(SettingsTest, ClientPathIsJoinedWithASeparator) {
  // Has no separator at its end, so the one expected below must come from nqSetClientPath.
  const std::string bare = folder.path().string() + "/sub";
  nqSetClientPath(bare.c_str());
  EXPECT_EQ(GetClientPath(), bare + "/");
  EXPECT_EQ(ClientFile("NORQDLLerror.log"), bare + "/NORQDLLerror.log");
  nqSetClientPath("");
  EXPECT_EQ(GetClientPath(), platform::ProgramFolder());
  // A null path is accepted and gives the program folder.
  nqSetClientPath(nullptr);
  EXPECT_EQ(GetClientPath(), platform::ProgramFolder());
}

TEST_F(SettingsTest, WithoutASessionEveryExportAnswersNotInitialised) {
  ReplaceSession(nullptr);
  // The arguments are ones the exports would accept with a session, so the refusal can only come
  // from its absence. Exports that do not answer with a status code are checked separately after
  // the loop.
  const std::function<int()> calls[] = {
      [] { return nqSetHostAddress("10.0.0.1", "7000"); },
      [] { return nqSetPriceAddress("10.0.0.1", "7000"); },
      [] { return nqSetHostReconnect(10); },
      [] { return nqSetPriceReconnect(10); },
      [] { return nqSetHandShakePeriod(10); },
      [] { return nqSetHostHandShake(10, 20); },
      [] { return nqSetPriceHandShake(10, 20); },
      [] { return nqSetPriceAgeCounter(1); },
      [] { return nqSetInternetUser('Y'); },
      [] { return nqNotifyAllMessages('Y'); },
      [] { return nqOMIEnabled('Y'); },
      [] { return nqSetSSL('Y'); },
      [] { return nqSetPDDSSL('Y'); },
      [] { return nqSetSuperQTV('Y'); },
      [] { return nqSetSSLCertificateName("a"); },
      [] { return nqSetPDDSSLCertificateName("a"); },
      [] { return nqSetSSLClientAuthName("a"); },
      [] { return nqSetPDDSSLClientAuthName("a"); },
      [] { return nqSetMDSToken("a"); },
      [] { return nqSetOrderCancelFailureDelay(1); },
      [] { return nqSetOrderSentFailureDelay(1); },
      [] { return nqSetOrderQueuedFailureDelay(1); },
      [] { return nqSetMemoryWarning(50); },
      [] { return nqSuperQTVEnabled(); },
  };
  for (std::size_t n = 0; n < std::size(calls); ++n) {
    EXPECT_EQ(calls[n](), NQ_NOT_INITIALISED) << "call " << n;
  }
  EXPECT_EQ(nqBramblewixEnabled(), 'N');
  // The prepared letter is process-wide and may come from an earlier test, so it is read and a
  // different valid one is tried: 'B' if it is 'A', otherwise 'A'. Trying the same letter would
  // hide a change.
  const char prepared = EncryptionLetter();
  nqSetEncryptionCode(prepared == 'A' ? 'B' : 'A');
  EXPECT_EQ(EncryptionLetter(), prepared) << "nothing is prepared without a session";
  const std::string bare = folder.path().string();
  // The client path is not part of the session, so setting it works without one; SetUp relies on
  // this when it sets the path before nqInitialise.
  nqSetClientPath(bare.c_str());
  EXPECT_EQ(GetClientPath(), bare + "/");
}

}  // namespace
}  // namespace razadur
