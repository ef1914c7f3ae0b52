/*
 * Builds the logon request and brings the session into the state its answer expects.
 * SetLogonFields adds the user's fields first, then decides on a full download, and only then adds
 * the flags and sequences, because that decision resets the session values they are read from.
 * FillBuffer leaves the writing of the frame to the base class and traces both ends of it.
 */
#include "link/logon_message.h"

#include "base/number_text.h"
#include "link/link_session.h"
#include "base/trace.h"
#include "platform/version_info.h"

namespace razadur {

bool HasNewPassword(std::string_view newPassword) { return !TrimView(newPassword).empty(); }

std::int32_t LogonFlags(char environment, bool fullDownload, bool loggedOn) {
  // The fixed bits add up to 124. Environment 'C' with a full download gives 127, and 255 when the
  // user is already logged on.
  std::int32_t flags = 4 | 8 | 16 | 32 | 64;
  if (environment == 'C' || environment == 'G') flags |= 1;
  if (fullDownload) flags |= 2;
  if (loggedOn) flags |= 128;
  return flags;
}

void TMSQTVLogin::SetLogonFields(TLinkSession& session, const TLogonRequest& request,
                                 const TSavedLogon* saved,
                                 const std::function<void()>& resetRepository) {
  // A logon sent while the user is logged on and not relogging leaves Downloading as it was.
  if (!(session.LoggedOn && !session.Relogging)) session.Downloading = true;
  AddMessageCode("3362");

  // Without a saved record the comparison below sees "UNKNOWN", so a user of another name gets a
  // full download.
  const std::string savedUser = saved != nullptr ? saved->UserName : std::string("UNKNOWN");
  const std::int32_t savedDate = saved != nullptr ? saved->LastDate : 0;
  session.LogonAttempted = true;

  const bool newPassword = HasNewPassword(request.NewPassword);
  Fields.AddField("Usr", request.UserName, false, -1, -1);
  Fields.AddField("Pwd", request.Password, false, -1, -1);
  if (newPassword) Fields.AddField("NPw", request.NewPassword, false, -1, -1);
  if (savedDate != 0) Fields.AddField("TrD", std::to_string(savedDate), false, -1, -1);
  Fields.AddField("Frq", std::to_string(session.HostHandShakeTimeout), false, -1, -1);
  Fields.AddField("AID", session.AppID, false, -1, -1);
  Fields.AddField("ApV", session.AppVersion, false, -1, -1);
  Fields.AddField("CoG", "C", false, -1, -1);

  fullDownload_ = request.FullDownload == 'Y' || session.LogonSequence == -1 ||
                  request.UserName != savedUser || !session.RepositoryValid;
  // This reset has to come before "RSq", "Seq" and "DBID" are added, so that the request carries
  // the cleared values and not the old positions.
  if (fullDownload_) {
    session.FullDownloadPending = true;
    session.LogonSequence = 0;
    session.SetRSq("0");
    session.Seq = "0";
    session.DBID.clear();
    if (resetRepository) resetRepository();
  }

  Fields.AddField("Flg", std::to_string(LogonFlags(session.Environment, fullDownload_, session.LoggedOn)),
                  false, -1, -1);
  Fields.AddField("RSq", session.GetRSq(), false, -1, -1);
  Fields.AddField("API", platform::kProductVersion, false, -1, -1);
  Fields.AddField("Seq", session.Seq, false, -1, -1);
  Fields.AddField("DBID", session.DBID, false, -1, -1);

  session.UserName = std::string(request.UserName);
  session.SetPassword(newPassword ? request.NewPassword : request.Password);
}

bool TMSQTVLogin::FillBuffer(TFrameBuffer& buffer) {
  TraceRoutine(RingLevel::Start, "TMLogin.FillBuffer", "");
  const bool filled = TSendHostMessage::FillBuffer(buffer);
  TraceRoutine(RingLevel::Exit, "TMLogin.FillBuffer", "");
  return filled;
}

}  // namespace razadur
