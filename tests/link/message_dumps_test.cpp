// The received-message dump in the trace file and the change trace of contract-date messages.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "base/client_path.h"
#include "base/debug_switches.h"
#include "base/secret_fields.h"
#include "base/trace.h"
#include "hostsim/frame_codec.h"
#include "link/contract_date_delta.h"
#include "link/reassembly.h"
#include "link/receive_dump.h"
#include "link/tag_value_fields.h"
#include "session/session.h"
#include "support/test_support.h"

namespace razadur {
namespace {

using namespace std::string_literals;

// Gives each test its own trace file in a temporary folder. The client path must be set before the
// trace starts, and the trace is shut down before the path is cleared. Debug switches are reset at
// the end, because they would otherwise stay on for later tests.
class MessageDumpsTest : public ::testing::Test {
 protected:
  MessageDumpsTest() {
    SetClientPath(folder.clientPath());
    SetTraceRingSize(500);
    StartTraceFile();
  }
  ~MessageDumpsTest() override {
    ResetDebugSwitches();
    ShutdownTrace();
    SetClientPath("");
  }
  std::string Trace() { return testing::ReadWholeFile(CurrentTraceFileName()); }

  testing::TempFolder folder;
};

TEST(ReceiveDumpText, PrintableBytesMakeTheTextAndTheUserFieldIsLeftOut) {
  struct Case {
    std::string message;
    std::string dump;
  };
  std::string high;
  // The counter is an int because an unsigned char would wrap from 255 to 0 and the loop would not
  // end. It starts at 123, the first byte after the letter z.
  for (int byte = 123; byte <= 255; ++byte) high += static_cast<char>(byte);
  // Bytes outside the printable range become a question mark and a bar closes the dump. A dropped
  // field loses its tag and value but keeps its separator: after Msg=3628 come two question marks,
  // one for its own separator and one for that of the missing Usr field.
  const Case cases[] = {
      {"Msg=3628\x01Usr=trader1\x01"s, "Msg=3628??|"},
      {"Msg=3628\x01Usr=trader1\x01"
       "Ex=EXA\x01"s,
       "Msg=3628??Ex=EXA?|"},
      {high, std::string(high.size(), '?') + "|"},
      {"0067 ab\x7f"s, "0067 ab?|"},
      {"", "|"},
  };
  for (const Case& c : cases) EXPECT_EQ(ReceiveDumpText(c.message), c.dump) << c.dump;
}

TEST_F(MessageDumpsTest, DumpIsOneStampedLineUnderItsTitleWithARingEntry) {
  const std::string message = "Msg=3624\x01"s + "EnT=K3yT3xt\x01" + "Snt=20270101\x01";
  DebugDumpMessage("Recv:", reinterpret_cast<const std::uint8_t*>(message.data()), static_cast<int>(message.size()));
  // The file is read straight after the call, so the dump has to be written out at once and can't
  // wait for a later line.
  const std::string trace = Trace();
  EXPECT_NE(trace.find(" Recv:Msg=3624??Snt=20270101?|\r\n"), std::string::npos) << trace;
  EXPECT_EQ(trace.find("K3yT3xt"), std::string::npos);
  EXPECT_NE(TraceRingDump().find("debugmsg"), std::string::npos);
}

// Frames through the receive path: dumped under the host log switch, the contract-date
// message not while downloading.
TEST_F(MessageDumpsTest, ReceivePathDumpsUnderTheLogSwitch) {
  ReplaceSession(std::make_unique<TClassAPI>());
  // Processing is replaced by an empty function, so what appears in the trace comes from the
  // receive path and not from a message handler.
  Session()->Services.Process = [](TLinkSession&, const std::uint8_t*, TPriceSource, int, std::string&) {};
  TReceiveBuffers buffers;
  buffers.Session = Session();
  std::atomic<int> generation{1};
  // Wraps the payload in a frame as the host would and passes it on in one piece. The buffers are
  // shared between calls, as they would be on one connection.
  const auto feed = [&](const std::string& payload) {
    const std::string frame = hostsim::EncodeFrame(payload);
    CopyToMainBuffer(reinterpret_cast<const std::uint8_t*>(frame.data()), static_cast<int>(frame.size()), buffers,
                     TPriceSource::psHost, generation);
  };
  feed(
      "Msg=3601\x01"
      "OID=Unswitched\x01");
  EnableDebugSwitches(kGenerateHostLog);
  feed(
      "Msg=3629\x01"
      "Usr=trader1\x01"
      "Txt=Refused\x01");
  // The log switch is still on here, so the missing line is due to the download alone.
  Session()->Downloading = true;
  feed(
      "Msg=3658\x01"
      "CD=DuringDownload\x01");
  Session()->Downloading = false;
  // The buffers still point at this session, so no frame may be fed after it is replaced.
  ReplaceSession(nullptr);
  const std::string trace = Trace();
  EXPECT_EQ(trace.find("Unswitched"), std::string::npos);
  EXPECT_NE(trace.find("Recv:Msg=3629??Txt=Refused?|"), std::string::npos) << trace;
  EXPECT_EQ(trace.find("trader1"), std::string::npos);
  EXPECT_EQ(trace.find("DuringDownload"), std::string::npos);
}

TFieldsList Parsed(const std::string& text) {
  TFieldsList fields;
  fields.SetFields(text);
  return fields;
}

TEST(ContractDateDelta, EachLineHoldsWhatChangedSinceThePreviousMessage) {
  struct Step {
    std::string message;
    std::string line;
  };
  // Changed or new tags come first, in message order, and tags that have gone follow between
  // double asterisks. With nothing changed, the bare prefix remains. A new commodity prints the
  // whole message again, even values equal to the previous ones, while a new exchange does not:
  // going from EXA to EXAB prints just Ex and the other changed tag. Tags that merely swap places
  // count as unchanged.
  const Step steps[] = {
      // The first message is all new.
      {"Msg=3658\x01"
       "Ex=EXA\x01"
       "C=WHEAT\x01"
       "CD=MAR27\x01"
       "XD=20270315\x01"
       "X1=F\x01"s,
       "RMsg:Msg=3658,Ex=EXA,C=WHEAT,CD=MAR27,XD=20270315,g1:X1=F,"},
      {"Msg=3658\x01"
       "Ex=EXA\x01"
       "C=WHEAT\x01"
       "CD=MAR27\x01"
       "XD=20270315\x01"
       "X1=F\x01"s,
       "RMsg:"},
      // A changed value and a tag gone; the user field is never shown.
      {"Msg=3659\x01"
       "Ex=EXA\x01"
       "C=WHEAT\x01"
       "CD=JUN27\x01"
       "Usr=trader1\x01"
       "X1=F\x01"s,
       "RMsg:Msg=3659,CD=JUN27,**XD**,"},
      // The legs are keyed by occurrence.
      {"Msg=3659\x01"
       "Ex=EXA\x01"
       "C=WHEAT\x01"
       "CD=JUN27\x01"
       "X1=S\x01"
       "X2=MAR27\x01"
       "X1=F\x01"
       "X2=JUN27\x01"s,
       "RMsg:g1:X1=S,g1:X2=MAR27,g2:X1=F,g2:X2=JUN27,"},
      {"Msg=3659\x01"
       "Ex=EXA\x01"
       "C=WHEAT\x01"
       "CD=JUN27\x01"
       "X1=S\x01"
       "X2=MAR27\x01"s,
       "RMsg:**g2:X1**,**g2:X2**,"},
      // Another commodity: every tag it has.
      {"Msg=3659\x01"
       "Ex=EXA\x01"
       "C=CORN\x01"
       "CD=JUN27\x01"
       "X1=S\x01"
       "X2=MAR27\x01"s,
       "RMsg:Msg=3659,Ex=EXA,C=CORN,CD=JUN27,g1:X1=S,g1:X2=MAR27,"},
      // Keys and values longer than a word, and those that differ only in their length or
      // past their first word, are told apart; a value the list trims is taken as trimmed.
      {"Msg=3658\x01"
       "Ex=EXA\x01"
       "C=WHEAT\x01"
       "LongTagName1=ABCDEFGHIJ\x01"
       "LongTagName2=ABCDEFGHIJ\x01"
       "Mar= 1500 \x01"s,
       "RMsg:Msg=3658,Ex=EXA,C=WHEAT,LongTagName1=ABCDEFGHIJ,LongTagName2=ABCDEFGHIJ,Mar=1500,"},
      {"Msg=3658\x01"
       "Ex=EXAB\x01"
       "C=WHEAT\x01"
       "LongTagName2=ABCDEFGHIK\x01"
       "LongTagName1=ABCDEFGHIJ\x01"
       "Mar=1500\x01"s,
       "RMsg:Ex=EXAB,LongTagName2=ABCDEFGHIK,"},
      {"Msg=3658\x01"
       "Ex=EXAB\x01"
       "C=WHEAT\x01"
       "LongTagName2=ABCDEFGHIK\x01"
       "LongTagName3=ABCDEFGHIJ\x01"
       "Mar=150\x01"s,
       "RMsg:LongTagName3=ABCDEFGHIJ,Mar=150,**LongTagName1**,"},
      {"Msg=3658\x01"
       "Ex=EXAB\x01"
       "C=WHEAT\x01"
       "LongTagName2=ABCDEFGHIK\x01"
       "LongTagName3=ABCDEFGHIJ\x01"
       "Mar=15000000\x01"s,
       "RMsg:Mar=15000000,"},
  };
  // One object runs through the whole table, so each expected line depends on the step before it;
  // inserting or moving a step changes the lines that follow.
  TContractDateDelta delta;
  for (const Step& step : steps) {
    EXPECT_EQ(delta.Line(Parsed(step.message)), step.line);
  }
}

TEST(ContractDateDelta, OnlyTagsBeginningWithASecretOneAreLeftOut) {
  // A tag counts as secret when it begins with a secret tag in the same letter case. So Usr2 is
  // hidden, while Pw, being shorter than Pwd, and usr, in lower case, are not.
  const std::pair<std::string_view, bool> cases[] = {
      {"", false},
      {"U", false},
      {"Usr", true},
      {"Usr2", true},
      {"Pwd", true},
      {"Pw", false},
      {"NPw", true},
      {"EnT", true},
      {"Ex", false},
      {"E", false},
      {"C", false},
      {"usr", false},
  };
  for (const auto& [tag, secret] : cases) EXPECT_EQ(IsSecretTag(tag), secret) << tag;
}

TEST_F(MessageDumpsTest, ContractDateChangesAreTracedWithoutAnySwitch) {
  TContractDateDelta delta;
  delta.Log(Parsed(
      "Msg=3658\x01"
      "CD=MAR27\x01"
      "NPw=hidden\x01"s));
  // Out with the next flushed line.
  TraceLine("next");
  const std::string trace = Trace();
  EXPECT_NE(trace.find(" RMsg:Msg=3658,CD=MAR27,\n"), std::string::npos) << trace;
  // The new password must be left out here too, since this trace is written whether or not a debug
  // switch is on.
  EXPECT_EQ(trace.find("hidden"), std::string::npos);
}

}  // namespace
}  // namespace razadur
