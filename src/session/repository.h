// Repository steps that other areas call through hooks; the rest are session methods.
#pragma once

namespace razadur {

class TClassAPI;

// Download complete: the session's logon values become the only logon record (host form:
// sequence, last logon date, Seq, RSq and database ID; older form: sequence and today's date).
// It reaches "logon.dat" only at log-off, after the data files (TClassAPI::SaveLogonRecord).
// Takes the model lock.
void KeepLogonRecord(TClassAPI& session, bool olderForm);

}  // namespace razadur
