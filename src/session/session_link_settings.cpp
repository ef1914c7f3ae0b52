// The session's SSL group of settings: each is refused once the connection it names exists,
// because that connection has already been made with the earlier value.
#include <optional>
#include <string>

#include "session/session.h"
#include "base/trace.h"

namespace razadur {
namespace {

constexpr std::string_view kSSLRefused = "SSL can only be set before host connection is attempted";
constexpr std::string_view kSuperQTVRefused =
    "SuperQTV setting can only be set before host connection is attempted";
constexpr std::string_view kCertNameRefused =
    "SSL Certificate Name can only be set before host connection is attempted";
constexpr std::string_view kMDSTokenRefused =
    "The MDS Token can only be set before price connection is attempted";

// The ring entries of one setter: "Started"; then the refusal, or the value (when it is
// traced) and "Finished". True when the value may be stored.
bool TraceSetting(std::string_view routine, bool refused, std::string_view refusal,
                  std::optional<std::string_view> value) {
  TraceRoutine(RingLevel::Start, routine, "Started");
  if (refused) {
    TraceRoutine(RingLevel::Step, routine, refusal);
    return false;
  }
  if (value) TraceRoutine(RingLevel::Step, routine, "Value = " + std::string(*value));
  TraceRoutine(RingLevel::Exit, routine, "Finished");
  return true;
}

std::string_view FlagText(bool value) { return value ? "Y" : "N"; }

}  // namespace

void TClassAPI::SetSSL(bool value) {
  if (TraceSetting("TClassAPI.SetSSL", HostConnectionCreated(), kSSLRefused, FlagText(value))) {
    HostSSL = value;
  }
}

void TClassAPI::SetPDDSSL(bool value) {
  if (TraceSetting("TClassAPI.SetSSL", PriceConnectionCreated(), kSSLRefused, FlagText(value))) {
    PriceSSL = value;
  }
}

void TClassAPI::SetSuperQTV(bool value) {
  if (TraceSetting("TClassAPI.SetSuperQTV", HostConnectionCreated(), kSuperQTVRefused,
                   FlagText(value))) {
    SuperQTV = value;
  }
}

void TClassAPI::SetCertName(std::string_view name) {
  if (TraceSetting("TClassAPI.SetCertName", HostConnectionCreated(), kCertNameRefused, name)) {
    HostCertName = name;
  }
}

void TClassAPI::SetPDDCertName(std::string_view name) {
  if (TraceSetting("TClassAPI.SetCertName", PriceConnectionCreated(), kCertNameRefused, name)) {
    PriceCertName = name;
  }
}

void TClassAPI::SetClientAuthName(std::string_view name) {
  if (TraceSetting("TClassAPI.SetCertName", HostConnectionCreated(), kCertNameRefused,
                   std::nullopt)) {
    HostClientAuthName = name;
  }
}

// Refused once the host connection exists, as the host's client-authentication name is.
void TClassAPI::SetPDDClientAuthName(std::string_view name) {
  if (TraceSetting("TClassAPI.SetCertName", HostConnectionCreated(), kCertNameRefused,
                   std::nullopt)) {
    PriceClientAuthName = name;
  }
}

// The token is a secret: its value entry names no token.
void TClassAPI::SetMDSToken(std::string_view token) {
  if (TraceSetting("TClassAPI.SetMDSToken", PriceConnectionCreated(), kMDSTokenRefused, "")) {
    MDSToken = token;
  }
}

}  // namespace razadur
