// The logon request 3362. Building it decides whether the host must send a full download.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "link/host_message.h"

namespace razadur {

class TLinkSession;

// The texts of the caller's logon record, each read up to its NUL; the passwords already
// encrypted by nqLogOn.
struct TLogonRequest {
  std::string_view UserName;
  std::string_view Password;
  std::string_view NewPassword;
  char FullDownload = 'N';
};

// What the saved logon record ("logon.dat") tells the logon.
struct TSavedLogon {
  std::string UserName;
  std::int32_t LastDate = 0;
};

// A new password only counts when it holds more than blanks and control characters; a blank
// one is neither encrypted nor sent nor kept for re-logon.
bool HasNewPassword(std::string_view newPassword);

// The "Flg" value: 1 in environment 'C' or 'G', 2 for a full download, 4 to 64 always, 128
// when already logged on.
std::int32_t LogonFlags(char environment, bool fullDownload, bool loggedOn);

class TMSQTVLogin : public TSendHostMessage {
 public:
  // Fills the message and updates the session (Downloading, LogonAttempted, the sequences of
  // a full download, UserName and the stored password). The caller holds the model lock.
  // `saved` is the saved logon record or nullptr; `resetRepository` stops a contract file
  // load in progress and empties every repository queue, for a full download.
  void SetLogonFields(TLinkSession& session, const TLogonRequest& request, const TSavedLogon* saved,
                      const std::function<void()>& resetRepository);
  // True after SetLogonFields asked for a full download.
  bool FullDownload() const { return fullDownload_; }

  [[nodiscard]] bool FillBuffer(TFrameBuffer& buffer) override;

 private:
  bool fullDownload_ = false;
};

}  // namespace razadur
