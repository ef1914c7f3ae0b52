/*
 * Exercises the diagnostics: an in-memory ring of routine entries, the rotating trace file, the
 * masking of messages, the debug switches and the error logs. The fixture supplies a folder, and
 * the tests read back the files written there. The ring must be given a size before its entries
 * are kept, and StartTraceFile must run before lines reach a file. Several tests set the written
 * count directly to reach the size limit without writing that much.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "base/trace_rotation.h"
#include "support/manual_clock.h"
#include "support/session_fixture.h"
#include "razadur.h"

namespace razadur {
namespace {

using namespace std::chrono_literals;
using TraceTest = FrameTest;

// The ring lines of a dump without their times.
std::vector<std::string> DumpLines() {
  std::vector<std::string> lines;
  std::istringstream dump(TraceRingDump());
  std::string line;
  while (std::getline(dump, line)) {
    // An entry opens with "hh:mm:ss.mmm" and a space, 13 characters in all. Testing for the colon
    // and the point at their places skips the heading, and the cut makes the result independent of
    // the clock.
    if (line.size() > 13 && line[2] == ':' && line[8] == '.') lines.push_back(line.substr(13));
  }
  return lines;
}

TEST_F(TraceTest, RingDumpsOldestFirstWithNestedIndentation) {
  // Five entries go into four slots, so the first one is gone from the dump.
  SetTraceRingSize(4);
  TraceRoutine(RingLevel::Step, "lost", "overwritten");
  TraceRoutine(RingLevel::Start, "A", "");
  TraceRoutine(RingLevel::Start, "B", "b");
  TraceRoutine(RingLevel::Exit, "B", "done");
  TraceRoutine(RingLevel::Exit, "A", "done");
  // Labels are padded to seven characters and followed by one space for each routine still open
  // around the entry. B runs inside A and so stands one column further in, at both its start and
  // its exit.
  const std::vector<std::string> expected = {"Start: A ", "Start:  B b", "Exit:   B done", "Exit:  A done"};
  EXPECT_EQ(DumpLines(), expected);
  EXPECT_NE(TraceRingDump().find("## Diagnostic Traceback "), std::string::npos);
}

// A scope named by a literal and entries with copied texts share the ring's slots: an entry
// written over shows nothing of the one before it.
TEST_F(TraceTest, ScopesAndCopiedEntriesOverwriteEachOtherWhole) {
  SetTraceRingSize(3);
  TraceRoutine(RingLevel::Step, "copied", "with a message");
  // These strings die at the end of the statement, so the ring has to keep its own copies.
  TraceRoutine(RingLevel::Step, std::string("temporary routine"), std::string("temporary message"));
  {
    RingScope scope("Scoped");
    TraceRoutine(RingLevel::Step, "inside", "step");
  }
  // The scope adds a start and an exit around the inner step. That makes three entries, which fill
  // the ring and push out both copied ones.
  const std::vector<std::string> scoped = {"Start: Scoped ", "..   :  inside step", "Exit:  Scoped "};
  EXPECT_EQ(DumpLines(), scoped);
  TraceRoutine(RingLevel::Step, "after", "");
  // The scope's start is gone, and with it the indentation.
  const std::vector<std::string> after = {"..   : inside step", "Exit:  Scoped ", "..   : after "};
  EXPECT_EQ(DumpLines(), after);
}

TEST_F(TraceTest, RingOfOneEntryOrUnsizedGivesNoTraceback) {
  TraceRoutine(RingLevel::Start, "before", "sizing");
  EXPECT_EQ(TraceRingDump(), "");
  SetTraceRingSize(1);
  TraceRoutine(RingLevel::Start, "one", "");
  TraceRoutine(RingLevel::Start, "two", "");
  EXPECT_EQ(TraceRingDump(), "");
  // Sizing the ring again starts it empty: "two" is absent from the dump below.
  SetTraceRingSize(2);
  TraceRoutine(RingLevel::Start, "three", "");
  const std::vector<std::string> expected = {"Start: three "};
  EXPECT_EQ(DumpLines(), expected);
}

TEST_F(TraceTest, LinesBeforeAFileIsOpenAreDropped) {
  TraceLine("nowhere");
  nqLogString("nowhere");
  EXPECT_EQ(CurrentTraceFileName(), "");
}

TEST_F(TraceTest, StartRotatesGenerationsCaseInsensitively) {
  for (const char* name : {"NorqDLLTrace_x.Log", "NorqDLLTrace_y.Bak1", "NorqDLLTrace_z.Bak5",
                           "NORQDLLTRACE_w.bak4", "other.Log"}) {
    // Each file holds its own old name, so its contents still tell where it came from after a
    // rename.
    std::ofstream(folder.file(name)) << name;
  }
  StartTraceFile();
  namespace fs = std::filesystem;
  // Every generation moves up by one and the fifth is dropped. The suffix matches in any letter
  // case but is written back as "Bak", and a file without the trace prefix is left alone.
  EXPECT_TRUE(fs::exists(folder.file("NorqDLLTrace_x.Bak1")));
  EXPECT_TRUE(fs::exists(folder.file("NorqDLLTrace_y.Bak2")));
  EXPECT_TRUE(fs::exists(folder.file("NORQDLLTRACE_w.Bak5")));
  EXPECT_FALSE(fs::exists(folder.file("NorqDLLTrace_z.Bak5")));
  EXPECT_TRUE(fs::exists(folder.file("other.Log")));
  EXPECT_EQ(testing::ReadWholeFile(folder.file("NorqDLLTrace_x.Bak1")), "NorqDLLTrace_x.Log");
  const std::string current = CurrentTraceFileName();
  EXPECT_TRUE(std::regex_search(current, std::regex("/NorqDLLTrace_\\d{6}_\\d{6}_\\d+\\.Log$"))) << current;
  const std::string text = TraceText();
  EXPECT_TRUE(std::regex_search(
      text, std::regex("^RAZADUR v2\\.8\\.3 started at \\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d\\.\n"
                       "InterfaceVersion: v2\\.8\\.3SP6\nProductVersion:   .+\nPrivateBuild:     .+\n\n$")))
      << text;
}

TEST_F(TraceTest, RotationStopsAtARenameThatWouldReplaceAFile) {
  std::ofstream(folder.file("NorqDLLTrace_a.Bak4")) << "fourth";
  std::ofstream(folder.file("NorqDLLTrace_a.Log")) << "current";
  // A directory in the place of the fifth generation blocks the first rename. Had rotation carried
  // on, the younger files would have moved onto names not yet vacated, so they must all stay where
  // they are.
  std::filesystem::create_directory(folder.file("NorqDLLTrace_a.Bak5"));
  RotateTraceFiles(folder.clientPath());
  EXPECT_EQ(testing::ReadWholeFile(folder.file("NorqDLLTrace_a.Bak4")), "fourth");
  EXPECT_EQ(testing::ReadWholeFile(folder.file("NorqDLLTrace_a.Log")), "current");
  EXPECT_FALSE(std::filesystem::exists(folder.file("NorqDLLTrace_a.Bak1")));
}

TEST_F(TraceTest, FileSplitsWhenHalfTheLineWouldPassTheLimit) {
  StartTraceFile();
  const std::string first = CurrentTraceFileName();
  // The limit is 50,000,000 and half of the coming line is added to the count. 49,999,995 + 5 just
  // reaches it and stays; one more gives 50,000,001 and opens a new file.
  SetTraceWrittenCount(49'999'995);
  CheckTraceFileSize(10);
  EXPECT_EQ(CurrentTraceFileName(), first);
  SetTraceWrittenCount(49'999'996);
  CheckTraceFileSize(10);
  const std::string second = CurrentTraceFileName();
  EXPECT_NE(second, first);
  EXPECT_EQ(TraceWrittenCount(), 2u);
  EXPECT_EQ(TraceText(), "");  // a continuation file has no banner
  TraceLine("continued");
  EXPECT_NE(TraceText().find(" continued\n"), std::string::npos);
  // A new file starts its count at 2, the stamp with its space adds 13 and "continued" adds 9. The
  // line end is not counted.
  EXPECT_EQ(TraceWrittenCount(), 2u + 13u + 9u);
}

TEST_F(TraceTest, NewFileTakesTheNextNumberWhenTheNameIsTaken) {
  StartTraceFile();
  const std::string first = CurrentTraceFileName();
  const std::regex counter("_(\\d+)\\.Log$");
  std::smatch match;
  ASSERT_TRUE(std::regex_search(first, match, counter));
  const int n = std::stoi(match[1]);
  const std::string taken = std::regex_replace(first, counter, "_" + std::to_string(n + 1) + ".Log");
  // The temporary stream closes at the end of this statement, so the file is complete on disk
  // before the size check looks for a free name.
  std::ofstream(taken) << "another process";
  SetTraceWrittenCount(50'000'000);
  CheckTraceFileSize(2);
  // Number n + 1 belongs to the file made above, so the search goes on to n + 2 and leaves that
  // file's contents untouched.
  EXPECT_EQ(CurrentTraceFileName(), std::regex_replace(first, counter, "_" + std::to_string(n + 2) + ".Log"));
  EXPECT_EQ(testing::ReadWholeFile(taken), "another process");
}

TEST(MaskMessage, SecretFieldsAreMaskedUpToTheirSeparator) {
  struct Case {
    std::string message;
    std::string dump;
  };
  // A masked field vanishes with its tag, and its separator remains as "?". Unprintable bytes in
  // other fields also become "?". Tags count only at the start of a field, so "Txt=Usr=bob" is
  // shown whole, and a secret field with no separator is hidden to the end. Literals are split
  // where a following letter or digit would be read as part of the hex escape.
  const Case cases[] = {
      {"Msg=3362\x01Usr=bob\x01", "Msg=3362??"},
      {"Pwd=ab{c~d\x7f"
       "e\x01Txt=x\x01",
       "?Txt=x?"},
      {"NPw=\xff\xfe secret\x01"
       "A=1\x01",
       "?A=1?"},
      {"EnT=KELB\x01", "?"},
      {"A=\x02"
       "b\x01",
       "A=?b?"},
      {"Txt=Usr=bob\x01", "Txt=Usr=bob?"},
      {"Pwd=unterminated", ""},
      {"A=1\x01"
       "B=pending",
       "A=1?B=pending"},
  };
  for (const auto& c : cases) EXPECT_EQ(MaskMessageForTrace(c.message), c.dump) << c.message;
}

TEST_F(TraceTest, SentMessageDumpIsOneTimedLine) {
  SetTraceRingSize(500);
  StartTraceFile();
  TraceSentMessage("", "Msg=3362\x01Pwd=hunter2\x01");
  const std::string text = TraceText();
  EXPECT_TRUE(std::regex_search(text, std::regex("\n\\d\\d:\\d\\d:\\d\\d\\.\\d{3} Msg=3362\\?\\?\r\n$"))) << text;
  EXPECT_EQ(text.find("hunter2"), std::string::npos);
  EXPECT_NE(TraceRingDump().find("TConnection.Send debugmsg"), std::string::npos);
}

// The stamp of a busy millisecond is shared; each new millisecond, second or minute shows.
TEST_F(TraceTest, EveryLineIsStampedWithItsOwnMillisecond) {
  testing::ManualClock clock;
  StartTraceFile();
  // The steps add up from noon: 0, 0, 1, then 998 ms reach 12:00:00.999, and one more carries into
  // the second. The 60,000 ms step changes the minute while second and millisecond stay equal,
  // which a stamp cached on those alone would miss.
  const struct {
    std::chrono::milliseconds advance;
    const char* stamp;
  } steps[] = {
      {0ms, "12:00:00.000"},
      {0ms, "12:00:00.000"},
      {1ms, "12:00:00.001"},
      {998ms, "12:00:00.999"},
      {1ms, "12:00:01.000"},
      {60'000ms, "12:01:01.000"},
      {1ms, "12:01:01.001"},
  };
  std::string expected;
  for (const auto& step : steps) {
    clock.Advance(step.advance);
    TraceLine("line");
    TraceLineUnflushed("unflushed");
    expected += std::string(step.stamp) + " line\n" + step.stamp + " unflushed\n";
  }
  // An ordinary line follows the last unflushed one. It stays out of the comparison, which covers
  // just the length of the expected text.
  TraceLine("end");
  const std::string text = TraceText();
  // The banner ends in a blank line, so the stamped lines begin right after the first double line
  // end.
  const std::size_t body = text.find("\n\n") + 2;
  EXPECT_EQ(text.substr(body, expected.size()), expected);
}

TEST_F(TraceTest, DebugSwitchesFollowEnableAndDisable) {
  SetTraceRingSize(500);
  StartTraceFile();
  // Enabling zero counts as a request for debugging but turns no switch on, so no "enabled" line
  // appears.
  nqEnable(0);
  EXPECT_TRUE(DebugRequested());
  EXPECT_EQ(TraceText().find("enabled"), std::string::npos);
  nqEnable(NQ_DEBUG_GENERAL | NQ_DEBUG_TRACE_CALLS);
  // A zero level leaves the switches set before it as they are.
  nqEnable(0);
  nqDisable(NQ_DEBUG_TRACE_CALLS);
  EXPECT_TRUE(DebugOn(kDebugging));
  EXPECT_FALSE(DebugOn(kTraceAppCalls));
  EXPECT_TRUE(DebugRequested());
  const std::string text = TraceText();
  const auto general = text.find(" Debugging enabled\n");
  const auto calls = text.find(" TraceAppCalls enabled\n");
  ASSERT_NE(general, std::string::npos);
  ASSERT_NE(calls, std::string::npos);
  EXPECT_LT(general, calls);
  EXPECT_NE(text.find(" Debug Level : 0\n"), std::string::npos);
  nqEnable(128);
  EXPECT_NE(TraceText().find(" Debug Debugging enabled\n"), std::string::npos);
}

TEST_F(TraceTest, LogStringKeeps251Characters) {
  StartTraceFile();
  const std::string text(300, 'q');
  nqLogString(text.c_str());
  nqLogString(nullptr);
  const std::string trace = TraceText();
  EXPECT_NE(trace.find(" External Log: " + std::string(251, 'q') + "\n"), std::string::npos);
  // Together with the check above this fixes the cut at exactly 251 characters. A null text is
  // logged as an empty one.
  EXPECT_EQ(trace.find(std::string(252, 'q')), std::string::npos);
  EXPECT_NE(trace.find(" External Log: \n"), std::string::npos);
}

TEST_F(TraceTest, ErrorLogsAppendAndTheRecordRewrites) {
  SetTraceRingSize(500);
  TraceRoutine(RingLevel::Start, "One", "");
  TraceRoutine(RingLevel::Exit, "One", "");
  WriteMsgErrorLog("bad frame");
  WriteMsgErrorLog("second");
  const std::string messages = testing::ReadWholeFile(folder.file("MsgError.log"));
  EXPECT_TRUE(std::regex_search(messages, std::regex("^\nWhen: \\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d\\.\\d{3}\nbad frame\n\nWhen: ")));
  AppendErrorLog("appended");
  std::runtime_error failure("thread failed");
  LogThreadException("TNORQTimer", &failure);
  const std::string log = testing::ReadWholeFile(folder.file("NORQDLLerror.log"));
  // The thread exception replaces the log instead of adding to it, so the line appended earlier is
  // gone. MsgError.log, by contrast, keeps both of its entries.
  EXPECT_EQ(log.find("appended"), std::string::npos);
  EXPECT_NE(log.find("Sender      : TNORQTimer\n"), std::string::npos);
  EXPECT_NE(log.find("E.msg       : thread failed\n"), std::string::npos);
  EXPECT_NE(log.find("E.Classname : std::runtime_error\n"), std::string::npos);
  EXPECT_NE(log.find("## Diagnostic Traceback"), std::string::npos);
  EXPECT_FALSE(LastError().has_value());
}

TEST_F(TraceTest, RingFlushGoesToTheErrorLogOnlyWhenAsked) {
  SetTraceRingSize(500);
  TraceRoutine(RingLevel::Start, "Flushed", "");
  TraceRoutine(RingLevel::Exit, "Flushed", "");
  // With the switch off a flush does not even create the file.
  FlushTraceRingToErrorLog();
  EXPECT_FALSE(std::filesystem::exists(folder.file("NORQDLLerror.log")));
  EnableDebugSwitches(kFlushBugBuster);
  FlushTraceRingToErrorLog();
  EXPECT_NE(testing::ReadWholeFile(folder.file("NORQDLLerror.log")).find("Flushed"), std::string::npos);
}

}  // namespace
}  // namespace razadur
