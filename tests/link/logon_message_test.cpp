/*
 * Checks the logon message that SetLogonFields builds from the session, the user's request and the
 * saved logon record. Build frames the message and parses it back, so a test can look at the raw
 * text, at single fields and at the number of sequence resets. SetLogonFields also writes to the
 * session, so the table tests put back the values they depend on before each case.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "session/session.h"
#include "link/logon_message.h"
#include "link/tag_value_fields.h"
#include "platform/version_info.h"

namespace razadur {
namespace {

struct Built {
  TFieldsList fields;
  std::string text;
  int resets = 0;
};

class LogonMessageTest : public ::testing::Test {
 protected:
  LogonMessageTest() {
    session.AppID = "APP";
    session.AppVersion = "1.0";
    session.HostHandShakeTimeout = 20;
    session.Environment = 'T';
    session.LogonSequence = 5;
    session.Seq = "900";
    session.SetRSq("12");
    session.DBID = "DB7";
  }

  Built Build(const TLogonRequest& request, const TSavedLogon* saved) {
    Built built;
    TMSQTVLogin login;
    // The reset callback just counts, which lets a test tell whether the logon asked for the
    // sequences to be cleared.
    login.SetLogonFields(session, request, saved, [&built] { built.resets += 1; });
    TFrameBuffer frame;
    EXPECT_TRUE(login.FillBuffer(frame));
    built.text = frame.substr(2);
    built.fields.SetFields(built.text);
    return built;
  }

  TClassAPI session;
  TSavedLogon savedBob{"bob", 20240105};
  TLogonRequest bob{"bob", "ENCRYPTED1", "", 'N'};
};

TEST_F(LogonMessageTest, FlagsOverEnvironmentFullDownloadAndLoggedOn) {
  struct Case {
    const char* name;
    char environment;
    bool loggedOn;
    bool savedMatches;
    char fullDownloadAsked;
    int flags;
  };
  // The expected numbers are sums: 124 is the base, 1 is added for environment C or G, 2 for a
  // full download and 128 when already logged on. A known user in C gives 124 + 1 = 125; logged on
  // in C with a full download gives 124 + 1 + 2 + 128 = 255.
  const std::vector<Case> cases = {
      {"first logon in T needs a full download", 'T', false, false, 'N', 126},
      {"first logon in C", 'C', false, false, 'N', 127},
      {"G counts as C", 'G', false, false, 'N', 127},
      {"known user in T", 'T', false, true, 'N', 124},
      {"known user in C", 'C', false, true, 'N', 125},
      {"known user asking for a full download", 'T', false, true, 'Y', 126},
      {"logged on already", 'T', true, true, 'N', 252},
      {"logged on, C, full download", 'C', true, false, 'N', 255},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    session.Environment = c.environment;
    session.LoggedOn = c.loggedOn;
    // A full download leaves LogonSequence at 0, so it goes back to 5 before the next case.
    session.LogonSequence = 5;
    TLogonRequest request = bob;
    request.FullDownload = c.fullDownloadAsked;
    const Built built = Build(request, c.savedMatches ? &savedBob : nullptr);
    EXPECT_EQ(built.fields.GetFieldValue("Flg", 0), std::to_string(c.flags));
    EXPECT_EQ(built.resets, (c.flags & 2) != 0 ? 1 : 0);
  }
}

TEST_F(LogonMessageTest, KnownUserSendsFieldsInOrderWithSequences) {
  const Built built = Build(bob, &savedBob);
  const std::string api = platform::kProductVersion;
  std::string expected;
  for (const std::string field : {"Msg=3362", "Usr=bob", "Pwd=ENCRYPTED1", "TrD=20240105",
                                  "Frq=20", "AID=APP", "ApV=1.0", "CoG=C", "Flg=124", "RSq=12"}) {
    expected += field + '\x01';
  }
  // The API value follows the product version, so it is joined in at run time rather than written
  // as a literal.
  expected += "API=" + api + '\x01' + "Seq=900" + '\x01' + "DBID=DB7" + '\x01';
  EXPECT_EQ(built.text, expected);
  EXPECT_TRUE(session.Downloading);
  EXPECT_TRUE(session.LogonAttempted);
  EXPECT_EQ(session.UserName, "bob");
  EXPECT_EQ(session.GetPassword(), "ENCRYPTED1");
}

TEST_F(LogonMessageTest, FullDownloadResetsTheSequences) {
  struct Case {
    const char* name;
    std::string savedUser;
    int logonSequence;
    bool repositoryValid;
  };
  // Each row breaks one condition for a partial download and keeps the other two good, so the
  // reset can be put down to that condition alone.
  const std::vector<Case> cases = {
      {"user name differs in case", "BOB", 5, true},
      {"logon sequence unknown", "bob", -1, true},
      {"repository not valid", "bob", 5, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    session.LogonSequence = c.logonSequence;
    session.RepositoryValid = c.repositoryValid;
    session.Seq = "900";
    session.DBID = "DB7";
    session.SetRSq("12");
    const TSavedLogon saved{c.savedUser, 0};
    const Built built = Build(bob, &saved);
    EXPECT_EQ(built.resets, 1);
    EXPECT_EQ(built.fields.GetFieldValue("RSq", 0), "0");
    EXPECT_EQ(built.fields.GetFieldValue("Seq", 0), "0");
    EXPECT_EQ(built.fields.FieldCount("DBID"), 0);
    EXPECT_EQ(built.fields.FieldCount("TrD"), 0);
    EXPECT_EQ(session.LogonSequence, 0);
    EXPECT_EQ(session.GetRSq(), "0");
  }
}

TEST_F(LogonMessageTest, LoggedOnWithoutReloggingLeavesDownloadingAlone) {
  session.LoggedOn = true;
  Build(bob, &savedBob);
  // A logon was built, yet Downloading stays as it was, because the user is on already and
  // Relogging is not set.
  EXPECT_FALSE(session.Downloading);

  session.Relogging = true;
  Build(bob, &savedBob);
  EXPECT_TRUE(session.Downloading);
}

// The fault: a new password of blanks counted as a password change.
TEST_F(LogonMessageTest, BlankNewPasswordCountsAsNone) {
  TLogonRequest request = bob;
  request.NewPassword = "   ";
  const Built blank = Build(request, &savedBob);
  EXPECT_EQ(blank.fields.FieldCount("NPw"), 0);
  EXPECT_EQ(session.GetPassword(), "ENCRYPTED1");
  EXPECT_FALSE(HasNewPassword(" \t "));

  request.NewPassword = "ENCRYPTED2";
  const Built changed = Build(request, &savedBob);
  EXPECT_EQ(changed.fields.GetFieldValue("NPw", 0), "ENCRYPTED2");
  // The session now holds the new password, not the one the request logged on with.
  EXPECT_EQ(session.GetPassword(), "ENCRYPTED2");
}

}  // namespace
}  // namespace razadur
