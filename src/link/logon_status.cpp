/*
 * Applies the answer to a logon, and the host's forced logout, to the session. Both forms of the
 * logon status store their own fields under the model lock and then end in Accepted or Refused,
 * which hold the steps they share. Refused only reports whether the links have to stop; the stop
 * itself waits until the lock is released. The logon callback is queued last, when the session
 * already holds the new status and text. A forced logout takes a shorter path that stores the
 * text, queues its callback and stops both links.
 */
#include "link/logon_status.h"

#include <mutex>

#include "base/callback_queue.h"
#include "base/client_path.h"
#include "base/date_text.h"
#include "base/debug_switches.h"
#include "base/number_text.h"
#include "link/link_session.h"
#include "base/trace.h"
#include "link/fixed_width.h"
#include "link/logon_rights.h"
#include "link/link_services.h"
#include "model/user_logon_queue.h"
#include "platform/files.h"

namespace razadur {
namespace {

constexpr int kDefaultReportFrequency = 300;
constexpr std::string_view kReceive = "TMLoginStatus.Receive";
constexpr std::string_view kReceiveFields = "TMLoginStatus.ReceiveFields";

void StopBothLinks(TLinkSession& session) {
  StopSocketThread(session, TPriceSource::psHost);
  StopSocketThread(session, TPriceSource::psPriceFeed);
}

// An empty or unreadable frequency gives the default of 300.
int ReportFrequency(std::string_view text) {
  return TextToInt(text).value_or(kDefaultReportFrequency);
}

// The date becomes one number, year * 10000 + month * 100 + day, the form in which TradeDate is
// kept.
std::int32_t TodayAsNumber() {
  return TextToInt(FormatDateTime("yyyymmdd", platform::Now())).value_or(0);
}

}  // namespace

int LogonStatusCode(std::string_view sts) {
  const auto value = TextToInt(sts);
  if (!value) return 0;
  // Only a number outside 0 to 255 is traced; text that is no number becomes 0 silently. So "256"
  // leaves a trace line and "abc" does not.
  if (*value < 0 || *value > 255) {
    TraceLine("Logon status out of range: " + std::string(TrimView(sts)));
    return 0;
  }
  return *value;
}

void TMLoginStatus::Receive(const char* buffer, int length) {
  TraceRoutine(RingLevel::Start, kReceive, "");
  const FixedReader reader(buffer, length);
  // Carries the decision out of the locked block, so that StopBothLinks does not run while this
  // method holds ModelLock.
  bool stopLinks = false;
  {
    std::lock_guard lock(session_.ModelLock);
    session_.LogonAttempted = false;
    const char statusChar = reader.at(4);
    // The status is one character. Anything but a digit counts as 0, which Refused treats as a
    // forced logout.
    const int status = statusChar >= '0' && statusChar <= '9' ? statusChar - '0' : 0;
    session_.LogonStatus = status;
    traderAccount_ = reader.trimmed(5, 20);
    ApplyPriceFeedRights(session_, reader.text(25, 2), reader.text(27, 2), reader.text(29, 2));
    session_.LogonStatusText = reader.trimmed(35, 60);
    session_.LogonStamp = reader.trimmed(95, 14);
    session_.ReportFrequency = ReportFrequency(reader.trimmed(109, 10));
    if (DebugOn(kDebugging)) TraceLine("TMLoginStatus.Receive: " + session_.LogonStatusText);
    if (status == kLogonAccepted) {
      // This form has no trade date and no text sequences, so the record gets date 0 and the
      // session's numeric LogonSequence.
      TUserLogon saved;
      saved.UserName = session_.UserName;
      saved.Sequence = session_.LogonSequence;
      saved.LastDate = 0;
      Accepted(saved);
    } else {
      stopLinks = Refused(status);
    }
  }
  if (stopLinks) StopBothLinks(session_);
  AddCallback(nqLogonStatus);
  TraceRoutine(RingLevel::Exit, kReceive, "");
}

void TMLoginStatus::ReceiveFields(const TFieldsList& fields) {
  TraceRoutine(RingLevel::Start, kReceiveFields, "");
  bool stopLinks = false;
  {
    std::lock_guard lock(session_.ModelLock);
    session_.LogonAttempted = false;
    // A 3625 is accepted by its code alone, without a look at "Sts". A 3626 is judged by "Sts", so
    // it is accepted only when that reads 1.
    const int status =
        fields.GetFieldValue("Msg", 0) == "3625" ? kLogonAccepted
                                                 : LogonStatusCode(fields.GetFieldValue("Sts", 0));
    session_.LogonStatus = status;
    session_.LogonStatusText = Trim(fields.GetFieldValue("Txt", 0));
    session_.VLOK = fields.GetFieldValue("VLOK", 0) == "Y";
    if (DebugOn(kDebugging)) TraceLine("TMLoginStatus.ReceiveFields: " + session_.LogonStatusText);
    if (status == kLogonAccepted) {
      TraceRoutine(RingLevel::Step, kReceiveFields, "Logon OK");
      traderAccount_ = fields.GetFieldValue("TA", 0);
      session_.TraderAccountFlag = !session_.LogonStatusText.empty();
      const std::string user = fields.GetFieldValue("Usr", 0);
      // Without "Usr" the name stored by the logon request stays.
      if (!user.empty()) session_.UserName = user;
      session_.DBID = fields.GetFieldValue("DBID", 0);
      // A full download takes precedence: when both "FDDw" and "FODw" are "Y", only the repository
      // reset is called here.
      if (fields.GetFieldValue("FDDw", 0) == "Y") {
        session_.ResetRepository();
        session_.FullDownloadPending = true;
        if (DebugOn(kDebugging)) TraceLine("Full Data Download flag Received");
      } else if (fields.GetFieldValue("FODw", 0) == "Y") {
        session_.ResetTransactions();
        if (DebugOn(kDebugging)) TraceLine("Order/Fills Data Download flag Received");
      }
      // An absent or unreadable trade date falls back to today's date on this machine.
      session_.TradeDate = TextToInt(fields.GetFieldValue("TrD", 0)).value_or(TodayAsNumber());
      int roles = 0;
      // A "Flg" that is too short leaves the rights as they were, and the logon still goes on to
      // Accepted.
      if (!ApplyLogonFlags(session_, fields.GetFieldValue("Flg", 0), roles)) {
        TraceRoutine(RingLevel::Step, kReceiveFields, "Flags field is too short to decipher");
      } else {
        TraceLine("KavTrader stuff " + std::to_string(roles));
        for (int role = 1; role <= 4; ++role) {
          // Role n is bit n - 1, so a value of 5 traces roles 1 and 3.
          if ((roles & (1 << (role - 1))) != 0) {
            TraceLine("API.EnableClientRole" + std::to_string(role) + " is enabled");
          }
        }
      }
      session_.ReportFrequency = ReportFrequency(fields.GetFieldValue("Frq", 0));
      TUserLogon saved;
      saved.UserName = session_.UserName;
      saved.RefSequence = session_.GetRSq();
      saved.LastDate = session_.TradeDate;
      saved.DBSequence = session_.Seq;
      Accepted(saved);
    } else {
      session_.TraderAccountFlag = true;
      stopLinks = Refused(status);
    }
  }
  if (stopLinks) StopBothLinks(session_);
  AddCallback(nqLogonStatus);
  TraceRoutine(RingLevel::Exit, kReceiveFields, "");
}

// Both callers hold ModelLock and have stored the status fields and traderAccount_ before this
// call.
void TMLoginStatus::Accepted(const TUserLogon& saved) {
  TraceRoutine(RingLevel::Step, "TMLoginStatus", "Logon OK");
  session_.LoggedOn = true;
  session_.Relogging = false;
  session_.ReLogonInFlight = false;
  session_.LogonTraderAccount = traderAccount_;
  if (session_.UserLogonQ == nullptr) session_.UserLogonQ = std::make_unique<TUserLogonQ>();
  // The queue takes ownership of its record, so it gets a copy on the heap, while `saved` stays
  // with the caller.
  auto logon = std::make_unique<TUserLogon>();
  logon->Sequence = saved.Sequence;
  logon->UserName = saved.UserName;
  logon->LastDate = saved.LastDate;
  logon->DBSequence = saved.DBSequence;
  logon->RefSequence = saved.RefSequence;
  logon->DBIdentifier = saved.DBIdentifier;
  session_.UserLogonQ->SetLogon(std::move(logon));
  const std::string logonFile = ClientFile("logon.dat");
  if (platform::FileExists(logonFile)) platform::DeleteFile(logonFile);
  session_.LogonSucceeded = true;
}

// A refused logon never marks the user as logged on, so the logon-gated exports do not serve
// the stored data of a user who failed to log on; 0 and 2 still end the links.
bool TMLoginStatus::Refused(int status) {
  TraceRoutine(RingLevel::Step, "TMLoginStatus", "Logon not OK");
  session_.LogonStamp.clear();
  // Status 0 also stands for an unreadable one, so a garbled answer ends the links just as status
  // 2 does.
  const bool forced = status == 0 || status == 2;
  if (forced) AddCallback(nqForcedLogout);
  // A refused re-logon after a lost link: the user is logged on no longer, and the links stay
  // up, so that the caller, told by the logon status, can log on again or log off.
  if (session_.ReLogonInFlight.exchange(false) && !forced) {
    session_.LoggedOn = false;
    session_.Relogging = false;
    session_.Downloading = false;
    return false;
  }
  // Status 3 on a first logon gives false and the links stay up for another try. The same status
  // for a user who is logged on, with no re-logon in flight, gives true.
  return forced || session_.LoggedOn;
}

void TMForcedLogout::ReceiveFields(const TFieldsList& fields) {
  TraceRoutine(RingLevel::Start, "TMForcedLogout.ReceiveFields", "");
  {
    std::lock_guard lock(session_.ModelLock);
    session_.LogonStamp.clear();
    session_.LogonStatusText = Trim(fields.GetFieldValue("Txt", 0));
  }
  // The text is stored before the callback is queued, so whoever handles the callback finds the
  // reason for the logout.
  AddCallback(nqForcedLogout);
  StopBothLinks(session_);
  TraceRoutine(RingLevel::Exit, "TMForcedLogout.ReceiveFields", "");
}

}  // namespace razadur
