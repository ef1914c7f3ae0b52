/*
 * Drives the session-level exports and reads their effects back through the current session, the
 * last error, the trace file and the trace ring. Most tests first create a session with
 * Initialise, because the exports look up one process-wide session and a new call replaces what
 * the earlier one left. Several exports report a refusal only in the trace, so those tests compare
 * trace text literally, and a changed message breaks them. The last parts check how caller texts
 * are bounded, how a purge date is parsed and how old trace files are rotated.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <regex>

#include "base/date_text.h"
#include "support/guarded_text.h"
#include "support/session_fixture.h"
#include "platform/version_info.h"
#include "razadur.h"

namespace razadur {
namespace {

using SessionExportsTest = FrameTest;

// The defaults give a successful start, so each test overrides only the argument it is about. The
// final 1 differs from the 0 in the cut-text test, which expects SkipRepositoryLoad to be false.
int Initialise(char environment = 'T', const char* version = NQ_INTERFACE_VERSION,
               const char* appId = "TEST") {
  return nqInitialise(environment, version, appId, "1.0", "", 1);
}

void NQ_CALL Notified() {}
void NQ_CALL LinkStateChanged(const void*) {}

// nqReady needs the host link-state, logon-status and forced-logout procedures.
void RegisterRequiredCallbacks() {
  // This procedure takes a pointer argument, so it needs its own registering call and a cast to
  // the general procedure type. The two below take nothing and are passed as they are.
  nqRegisterLinkStateCallback(nqHostLinkStateChange,
                              reinterpret_cast<nqCallbackProcedure>(&LinkStateChanged));
  nqRegisterCallback(nqLogonStatus, &Notified);
  nqRegisterCallback(nqForcedLogout, &Notified);
}

// The successful call comes first to show that a refused environment also drops a session that
// already exists, rather than leaving the old one in place.
TEST_F(SessionExportsTest, UnknownEnvironmentLeavesNoSession) {
  ASSERT_EQ(Initialise('T'), NQ_SUCCESS);
  EXPECT_EQ(Initialise('X'), NQ_NOT_INITIALISED);
  EXPECT_EQ(Session(), nullptr);
  EXPECT_EQ(nqReady(), NQ_NOT_INITIALISED);
}

// Case matters: 'G' is not a test environment but 'g' is. Each pass initialises again over the
// previous session without disconnecting.
TEST_F(SessionExportsTest, EveryEnvironmentLetterIsTakenAndMarksTestEnvironments) {
  struct Case {
    char letter;
    bool test;
  };
  for (const Case c : {Case{'C', false}, Case{'G', false}, Case{'T', true}, Case{'g', true}}) {
    ASSERT_EQ(Initialise(c.letter), NQ_SUCCESS) << c.letter;
    ASSERT_NE(Session(), nullptr);
    EXPECT_EQ(Session()->Environment, c.letter);
    EXPECT_EQ(Session()->TestEnvironment, c.test) << c.letter;
  }
}

// Unlike an unknown environment, a wrong version leaves a session behind, and it remembers the
// mismatch so that nqReady can refuse. The comparison is case-sensitive and a null version counts
// as a mismatch.
TEST_F(SessionExportsTest, VersionMismatchKeepsTheSessionButReadyRefuses) {
  EXPECT_EQ(Initialise('C', "v2.8.2"), NQ_VERSION_MISMATCH);
  ASSERT_NE(Session(), nullptr);
  EXPECT_EQ(nqReady(), NQ_VERSION_MISMATCH);
  EXPECT_EQ(Initialise('C', "V2.8.3"), NQ_VERSION_MISMATCH);
  EXPECT_EQ(Initialise('C', nullptr), NQ_VERSION_MISMATCH);
  // A later call with the right version clears the remembered mismatch.
  EXPECT_EQ(Initialise('C', NQ_INTERFACE_VERSION), NQ_SUCCESS);
  EXPECT_FALSE(Session()->VersionMismatch);
}

TEST_F(SessionExportsTest, ApplicationTextsAreCutTo20Characters) {
  // 25 letters go in and A to T stay; 22 digits go in and the first 20 stay.
  ASSERT_EQ(nqInitialise('T', NQ_INTERFACE_VERSION, "ABCDEFGHIJKLMNOPQRSTUVWXY", "1234567890123456789012",
                         "", 0),
            NQ_SUCCESS);
  EXPECT_EQ(Session()->AppID, "ABCDEFGHIJKLMNOPQRST");
  EXPECT_EQ(Session()->AppVersion, "12345678901234567890");
  EXPECT_FALSE(Session()->SkipRepositoryLoad);
}

TEST_F(SessionExportsTest, ReadyWithoutAddressesAnswers99WithTheLastError) {
  ASSERT_EQ(Initialise(), NQ_SUCCESS);
  RegisterRequiredCallbacks();
  EXPECT_EQ(nqReady(), NQ_UNEXPECTED_ERROR);
  const auto error = LastError();
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->sender, "TClassAPI");
  EXPECT_EQ(error->message, "No host address has been set");
  // The export name and the message run together without a space in the trace, so the search text
  // must too.
  EXPECT_NE(TraceText().find("nqReadyUnexpected Error - call aborted. Error: No host address has been set"),
            std::string::npos);
  // The dump writes out the error that nqReady recorded above, so it has to follow that call.
  EXPECT_EQ(nqDumpLastError(), NQ_SUCCESS);
  const std::string log = testing::ReadWholeFile(folder.file("NORQDLLerror.log"));
  EXPECT_NE(log.find("Sender      : TClassAPI\n"), std::string::npos);
  // The addresses differ from run to run, so only their form is checked: 16 upper-case hexadecimal
  // digits.
  EXPECT_TRUE(std::regex_search(log, std::regex("Exception Address: [0-9A-F]{16} \n")));
  EXPECT_TRUE(std::regex_search(log, std::regex("Module Base : [0-9A-F]{16}\n")));
}

TEST_F(SessionExportsTest, DisconnectNeedsASessionAndKeepsIt) {
  EXPECT_EQ(nqDisconnect(), NQ_NOT_INITIALISED);
  ASSERT_EQ(Initialise(), NQ_SUCCESS);
  // Logon state and addresses are set directly on the session, so no host is needed to see them
  // cleared.
  Session()->LoggedOn = true;
  Session()->HostAddresses.AddAddress(TAddressItem::FromTexts("127.0.0.1", "7001"));
  Session()->PriceAddresses.AddAddress(TAddressItem::FromTexts("127.0.0.1", "7002"));
  EXPECT_EQ(nqDisconnect(), NQ_SUCCESS);
  ASSERT_NE(Session(), nullptr);
  EXPECT_FALSE(Session()->LoggedOn);
  EXPECT_EQ(Session()->HostAddresses.Count(), 0u);
  EXPECT_EQ(Session()->PriceAddresses.Count(), 0u);
  EXPECT_FALSE(Session()->SessionTimer.Enabled());
  const std::string ring = TraceRingDump();
  EXPECT_NE(ring.find("nqDisconnect Closing Connections"), std::string::npos);
  EXPECT_NE(ring.find("nqDisconnect Connections Closed"), std::string::npos);
}

TEST_F(SessionExportsTest, BuildVersionNeedsASessionAndFitsIn256Bytes) {
  char buffer[256];
  // The fill makes an untouched buffer recognisable: without a session the call still answers
  // NQ_SUCCESS but writes nothing. It also means the later string comparison passes only if the
  // export writes its own NUL.
  std::memset(buffer, 'z', sizeof buffer);
  EXPECT_EQ(nqGetAPIBuildVersion(buffer), NQ_SUCCESS);
  EXPECT_EQ(buffer[0], 'z');
  ASSERT_EQ(Initialise(), NQ_SUCCESS);
  EXPECT_EQ(nqGetAPIBuildVersion(buffer), NQ_SUCCESS);
  EXPECT_EQ(std::string(buffer), std::string(platform::kProductVersion) + " " + platform::kPrivateBuild);
}

TEST_F(SessionExportsTest, PurgeIsRefusedAndTracedWithoutSessionOrWithBadTexts) {
  ASSERT_EQ(Initialise(), NQ_SUCCESS);
  // The refusals in turn are a seven-digit date, a time with colons and null texts; then one valid
  // purge runs, and the same purge is tried without a session.
  nqPurge("2006123", "235959999");
  nqPurge("20061231", "23:59:59");
  nqPurge(nullptr, nullptr);
  nqPurge("20061231", "235959999");
  ReplaceSession(nullptr);
  nqPurge("20061231", "235959999");
  const std::string trace = TraceText();
  EXPECT_NE(trace.find("nqPurge: invalid date or time \"2006123\" \"235959999\" - nothing purged"),
            std::string::npos);
  EXPECT_NE(trace.find("nqPurge: invalid date or time \"20061231\" \"23:59:59\""), std::string::npos);
  EXPECT_NE(trace.find("Starting Purge"), std::string::npos);
  EXPECT_NE(trace.find("End of Purge"), std::string::npos);
  EXPECT_NE(trace.find("nqPurge: nqInitialise not called yet - nothing purged"), std::string::npos);
  // A refused purge is traced but not recorded as the last error.
  EXPECT_FALSE(LastError().has_value());
}

// The fault: these texts were read past their end when they held no NUL. Each text here ends
// at the last readable byte, so a read past its width crashes.
TEST_F(SessionExportsTest, CallerTextsWithoutANulAreReadOnlyToTheirWidth) {
  using testing::GuardedText;
  // The version is filled with x up to its full width, so it cannot match and the answer is a
  // mismatch. The 6 is the length of NQ_INTERFACE_VERSION and must change with it.
  const GuardedText version(std::string(NQ_INTERFACE_VERSION) + std::string(NQ_INTERFACE_VERSION_WIDTH - 6, 'x'));
  const GuardedText appId(std::string(NQ_APP_TEXT_WIDTH, 'A'));
  EXPECT_EQ(nqInitialise('T', version.get(), appId.get(), appId.get(), "", 1), NQ_VERSION_MISMATCH);
  EXPECT_EQ(Session()->AppID, std::string(NQ_APP_TEXT_WIDTH, 'A'));

  const std::string token(NQ_MDS_TOKEN_WIDTH, 'T');
  const GuardedText guardedToken(token);
  EXPECT_EQ(nqSetMDSToken(guardedToken.get()), NQ_SUCCESS);
  EXPECT_EQ(Session()->MDSToken, token);

  const GuardedText date("20061231");
  const GuardedText time("235959999");
  nqPurge(date.get(), time.get());
  EXPECT_NE(TraceText().find("Starting Purge"), std::string::npos);

  const std::string line(NQ_LOG_STRING_WIDTH, 'L');
  const GuardedText logged(line);
  nqLogString(logged.get());
  EXPECT_NE(TraceText().find("External Log: " + line + "\n"), std::string::npos);

  // Pads the folder to exactly the permitted width. The folder path must not be longer than that,
  // as the unsigned subtraction would wrap.
  const std::string path = folder.clientPath() + std::string(NQ_CLIENT_PATH_WIDTH - folder.clientPath().size(), 'p');
  const GuardedText guardedPath(path);
  nqSetClientPath(guardedPath.get());
  EXPECT_EQ(GetClientPath(), path + "/");
}

TEST(PurgeMoment, ReadsDateAndNineDigitTime) {
  const auto day = EncodeDate(2006, 12, 31);
  ASSERT_TRUE(day.has_value());
  const auto moment = PurgeMoment("20061231", "235959999");
  ASSERT_TRUE(moment.has_value());
  // The time reads as hhmmsszzz, so 235959999 is 86399.999 seconds of a day's 86400. The tolerance
  // of 1e-9 day is about 0.09 ms, so an error of one millisecond fails.
  EXPECT_NEAR(*moment, *day + 86399.999 / 86400.0, 1e-9);
  EXPECT_EQ(FormatDateTime("dd/mm/yyyy hh:nn:ss.zzz", *moment), "31/12/2006 23:59:59.999");
  // Covers 30 February, a letter in either text, and dates or times one digit too long or too
  // short.
  const char* bad[][2] = {{"20060230", "000000000"}, {"2006123a", "000000000"}, {"200612310", "000000000"}, {"20061231", "00000000"}, {"20061231", "0000000000"}, {"20061231", "00000000x"}, {"", ""}};
  for (const auto& b : bad) EXPECT_FALSE(PurgeMoment(b[0], b[1]).has_value()) << b[0] << " " << b[1];
}

TEST_F(SessionExportsTest, RepeatedInitialiseKeepsFiveOlderTraceFiles) {
  // Eight starts would leave seven older trace files, so the two oldest must have gone.
  for (int cycle = 0; cycle < 8; ++cycle) ASSERT_EQ(Initialise(), NQ_SUCCESS);
  int logs = 0;
  std::map<std::string, int> backups;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
    const std::string extension = entry.path().extension().string();
    // Anything that is not the current log counts as a backup, so a stray file in the folder fails
    // the comparison too.
    if (extension == ".Log") ++logs;
    else backups[extension] += 1;
  }
  EXPECT_EQ(logs, 1);
  const std::map<std::string, int> expected = {{".Bak1", 1}, {".Bak2", 1}, {".Bak3", 1}, {".Bak4", 1}, {".Bak5", 1}};
  EXPECT_EQ(backups, expected);
  EXPECT_NE(TraceText().find("InterfaceVersion: v2.8.3SP6\n"), std::string::npos);
}

}  // namespace
}  // namespace razadur
