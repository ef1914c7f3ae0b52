/*
 * Feeds messages with secret fields to the parser and to the dump writers, then searches the
 * resulting text: a secret must be absent and an ordinary field still readable. The fixture
 * directs the trace into a temporary folder; parsing with SetFields puts text there and Trace()
 * reads the whole file back. The dump writers return their text instead, so the last test wraps
 * both kinds as functions from message to text and runs them over the same cases.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/client_path.h"
#include "session/session.h"
#include "base/trace.h"
#include "link/receive_dump.h"
#include "link/send_dump.h"
#include "link/tag_value_fields.h"
#include "support/test_support.h"

namespace razadur {
namespace {

class ReceivedMessageTrace : public ::testing::Test {
 protected:
  // The client path is set before the trace starts, so that the trace file is created in the
  // temporary folder.
  ReceivedMessageTrace() {
    SetClientPath(folder.clientPath());
    SetTraceRingSize(500);
    StartTraceFile();
  }
  // This body runs before the folder member is destroyed, so the trace is shut down while its
  // folder still exists.
  ~ReceivedMessageTrace() override {
    ShutdownTrace();
    SetClientPath("");
  }
  std::string Trace() { return testing::ReadWholeFile(CurrentTraceFileName()); }

  testing::TempFolder folder;
};

// The fault: the handshake reply's key was written to the trace in the clear.
TEST_F(ReceivedMessageTrace, SecretsOfAParsedMessageAreMasked) {
  TFieldsList list;
  list.SetFields(
      "Msg=3624\x01"
      "EnT=K3yT3xt\x01"
      "Snt=20070131090503\x01");
  list.SetFields(
      "Msg=3625\x01"
      "Usr=alice\x01"
      "Pwd=Zm9vYmFy\x01"
      "NPw=YmF6\x01"
      "Sts=1\x01");
  // Masking touches the trace alone; the parsed list still gives the real value.
  EXPECT_EQ(list.GetFieldValue("Pwd", 0), "Zm9vYmFy");
  const std::string trace = Trace();
  EXPECT_NE(trace.find("TFieldsList.SetFields: Msg=3624?"), std::string::npos);
  EXPECT_NE(trace.find("Snt=20070131090503?"), std::string::npos);
  // The tag EnT is searched for as well as its value, so the field's name must not appear either.
  for (const char* secret : {"K3yT3xt", "EnT", "alice", "Zm9vYmFy", "YmF6"}) {
    EXPECT_EQ(trace.find(secret), std::string::npos) << secret;
  }
}

TEST_F(ReceivedMessageTrace, ContractDateMessageIsNotDumpedDuringADownload) {
  ReplaceSession(std::make_unique<TClassAPI>());
  Session()->Downloading = true;
  TFieldsList list;
  list.SetFields(
      "Msg=3658\x01"
      "CDt=20240101\x01");
  // Another message in the same download is still traced, so the flag silences 3658 and not the
  // whole trace.
  list.SetFields(
      "Msg=3601\x01"
      "OID=9\x01");
  Session()->Downloading = false;
  list.SetFields(
      "Msg=3658\x01"
      "CDt=20250202\x01");
  ReplaceSession(nullptr);
  const std::string trace = Trace();
  EXPECT_EQ(trace.find("20240101"), std::string::npos);
  EXPECT_NE(trace.find("OID=9"), std::string::npos);
  EXPECT_NE(trace.find("20250202"), std::string::npos);
}

// The fault: the sent dump stopped masking at the first byte outside blank to 'z' and did not
// mask "EnT"; the received trace left a secret first field in the clear.
TEST_F(ReceivedMessageTrace, EveryWriterMasksEverySecretFieldWhereverItStands) {
  using namespace std::string_literals;
  struct Case {
    std::string message;
    std::vector<std::string> secrets;
    std::string shown;  // a field that stays visible
  };
  // The s suffix keeps the leading zero byte of the third message, which would end a plain C
  // string. Literals are broken before Flg and EnT because F and E are hex digits and would be
  // read as part of the \x01 escape.
  const Case cases[] = {
      {"Msg=3362\x01Usr=Qa~Qb1\x01Seq=4\x01"s, {"Qa", "Qb1"}, "Seq=4"},
      {"EnT=Qc2KEY\x01Msg=3624\x01"s, {"Qc2KEY", "EnT"}, "Msg=3624"},
      {"\x00\x2c"
       "Msg=3362\x01Pwd=Qd\x7fQe\xffQf\x01NPw=Qg\x02Qh\x01"
       "Flg=1\x01"s,
       {"Qd", "Qe", "Qf", "Qg", "Qh"},
       "Flg=1"},
      {"Msg=3363\x01Txt=a\x01"
       "EnT=Qi{Qj}"s,
       {"Qi", "Qj"},
       "Txt=a"},
  };
  struct Writer {
    const char* name;
    std::function<std::string(const std::string&)> write;
  };
  const Writer writers[] = {
      {"sent dump", [](const std::string& m) { return SendDumpLine(m); }},
      {"logon dump",
       [](const std::string& m) {
         std::string joined;
         for (const std::string& line : LogonDumpLines(m)) joined += line;
         return joined;
       }},
      {"received dump", [](const std::string& m) { return MaskMessageForTrace(m); }},
      {"received message dump", [](const std::string& m) { return ReceiveDumpText(m); }},
      {"parsed message trace",
       [this](const std::string& m) {
         // The trace file still holds the earlier cases, so only the text after its old end
         // belongs to this message.
         const std::size_t before = Trace().size();
         TFieldsList list;
         list.SetFields(m);
         return Trace().substr(before);
       }},
  };
  for (const Writer& writer : writers) {
    for (const Case& c : cases) {
      const std::string written = writer.write(c.message);
      for (const std::string& secret : c.secrets) {
        EXPECT_EQ(written.find(secret), std::string::npos) << writer.name << ": " << secret << " in " << written;
      }
      EXPECT_NE(written.find(c.shown), std::string::npos) << writer.name << ": " << written;
    }
  }
}

}  // namespace
}  // namespace razadur
