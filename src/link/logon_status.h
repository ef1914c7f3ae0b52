// The logon result from the host (3625 accepted, 3626 with its "Sts") or from the price feed
// (fixed-width 0069), and the host's forced logout (3627). Each is handled once on the thread
// that processes its connection's messages.
#pragma once

#include <cstdint>
#include <string_view>

#include "link/host_message.h"

namespace razadur {

class TLinkSession;
class TUserLogon;

// The status 1 is the accepted logon.
inline constexpr int kLogonAccepted = 1;

class TMLoginStatus : public TReceiveHostMessage {
 public:
  explicit TMLoginStatus(TLinkSession& session) : session_(session) {}
  // 0069: `length` bytes from the first character of the code; positions past the end read
  // as blanks.
  void Receive(const char* buffer, int length);
  // 3625 and 3626.
  void ReceiveFields(const TFieldsList& fields) override;

 private:
  // The steps of an accepted logon, once the status' own fields are stored.
  void Accepted(const TUserLogon& saved);
  // The steps of a refused one.
  // True when both links stop.
  bool Refused(int status);

  TLinkSession& session_;
  std::string traderAccount_;
};

class TMForcedLogout : public TReceiveHostMessage {
 public:
  explicit TMForcedLogout(TLinkSession& session) : session_(session) {}
  void ReceiveFields(const TFieldsList& fields) override;

 private:
  TLinkSession& session_;
};

// The logon status code of "Sts": decimal 0 to 255; absent, not a number or out of range
// reads as 0 (a refused logon).
int LogonStatusCode(std::string_view sts);

}  // namespace razadur
