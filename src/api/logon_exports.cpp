// Exports of the logon: log on, log off, the logon status and the rights it granted.
#include <cstring>
#include <string>

#include "base/debug_switches.h"
#include "api/export_guard.h"
#include "session/logon.h"
#include "base/record_text.h"
#include "session/session.h"
#include "base/trace.h"
#include "link/logon_rights.h"
#include "razadur.h"

using namespace razadur;

namespace {

// The first mask of nqEnabledFunctionality: bit 0 DOM, bit 1 post-trade amendment, bits 2 and
// 5 to 24 the further rights.
std::int32_t FunctionalityMask(TClassAPI& session) {
  // The mask is built unsigned so that shifts and ORs work on plain bits, and the closing cast
  // hands the same bits over as a signed number. With both named rights and bit 5 granted the
  // result is 1 + 2 + 32 = 35.
  std::uint32_t mask = 0;
  if (session.DOMEnabled) mask |= 0x1;
  if (session.PostTradeAmendEnabled) mask |= 0x2;
  for (int bit = 2; bit <= 24; ++bit) {
    // A null flag means that no right stands behind this bit, so it stays 0 and the loop can run
    // over unassigned numbers without a list of exceptions.
    const std::atomic<bool>* flag = GrantedFlagForBit(session, bit);
    if (flag != nullptr && *flag) mask |= 1u << bit;
  }
  return static_cast<std::int32_t>(mask);
}

// The right comes in as a pointer to member, so both yes/no exports share one body. The status
// check has to come first, because Session() is dereferenced without a null test after it. A right
// that is not granted comes back as NQ_NOT_ENABLED, and a failed status check returns before the
// trace line.
int RightResult(std::string_view traceText, std::atomic<bool> TRights::*right) {
  int result = CheckAPIStatus();
  if (result != NQ_SUCCESS) return result;
  if (!(Session()->*right)) result = NQ_NOT_ENABLED;
  if (DebugOn(kTraceAppCalls)) TraceLine(std::string(traceText) + std::to_string(result));
  return result;
}

}  // namespace

extern "C" {

NQ_EXPORT int32_t NQ_CALL nqLogOn(TLogonRec* logon) {
  return GuardedExport("nqLogOn", [&] {
    TClassAPI* session = Session();
    // Only the session's existence is tested here, not CheckAPIStatus as in the rights exports. A
    // missing session is reported ahead of a missing record.
    if (session == nullptr) return NQ_NOT_INITIALISED;
    if (logon == nullptr) return HandleUnexpectedError("nqLogOn", "No logon record", "EAccessViolation");
    return LogOn(*session, *logon, LogonCaller::Caller);
  });
}

NQ_EXPORT int32_t NQ_CALL nqLogOff(void) {
  return GuardedExport("nqLogOff", [] { return LogOff(); });
}

NQ_EXPORT int32_t NQ_CALL nqGetLogonStatus(TLogonStatusRec* status) {
  return GuardedExportZeroing("nqGetLogonStatus", status, sizeof(TLogonStatusRec), [&] {
    TClassAPI* session = Session();
    if (session == nullptr) return NQ_NOT_INITIALISED;
    if (status == nullptr) {
      return HandleUnexpectedError("nqGetLogonStatus", "No logon status record", "EAccessViolation");
    }
    // The lock is held across all the copies, so that number, text and account belong together as
    // long as their writers take the same lock.
    std::lock_guard lock(session->ModelLock);
    // The record has one byte for the status, so only the low eight bits go out: 0x102 would
    // arrive as 0x02, while the trace below prints the whole number.
    status->Status = static_cast<std::uint8_t>(session->LogonStatus & 0xFF);
    WriteRecordText(status->StatusText, session->LogonStatusText);
    WriteRecordText(status->TraderAccount, session->LogonTraderAccount);
    status->TraderAccountFlag = YesNo(session->TraderAccountFlag);
    status->PostTradeAmendEnabled = YesNo(session->PostTradeAmendEnabled);
    WriteRecordText(status->UserName, session->UserName);
    status->VLOK = YesNo(session->VLOK);
    if (DebugOn(kTraceAppCalls)) {
      TraceLine("nqGetLogonStatus " + std::to_string(session->LogonStatus) + " " +
                session->LogonStatusText + " " + session->LogonTraderAccount);
    }
    return NQ_SUCCESS;
  });
}

NQ_EXPORT int32_t NQ_CALL nqDOMEnabled(void) {
  return GuardedExport("nqDOMEnabled",
                       [] { return RightResult("nqDOMEnabled result=", &TClassAPI::DOMEnabled); });
}

NQ_EXPORT int32_t NQ_CALL nqPostTradeAmendEnabled(void) {
  return GuardedExport("nqPostTradeAmendEnabled", [] {
    return RightResult("nqPostTradeAmendEnabled Result=", &TClassAPI::PostTradeAmendEnabled);
  });
}

NQ_EXPORT int32_t NQ_CALL nqEnabledFunctionality(int32_t* functionality, int32_t* roles) {
  return GuardedExport("nqEnabledFunctionality", [&] {
    TraceLine("nqEnabledFunctionality");
    const int result = CheckAPIStatus();
    if (result != NQ_SUCCESS) return result;
    if (functionality == nullptr || roles == nullptr) {
      return HandleUnexpectedError("nqEnabledFunctionality", "No mask", "EAccessViolation");
    }
    // Both masks are written only from here on; an earlier return leaves the caller's two values
    // as they were.
    TClassAPI& session = *Session();
    *functionality = FunctionalityMask(session);
    // Each role is read once into the array, so the mask and the trace lines agree even if a right
    // changes meanwhile. Role n takes bit n - 1: roles 1 and 3 give 1 + 4 = 5.
    const bool granted[4] = {session.EnableClientRole1, session.EnableClientRole2,
                             session.EnableClientRole3, session.EnableClientRole4};
    std::int32_t roleMask = 0;
    for (int i = 0; i < 4; ++i) {
      if (granted[i]) roleMask |= 1 << i;
      TraceLine("EnableClientRole" + std::to_string(i + 1) + " := " + YesNo(granted[i]));
    }
    *roles = roleMask;
    TraceLine("SoftwareEnabled^ := " + std::to_string(roleMask));
    TraceLine("nqEnabledFunctionality2");
    TraceLine("nqEnabledFunctionality3");
    return NQ_SUCCESS;
  });
}

}  // extern "C"
