// The logon and log-off of the session, behind nqLogOn and nqLogOff, and the automatic re-logon
// when the host link comes up again.
#pragma once

#include <string_view>

#include "razadur.h"

namespace razadur {

class TClassAPI;

// Printable ASCII other than blank, ',', ':', ';' and '`'; an empty text passes.
bool IsValidPasswordText(std::string_view text);
// At least one ASCII letter and one digit.
bool HasLetterAndDigit(std::string_view text);

enum class LogonCaller {
  Caller,     // nqLogOn: the record holds clear passwords, which are encrypted in place
  Reconnect,  // the automatic re-logon: the record holds the password encrypted under the new key
};

// nqLogOn's work on an existing session; a result code.
int LogOn(TClassAPI& session, TLogonRec& record, LogonCaller caller);

// How the re-logon after a lost host link goes: the plain link skips it in the environments
// 'G' and 'g' and marks the session as relogging; the SSL link does neither.
struct TReLogonRule {
  bool anyEnvironment = false;
  bool markRelogging = true;
};

// Called by the host connection when its link is up again after it was lost: a session that
// had sent or succeeded with a logon logs on again, its password encrypted under the key of
// the new link's handshake reply; until that reply has come the re-logon waits for it.
void ReLogonAfterReconnect(TClassAPI& session, TReLogonRule rule);
void ReLogonAfterReconnect(TClassAPI& session);
// The host link is coming up again, before its handshake: the old key is void.
void ExpireHostKey(TClassAPI& session);
// A host handshake reply has set the key: a re-logon waiting for it is sent.
void ReLogonWithNewKey(TClassAPI& session);

// nqLogOff's work: under the log-off lock, sends the log-off message when logged on and
// connected, keeps the saved logon record's sequences and destroys the session. Called on the
// callback thread while another log-off holds the lock (and may be waiting for that thread),
// it returns 1 at once instead of waiting.
int LogOff();

}  // namespace razadur
