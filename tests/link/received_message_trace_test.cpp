#include <gtest/gtest.h>

#include <string>

#include "base/client_path.h"
#include "session/session.h"
#include "base/trace.h"
#include "link/tag_value_fields.h"
#include "support/test_support.h"

namespace razadur {
namespace {

class ReceivedMessageTrace : public ::testing::Test {
 protected:
  ReceivedMessageTrace() {
    SetClientPath(folder.clientPath());
    SetTraceRingSize(500);
    StartTraceFile();
  }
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
  list.SetFields("Msg=3624\x01" "EnT=K3yT3xt\x01" "Snt=20070131090503\x01");
  list.SetFields("Msg=3625\x01" "Usr=alice\x01" "Pwd=Zm9vYmFy\x01" "NPw=YmF6\x01" "Sts=1\x01");
  EXPECT_EQ(list.GetFieldValue("Pwd", 0), "Zm9vYmFy");
  const std::string trace = Trace();
  EXPECT_NE(trace.find("TFieldsList.SetFields: Msg=3624?"), std::string::npos);
  EXPECT_NE(trace.find("Snt=20070131090503?"), std::string::npos);
  for (const char* secret : {"K3yT3xt", "EnT", "alice", "Zm9vYmFy", "YmF6"}) {
    EXPECT_EQ(trace.find(secret), std::string::npos) << secret;
  }
}

TEST_F(ReceivedMessageTrace, ContractDateMessageIsNotDumpedDuringADownload) {
  ReplaceSession(std::make_unique<TClassAPI>());
  Session()->Downloading = true;
  TFieldsList list;
  list.SetFields("Msg=3658\x01" "CDt=20240101\x01");
  list.SetFields("Msg=3601\x01" "OID=9\x01");
  Session()->Downloading = false;
  list.SetFields("Msg=3658\x01" "CDt=20250202\x01");
  ReplaceSession(nullptr);
  const std::string trace = Trace();
  EXPECT_EQ(trace.find("20240101"), std::string::npos);
  EXPECT_NE(trace.find("OID=9"), std::string::npos);
  EXPECT_NE(trace.find("20250202"), std::string::npos);
}

}  // namespace
}  // namespace razadur
