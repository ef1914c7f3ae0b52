#include "session/logon.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>

#include "session/callback_thread.h"
#include "base/debug_switches.h"
#include "base/record_text.h"
#include "session/session.h"
#include "base/trace.h"
#include "base/wipe_text.h"
#include "link/host_requests.h"
#include "link/logon_message.h"
#include "link/link_services.h"
#include "model/user_logon_queue.h"
#include "platform/corvalinx_library.h"

namespace razadur {
namespace {

constexpr std::size_t kPasswordField = sizeof(TLogonRec::Password);
constexpr std::string_view kLogonRoutine = "nqLogon";
constexpr std::string_view kLogoffRoutine = "nqLogoff";

// One nqLogOff at a time; created with the library, taken by the unload path too.
std::mutex logOffLock;

// The result of a refused encryption: the library cannot be used (13), or the password is
// too long to fit its field once encrypted (17). The field is left as it was.
int EncryptionRefusal(platform::EncryptResult result) {
  return result == platform::EncryptResult::TooLong ? NQ_NEW_PASSWORD_NOT_TEXT
                                                    : NQ_VERSION_MISMATCH;
}

// Encrypts one password field of the record in place; 0 or the refusal's result code.
int EncryptField(const platform::CorvalinxLibrary& library, std::string_view key,
                 char (&field)[kPasswordField]) {
  std::string clear = ReadRecordText(field, kPasswordField);
  platform::EncryptedPassword encrypted = library.EncryptPassword(key, clear);
  WipeText(clear);
  if (encrypted.result != platform::EncryptResult::Encrypted) {
    return EncryptionRefusal(encrypted.result);
  }
  WriteRecordText(field, encrypted.text);
  WipeText(encrypted.text);
  return NQ_SUCCESS;
}

// Encrypts the record's password fields in place under the session's key.
int EncryptRecord(TClassAPI& session, TLogonRec& record, bool newPassword) {
  std::string key = session.GetEncryption();
  if (key == "NONE") return NQ_NOT_CONNECTED;
  // The session's one handle, shared with its SSL sockets.
  const std::shared_ptr<platform::CorvalinxLibrary> shared = session.SharedSSLLibrary();
  const platform::CorvalinxLibrary& library = *shared;
  int result = library.HasPasswordEncryption() ? NQ_SUCCESS : NQ_VERSION_MISMATCH;
  if (result != NQ_SUCCESS) {
    // libCorvalinx.so must sit beside libRAZADUR.so: say where it was looked for.
    TraceLine("nqLogon - the SSL library cannot be used: " + library.Path() + ": " + library.LoadError());
  }
  // Both fields are encrypted before either is written back, so a refusal leaves the
  // record as the caller passed it.
  TLogonRec encrypted = record;
  if (result == NQ_SUCCESS) result = EncryptField(library, key, encrypted.Password);
  if (result == NQ_SUCCESS && newPassword) {
    result = EncryptField(library, key, encrypted.NewPassword);
  }
  if (result == NQ_SUCCESS) {
    std::memcpy(record.Password, encrypted.Password, kPasswordField);
    std::memcpy(record.NewPassword, encrypted.NewPassword, kPasswordField);
  }
  std::memset(&encrypted, 0, sizeof encrypted);
  WipeText(key);
  return result;
}

// Steps of the encryption that nqLogOn runs for the caller's record. The password in force
// afterwards is kept, so that a re-logon can encrypt it under a later key.
int EncryptPasswords(TClassAPI& session, TLogonRec& record, bool newPassword) {
  if (session.AppID == "NORQPLX") {
    for (int i = 0; i < 501 && !session.Ending; ++i) {
      platform::GetClock().SleepFor(std::chrono::milliseconds(10), &session.EndingEvent);
    }
  }
  std::string clear = newPassword ? ReadRecordText(record.NewPassword, kPasswordField)
                                  : ReadRecordText(record.Password, kPasswordField);
  const int result = EncryptRecord(session, record, newPassword);
  if (result == NQ_SUCCESS) session.KeepReLogonPassword(clear);
  WipeText(clear);
  return result;
}

// The re-logon itself, under the key now in force.
void SendReLogon(TClassAPI& session) {
  TLogonRec record{};
  {
    std::lock_guard lock(session.ModelLock);
    WriteRecordText(record.UserName, session.UserName);
  }
  std::string password = session.ReLogonPassword();
  WriteRecordText(record.Password, password);
  WipeText(password);
  if (!session.Downloading) record.FullDownload = 'N';
  int result = EncryptRecord(session, record, false);
  if (result == NQ_SUCCESS) {
    if (DebugOn(kTraceAppCalls)) TraceLine("Reconnection: nqLogOn being called internally...");
    session.ReLogonInFlight = true;
    result = LogOn(session, record, LogonCaller::Reconnect);
    if (result != NQ_SUCCESS) session.ReLogonInFlight = false;
  }
  if (result != NQ_SUCCESS) TraceLine("Reconnection: the logon could not be sent again, result " + std::to_string(result));
  std::memset(&record, 0, sizeof record);
}

std::unique_ptr<TSavedLogon> SavedLogonOf(const TClassAPI& session) {
  const TUserLogon* logon = session.UserLogonQ != nullptr ? session.UserLogonQ->GetLogon() : nullptr;
  if (logon == nullptr) return nullptr;
  return std::make_unique<TSavedLogon>(TSavedLogon{logon->UserName, logon->LastDate});
}

// Builds the logon message and hands it to the host connection.
int SendLogon(TClassAPI& session, const TLogonRec& record) {
  std::string user = ReadRecordText(record.UserName, sizeof record.UserName);
  std::string password = ReadRecordText(record.Password, sizeof record.Password);
  std::string newPassword = ReadRecordText(record.NewPassword, sizeof record.NewPassword);
  TFrameBuffer frame;
  bool filled = false;
  {
    std::lock_guard lock(session.ModelLock);
    const std::unique_ptr<TSavedLogon> saved = SavedLogonOf(session);
    TMSQTVLogin login;
    const TLogonRequest request{user, password, newPassword, record.FullDownload};
    login.SetLogonFields(session, request, saved.get(), [&session] { session.ResetRepository(); });
    filled = login.FillBuffer(frame);
    if (!filled) {
      session.Downloading = false;
      session.LogonAttempted = false;
    }
  }
  WipeText(password);
  WipeText(newPassword);
  const bool sent = filled && SendFrame(session, TPriceSource::psHost, FrameKind::Logon, frame);
  WipeText(frame);
  if (!filled) return NQ_NEW_PASSWORD_NOT_TEXT;
  if (!sent) {
    session.Downloading = false;
    return NQ_NOT_CONNECTED;
  }
  return NQ_SUCCESS;
}

std::string ThreadIDText() {
  const auto id = static_cast<std::uint32_t>(std::hash<std::thread::id>{}(std::this_thread::get_id()));
  char text[9];
  std::snprintf(text, sizeof text, "%08x", id);
  return text;
}

// The session's part of nqLogOff, before it is destroyed.
void SaveLogonAndSayGoodbye(TClassAPI& session) {
  if (!session.LoggedOn) return;
  if (session.HostConnectionCreated()) {
    if (DebugOn(kDebugging)) TraceLine("nqLogOff - sending log off message");
    TMSQTVLogOff logOff;
    TFrameBuffer frame;
    if (logOff.FillBuffer(frame)) SendFrame(session, TPriceSource::psHost, FrameKind::Ordinary, frame);
  }
  if (DebugOn(kDebugging)) TraceLine("nqLogOff - saving data");
  std::lock_guard lock(session.ModelLock);
  session.SaveLogonRecord();
}

}  // namespace

bool IsValidPasswordText(std::string_view text) {
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    const bool allowed = (c >= 0x21 && c <= 0x2B) || (c >= 0x2D && c <= 0x39) ||
                         (c >= 0x3C && c <= 0x5F) || (c >= 0x61 && c <= 0x7E);
    if (!allowed) return false;
  }
  return true;
}

