/*
 * Checks a TClassAPI session from construction to destruction: its starting values, its counters
 * and stored texts, and what its destructor leaves in the trace and on disk. Most cases build a
 * session of their own on the FrameTest fixture and compare its getters or fields directly. The
 * tracing cases must size the ring and start the trace file before the session exists, and the
 * file cases put small files in the fixture's folder and look for them after the session has gone.
 * The last case calls two text builders without a session.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "support/session_fixture.h"

namespace razadur {
namespace {

using SessionTest = FrameTest;

TEST_F(SessionTest, FreshSessionHasItsDefaults) {
  TClassAPI session;
  EXPECT_EQ(session.LogonStatusText, "Logon not yet sent");
  EXPECT_EQ(session.GetEncryption(), "NONE");
  EXPECT_EQ(session.GetRSq(), "0");
  EXPECT_EQ(session.Seq, "0");
  EXPECT_EQ(session.CancelFailureDelay, 5);
  EXPECT_EQ(session.SentFailureDelay, 5);
  EXPECT_EQ(session.QueuedFailureDelay, 5);
  EXPECT_EQ(session.MemoryWarningLevel, 95);
  EXPECT_EQ(session.LogonSequence, -1);
  EXPECT_EQ(session.OrderIDRequestState, -1);
  EXPECT_EQ(session.HostHandShakeTimeout, 20);
  EXPECT_EQ(session.BandwidthFirst.size(), 1u);
  EXPECT_TRUE(session.VersionMismatch);
  EXPECT_TRUE(session.SuperQTV);
  EXPECT_TRUE(session.OMIEnabled);
  EXPECT_TRUE(session.ThrottleEnabled);
  EXPECT_EQ(session.Environment, ' ');
  EXPECT_TRUE(session.ContractsRead.IsSet());
  EXPECT_GT(session.LastMemoryWarning, 0);
}

// The order is that of text, not of numbers, and "0" is stored whatever was there before.
TEST_F(SessionTest, RSqKeepsTheGreaterTextExceptZero) {
  TClassAPI session;
  struct Step {
    const char* value;
    const char* stored;
  };
  // "10" after "5" is refused because '1' sorts before '5', while "9" replaces it; once "0" has
  // been stored, the same "10" is accepted because it sorts after "0".
  const Step steps[] = {{"5", "5"}, {"3", "5"}, {"10", "5"}, {"9", "9"}, {"0", "0"}, {"10", "10"}};
  for (const auto& step : steps) {
    session.SetRSq(step.value);
    EXPECT_EQ(session.GetRSq(), step.stored) << "after " << step.value;
  }
}

// Request ids count up from 0, but user message ids count down from 0, so the second one is
// already negative.
TEST_F(SessionTest, CountersStartWhereTheCallersExpect) {
  TClassAPI session;
  EXPECT_EQ(session.NewHeldOrderID(), "S1");
  EXPECT_EQ(session.NewHeldOrderID(), "S2");
  EXPECT_EQ(session.NextRequestID(), 0);
  EXPECT_EQ(session.NextRequestID(), 1);
  EXPECT_EQ(session.NextUserMessageID(), 0);
  EXPECT_EQ(session.NextUserMessageID(), -1);
  EXPECT_EQ(session.NextUserMessageID(), -2);
}

TEST_F(SessionTest, PasswordIsSplitAndJoinedUpTo255Characters) {
  TClassAPI session;
  const std::string forty(40, 'p');
  session.SetPassword(forty);
  EXPECT_EQ(session.GetPassword(), forty);
  std::string long300;
  // The repeating alphabet makes a lost or swapped piece visible, which forty equal letters could
  // not; the last character kept is number 255, a 'u'.
  for (int i = 0; i < 300; ++i) long300 += static_cast<char>('a' + i % 26);
  session.SetPassword(long300);
  EXPECT_EQ(session.GetPassword(), long300.substr(0, 255));
  // A short password after a long one shows that no tail of the earlier pieces is joined on.
  session.SetPassword("short");
  EXPECT_EQ(session.GetPassword(), "short");
}

TEST_F(SessionTest, EncryptionKeyIsNeverTraced) {
  SetTraceRingSize(500);
  StartTraceFile();
  EnableDebugSwitches(kTraceAppCalls);
  TClassAPI session;
  session.SetEncryption("KEY-12345");
  EXPECT_EQ(session.GetEncryption(), "KEY-12345");
  const std::string trace = TraceText();
  // Finding the label proves that the call was traced, so the missing key below is not just the
  // result of an empty trace.
  EXPECT_NE(trace.find("API Encryption Set = "), std::string::npos);
  EXPECT_EQ(trace.find("KEY-12345"), std::string::npos);
}

// After a failed save the previous data files stay and the logon record goes, so the next
// logon asks for a full download.
TEST_F(SessionTest, DestructorRecordsItsStepsInOrderAndDropsTheLogonRecordAfterAFailedSave) {
  SetTraceRingSize(500);
  StartTraceFile();
  {
    // The inner block ends the session's life, so its destructor has finished before the files and
    // the ring are examined.
    auto session = std::make_unique<TClassAPI>();
    session->StartupRepository();
    std::ofstream(folder.file("NorqInfo.dat")) << "x";
    std::ofstream(folder.file("NorqCont.dat")) << "x";
    std::ofstream(folder.file("logon.dat")) << "x";
    session->DeleteDataFiles = true;
  }
  EXPECT_TRUE(std::filesystem::exists(folder.file("NorqInfo.dat")));
  EXPECT_TRUE(std::filesystem::exists(folder.file("NorqCont.dat")));
  EXPECT_FALSE(std::filesystem::exists(folder.file("logon.dat")));
  const std::string ring = TraceRingDump();
  // The repository's information entries are shown, at the depth of their routine.
  const char* steps[] = {"..   :  StartupRepository Queues created.  Loading data...",
                         "Start: TClassAPI.Destroy Started", "Timer Stopped", "Callback Thread Stopped",
                         "PriceFeed Connection Closed", "Host Connection Closed",
                         "..   :   ShutdownRepository Data Saved. Freeing memory...",
                         "Repository Shut Down", "Debug Files Flushed"};
  std::size_t at = 0;
  for (const char* step : steps) {
    const auto found = ring.find(step, at);
    ASSERT_NE(found, std::string::npos) << step;
    // The next search starts from this match, so a step recorded earlier than its predecessor is
    // not found and the test fails naming it.
    at = found;
  }
  EXPECT_NE(TraceText().find("API Class ending..."), std::string::npos);
}

// DeleteDataFiles is left at its default here, and the session is destroyed without
// StartupRepository having been called.
TEST_F(SessionTest, KeptDataFilesSurviveTheSession) {
  std::ofstream(folder.file("NorqInfo.dat")) << "x";
  { TClassAPI session; }
  EXPECT_TRUE(std::filesystem::exists(folder.file("NorqInfo.dat")));
}

TEST(SessionTexts, PositionFillIdsJoinTheirParts) {
  EXPECT_EQ(BuildOPText("A", "B", "C", "D"), "OP,A,B,C,D");
  // An empty part still keeps its comma, so the later parts stay in their places.
  EXPECT_EQ(BuildCLText("A", "", "C"), "CL,A,,C");
}

}  // namespace
}  // namespace razadur