bool HasLetterAndDigit(std::string_view text) {
  bool letter = false;
  bool digit = false;
  for (const char ch : text) {
    letter = letter || (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z');
    digit = digit || (ch >= '0' && ch <= '9');
  }
  return letter && digit;
}

int LogOn(TClassAPI& session, TLogonRec& record, LogonCaller caller) {
  TraceRoutine(RingLevel::Start, kLogonRoutine, "Started");
  if (DebugOn(kTraceAppCalls)) TraceLine("nqLogOn");
  std::string newPassword = ReadRecordText(record.NewPassword, sizeof record.NewPassword);
  const bool hasNewPassword = HasNewPassword(newPassword);
  if (hasNewPassword) {
    const int refused = !IsValidPasswordText(newPassword) ? NQ_NEW_PASSWORD_NOT_TEXT
                        : !HasLetterAndDigit(newPassword) ? NQ_NEW_PASSWORD_NOT_ALPHANUMERIC
                                                          : NQ_SUCCESS;
    WipeText(newPassword);
    if (refused != NQ_SUCCESS) return refused;
  }
  // A new password of blanks only counts as none: it is neither encrypted nor sent.
  int result = NQ_SUCCESS;
  if (session.SuperQTV) {
    if (!session.HostConnectionCreated()) return NQ_NOT_CONNECTED;
    if (caller == LogonCaller::Caller) result = EncryptPasswords(session, record, hasNewPassword);
    if (result == NQ_SUCCESS) result = SendLogon(session, record);
    if (result == NQ_SUCCESS) TraceRoutine(RingLevel::Exit, kLogonRoutine, "Message sent");
  }
  if (record.ClientReport == 'Y') session.ClientReportRequested = true;
  return result;
}

void ReLogonAfterReconnect(TClassAPI& session) { ReLogonAfterReconnect(session, TReLogonRule{}); }

void ReLogonAfterReconnect(TClassAPI& session, TReLogonRule rule) {
  if (!(session.LogonSucceeded || session.LogonAttempted)) return;
  if (!rule.anyEnvironment && (session.Environment == 'G' || session.Environment == 'g')) return;
  if (DebugOn(kDebugging)) TraceLine("Link lost, reconnecting ...");
  session.ClearNewOrderIDs();
  session.SetOrderIDRequestState(-1);
  if (rule.markRelogging) session.Relogging = true;
  // The logon goes out once the new link's handshake reply has brought its key.
  if (!session.DeferReLogonUntilKey()) SendReLogon(session);
}

void ExpireHostKey(TClassAPI& session) { session.ExpireEncryptionKey(); }

void ReLogonWithNewKey(TClassAPI& session) {
  if (session.TakePendingReLogon()) SendReLogon(session);
}

int LogOff() {
  // A log-off already ending the session waits for the callback thread: a callback calling
  // nqLogOff meanwhile gives way instead of waiting for the thread that waits for it.
  std::unique_lock lock(logOffLock, std::defer_lock);
  if (OnCallbackThread()) {
    if (!lock.try_lock()) return NQ_NOT_INITIALISED;
  } else {
    lock.lock();
  }
  int result = NQ_SUCCESS;
  TraceRoutine(RingLevel::Start, kLogoffRoutine, "Started");
  if (DebugOn(kTraceAppCalls)) TraceLine("nqLogOff - start: Thread ID = " + ThreadIDText());
  TClassAPI* session = Session();
  if (session == nullptr) {
    result = NQ_NOT_INITIALISED;
  } else {
    SaveLogonAndSayGoodbye(*session);
    ReplaceSession(nullptr);
    TraceRoutine(RingLevel::Exit, kLogoffRoutine, "Message sent");
  }
  lock.unlock();
  if (DebugOn(kTraceAppCalls)) TraceLine("nqLogOff Complete");
  return result;
}

}  // namespace razadur
