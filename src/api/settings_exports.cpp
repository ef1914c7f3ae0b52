// The settings exports: addresses, reconnect and handshake timing, SSL and certificate names,
// failure delays, the memory warning level, a few flags, the price feed's code letter and the
// client path. Each stores a value in the session; the trace line shows what was stored.
#include <algorithm>
#include <string>

#include "base/caller_text.h"
#include "base/client_path.h"
#include "base/debug_switches.h"
#include "api/export_guard.h"
#include "session/session.h"
#include "base/trace.h"
#include "link/decompression.h"
#include "model/address_queue.h"
#include "razadur.h"

using namespace razadur;

namespace {

// A floor with no matching ceiling: SetReconnect raises 3 to 5 but stores 60 as it is.
constexpr int kLowestReconnect = 5;
constexpr int kHighestHandShakeInterval = 900;
// Twice the highest interval, so the lowest timeout allowed for an interval, its double, stays
// within this limit.
constexpr int kHighestHandShakeTimeout = 1800;
// The largest value the eight-bit counter in the session can hold.
constexpr int kHighestPriceAgeCounter = 255;
constexpr int kHighestFailureDelay = 3600;
constexpr std::size_t kCertNameLimit = 51;

// The switch is tested here, after the caller has built the line, so callers can trace without a
// test of their own.
void TraceAppCall(const std::string& line) {
  if (DebugOn(kTraceAppCalls)) TraceLine(line);
}

// Shows the letter the caller passed, not the value CallerFlag made of it.
std::string FlagLine(const char* prefix, char flag) { return prefix + std::string(1, flag); }

// Keeps the timeout at twice the interval or more, with a negative value meaning 0. For an
// interval of 30, a timeout of -1 gives 0, 40 gives 60, 100 stays 100 and 5000 gives 1800. The
// interval must already be clamped, because the doubled value is returned without a look at the
// upper limit.
int HandShakeTimeout(int interval, int timeout) {
  if (timeout < 0) return 0;
  if (timeout < 2 * interval) return 2 * interval;
  return std::min(timeout, kHighestHandShakeTimeout);
}

// nqSetHostAddress and nqSetPriceAddress: newest first, an address already listed (ignoring
// blanks and case) is not added twice, and a numeric port outside 1..65535 is refused.
int SetAddress(const char* routine, const char* ringPrefix, bool host, const char* ip,
               const char* socket) {
  const TAddressItem item = TAddressItem::FromTexts(CallerText(ip, TAddressItem::kTextLimit),
                                                    CallerText(socket, TAddressItem::kTextLimit));
  // Goes to the trace ring before the session and port checks, so a refused address can still be
  // found there.
  TraceRoutine(RingLevel::Step, routine, ringPrefix + item.Address + ", " + item.Socket);
  TClassAPI* session = Session();
  if (session == nullptr) return NQ_NOT_INITIALISED;
  // Checked before the list is touched, so a refused port leaves the addresses as they were.
  if (!PortTextInRange(item.Socket)) {
    TraceRoutine(RingLevel::Step, routine, "Port out of range : " + item.Socket);
    return NQ_GENERIC_ERROR;
  }
  (host ? session->HostAddresses : session->PriceAddresses).AddAddressUnlessListed(item);
  // Also written when the address was already listed, so this line does not prove that the list
  // grew.
  TraceAppCall(std::string(routine) + " : " + item.Address + "," + item.Socket);
  return NQ_SUCCESS;
}

// Shared by both sides; the host flag picks the field that is set. The trace shows the stored
// value, so a request for 3 is logged as 5.
int SetReconnect(const char* routine, bool host, int32_t seconds) {
  TClassAPI* session = Session();
  if (session == nullptr) return NQ_NOT_INITIALISED;
  const int stored = std::max<int>(seconds, kLowestReconnect);
  (host ? session->HostReconnect : session->PriceReconnect) = stored;
  TraceAppCall(std::string(routine) + " " + std::to_string(stored));
  return NQ_SUCCESS;
}

int SetSideHandShake(const char* routine, bool host, int32_t interval, int32_t timeout) {
  TClassAPI* session = Session();
  if (session == nullptr) return NQ_NOT_INITIALISED;
  // The interval is clamped first because the timeout is worked out from it. An interval of 1000
  // with a timeout of 500 is stored as 900 and 1800.
  const int storedInterval = std::clamp<int>(interval, 0, kHighestHandShakeInterval);
  const int storedTimeout = HandShakeTimeout(storedInterval, timeout);
  (host ? session->HostHandShakeInterval : session->PriceHandShakeInterval) = storedInterval;
  (host ? session->HostHandShakeTimeout : session->PriceHandShakeTimeout) = storedTimeout;
  TraceAppCall(std::string(routine) + " - Interval=" + std::to_string(storedInterval) + " " +
               "Time Out=" + std::to_string(storedTimeout));
  return NQ_SUCCESS;
}

// The pointer to member names which delay to set, so the three order delay exports share one range
// check: -5 is stored as 0 and 4000 as 3600.
int SetFailureDelay(int TClassAPI::*field, int32_t seconds) {
  TClassAPI* session = Session();
  if (session == nullptr) return NQ_NOT_INITIALISED;
  session->*field = std::clamp<int>(seconds, 0, kHighestFailureDelay);
  return NQ_SUCCESS;
}

// The SSL group: the session refuses a value once the connection exists; the answer is 0.
template <class Apply>
int SetLinkSetting(const std::string& traceLine, Apply apply) {
  // The setter runs only when a session exists. The caller's trace line is built before that, so
  // it tells what was asked for, even where the session declines the value.
  TClassAPI* session = Session();
  if (session == nullptr) return NQ_NOT_INITIALISED;
  apply(*session);
  TraceAppCall(traceLine);
  return NQ_SUCCESS;
}

}  // namespace

extern "C" {

// Differs from nqSetPriceAddress only in the list it fills and the trace wording; the rules are in
// SetAddress.
NQ_EXPORT int32_t NQ_CALL nqSetHostAddress(const char* ip, const char* socket) {
  return GuardedExport("nqSetHostAddress", [&] {
    return SetAddress("nqSetHostAddress", "Host address = ", true, ip, socket);
  });
}

NQ_EXPORT int32_t NQ_CALL nqSetPriceAddress(const char* ip, const char* socket) {
  return GuardedExport("nqSetPriceAddress", [&] {
    return SetAddress("nqSetPriceAddress", "Price Feed address = ", false, ip, socket);
  });
}

// The wait is raised to at least 5 seconds for the host side alone; the price side keeps its own
// value.
NQ_EXPORT int32_t NQ_CALL nqSetHostReconnect(int32_t seconds) {
  return GuardedExport("nqSetHostReconnect",
                       [&] { return SetReconnect("nqSetHostReconnect", true, seconds); });
}

NQ_EXPORT int32_t NQ_CALL nqSetPriceReconnect(int32_t seconds) {
  return GuardedExport("nqSetPriceReconnect",
                       [&] { return SetReconnect("nqSetPriceReconnect", false, seconds); });
}

// Sets both sides at once and replaces timeouts given earlier through nqSetHostHandShake or
// nqSetPriceHandShake. A period of 45 stores 45 and a timeout of 90 on each side; a period of 0 or
// less stores 0 for all four values.
NQ_EXPORT int32_t NQ_CALL nqSetHandShakePeriod(int32_t seconds) {
  return GuardedExport("nqSetHandShakePeriod", [&] {
    TClassAPI* session = Session();
    if (session == nullptr) return NQ_NOT_INITIALISED;
    const int interval = std::clamp<int>(seconds, 0, kHighestHandShakeInterval);
    session->HostHandShakeInterval = interval;
    session->PriceHandShakeInterval = interval;
    // No cap is needed here, as the clamped interval is at most 900 and its double at most 1800.
    session->HostHandShakeTimeout = 2 * interval;
    session->PriceHandShakeTimeout = 2 * interval;
    TraceAppCall("nqSetHandShake " + std::to_string(interval));
    return NQ_SUCCESS;
  });
}

// Leaves the price side as it is, so the two connections can run with different timings. A later
// nqSetHandShakePeriod overwrites both.
NQ_EXPORT int32_t NQ_CALL nqSetHostHandShake(int32_t interval, int32_t timeout) {
  return GuardedExport("nqSetHostHandShake", [&] {
    return SetSideHandShake("nqSetHostHandShake", true, interval, timeout);
  });
}

NQ_EXPORT int32_t NQ_CALL nqSetPriceHandShake(int32_t interval, int32_t timeout) {
  return GuardedExport("nqSetPriceHandShake", [&] {
    return SetSideHandShake("nqSetPriceHandShake", false, interval, timeout);
  });
}

NQ_EXPORT int32_t NQ_CALL nqSetPriceAgeCounter(int32_t count) {
  return GuardedExport("nqSetPriceAgeCounter", [&] {
    TClassAPI* session = Session();
    if (session == nullptr) return NQ_NOT_INITIALISED;
    // The clamp must come before the cast: 300 is stored as 255, while a bare cast to eight bits
    // would wrap it to 44.
    session->PriceAgeCounter =
        static_cast<std::uint8_t>(std::clamp<int>(count, 0, kHighestPriceAgeCounter));
    // Reads the field back, so the line shows the clamped count; to_string takes the eight-bit
    // value as a number, not as a character.
    TraceAppCall("nqSetPriceAgeCounter " + std::to_string(session->PriceAgeCounter));
    return NQ_SUCCESS;
  });
}

// The session keeps what CallerFlag makes of the letter, while the trace line shows the letter
// itself.
NQ_EXPORT int32_t NQ_CALL nqSetInternetUser(char flag) {
  return GuardedExport("nqSetInternetUser", [&] {
    TClassAPI* session = Session();
    if (session == nullptr) return NQ_NOT_INITIALISED;
    session->InternetUser = CallerFlag(flag);
    TraceAppCall(FlagLine("nqSetInternetUser ", flag));
    return NQ_SUCCESS;
  });
}

NQ_EXPORT int32_t NQ_CALL nqNotifyAllMessages(char flag) {
  return GuardedExport("nqNotifyAllMessages", [&] {
    TClassAPI* session = Session();
    if (session == nullptr) return NQ_NOT_INITIALISED;
    session->NotifyAllMessages = CallerFlag(flag);
    TraceAppCall(FlagLine("nqNotifyAllMessages: ", flag));
    return NQ_SUCCESS;
  });
}

NQ_EXPORT int32_t NQ_CALL nqOMIEnabled(char flag) {
  return GuardedExport("nqOMIEnabled", [&] {
    TClassAPI* session = Session();
    if (session == nullptr) return NQ_NOT_INITIALISED;
    session->OMIEnabled = CallerFlag(flag);
    return NQ_SUCCESS;
  });
}

// Has to be called before the connection exists to have an effect. A late call is still answered
// with success, so the return code does not tell whether the value was taken.
NQ_EXPORT int32_t NQ_CALL nqSetSSL(char flag) {
  return GuardedExport("nqSetSSL", [&] {
    return SetLinkSetting(FlagLine("nqSetSSL ", flag),
                          [&](TClassAPI& s) { s.SetSSL(CallerFlag(flag)); });
  });
}

NQ_EXPORT int32_t NQ_CALL nqSetPDDSSL(char flag) {
  return GuardedExport("nqSetPDDSSL", [&] {
    return SetLinkSetting(FlagLine("nqSetPDDSSL ", flag),
                          [&](TClassAPI& s) { s.SetPDDSSL(CallerFlag(flag)); });
  });
}

NQ_EXPORT int32_t NQ_CALL nqSetSuperQTV(char flag) {
  return GuardedExport("nqSetSuperQTV", [&] {
    return SetLinkSetting(FlagLine("nqSetSuperQTV ", flag),
                          [&](TClassAPI& s) { s.SetSuperQTV(CallerFlag(flag)); });
  });
}

// The setter captures the local text by reference. That holds because SetLinkSetting calls it
// before returning; a version that stored the setter for later would need its own copy.
NQ_EXPORT int32_t NQ_CALL nqSetSSLCertificateName(const char* name) {
  return GuardedExport("nqSetSSLCertificateName", [&] {
    const std::string text = CallerText(name, kCertNameLimit);
    return SetLinkSetting("nqSetSSLCertificateName " + text,
                          [&](TClassAPI& s) { s.SetCertName(text); });
  });
}

// The PDD counterpart of nqSetSSLCertificateName: same width limit, but a separate setter, so
// setting one name does not set the other.
NQ_EXPORT int32_t NQ_CALL nqSetPDDSSLCertificateName(const char* name) {
  return GuardedExport("nqSetPDDSSLCertificateName", [&] {
    const std::string text = CallerText(name, kCertNameLimit);
    return SetLinkSetting("nqSetPDDSSLCertificateName " + text,
                          [&](TClassAPI& s) { s.SetPDDCertName(text); });
  });
}

NQ_EXPORT int32_t NQ_CALL nqSetSSLClientAuthName(const char* name) {
  return GuardedExport("nqSetSSLClientAuthName", [&] {
    const std::string text = CallerText(name, kCertNameLimit);
    return SetLinkSetting("nqSetSSLClientAuthName " + text,
                          [&](TClassAPI& s) { s.SetClientAuthName(text); });
  });
}

NQ_EXPORT int32_t NQ_CALL nqSetPDDSSLClientAuthName(const char* name) {
  return GuardedExport("nqSetPDDSSLClientAuthName", [&] {
    const std::string text = CallerText(name, kCertNameLimit);
    return SetLinkSetting("nqSetPDDSSLClientAuthName " + text,
                          [&](TClassAPI& s) { s.SetPDDClientAuthName(text); });
  });
}

NQ_EXPORT int32_t NQ_CALL nqSetMDSToken(const char* token) {
  return GuardedExport("nqSetMDSToken", [&] {
    const std::string text = CallerText(token, NQ_MDS_TOKEN_WIDTH);
    // The trace line carries only the routine's name. The token is left out so that it does not
    // end up in the trace, unlike the certificate names above.
    return SetLinkSetting("nqSetMDSToken ", [&](TClassAPI& s) { s.SetMDSToken(text); });
  });
}

// The value is limited to 0..3600 in SetFailureDelay. No trace line is written for any of the
// three delays.
NQ_EXPORT int32_t NQ_CALL nqSetOrderCancelFailureDelay(int32_t seconds) {
  return GuardedExport("nqSetOrderCancelFailureDelay",
                       [&] { return SetFailureDelay(&TClassAPI::CancelFailureDelay, seconds); });
}

NQ_EXPORT int32_t NQ_CALL nqSetOrderSentFailureDelay(int32_t seconds) {
  return GuardedExport("nqSetOrderSentFailureDelay",
                       [&] { return SetFailureDelay(&TClassAPI::SentFailureDelay, seconds); });
}

NQ_EXPORT int32_t NQ_CALL nqSetOrderQueuedFailureDelay(int32_t seconds) {
  return GuardedExport("nqSetOrderQueuedFailureDelay",
                       [&] { return SetFailureDelay(&TClassAPI::QueuedFailureDelay, seconds); });
}

NQ_EXPORT int32_t NQ_CALL nqSetMemoryWarning(int32_t percent) {
  return GuardedExport("nqSetMemoryWarning", [&] {
    TClassAPI* session = Session();
    if (session == nullptr) return NQ_NOT_INITIALISED;
    // Stored as given, without the clamping used for the other numeric settings here.
    session->MemoryWarningLevel = percent;
    TraceAppCall("nqSetMemoryWarning " + std::to_string(percent));
    return NQ_SUCCESS;
  });
}

// Returns nothing, so a call made before nqInitialise goes unnoticed by the caller: both trace
// steps run, but no code is stored.
NQ_EXPORT void NQ_CALL nqSetEncryptionCode(char code) {
  GuardedProcedure("nqSetEncryptionCode", [&] {
    TraceRoutine(RingLevel::Step, "nqSetEncryptionCode ", std::string(1, code));
    if (TClassAPI* session = Session()) {
      // The letter is kept in two places, the session and the decompression side, and the two have
      // to change together.
      session->EncryptionCode = code;
      SetEncryptionCode(code);
    }
    TraceAppCall(FlagLine("nqSetEncryptionCode ", code));
  });
}

// Does not look at the session, so it can be called before nqInitialise.
NQ_EXPORT void NQ_CALL nqSetClientPath(const char* path) {
  GuardedProcedure("nqSetClientPath", [&] { SetClientPath(CallerText(path, NQ_CLIENT_PATH_WIDTH)); });
}

NQ_EXPORT char NQ_CALL nqBramblewixEnabled(void) {
  // The default answer, which also stands when there is no session or when the guarded body is cut
  // short by an exception.
  char answer = 'N';
  GuardedProcedure("nqBramblewixEnabled", [&] {
    TClassAPI* session = Session();
    if (session != nullptr && session->BramblewixEnabled) answer = 'Y';
  });
  return answer;
}

// The answer is the status code of CheckSession, not a 'Y' or 'N' as in nqBramblewixEnabled, so
// callers have to compare it with NQ_SUCCESS.
NQ_EXPORT int32_t NQ_CALL nqSuperQTVEnabled(void) {
  return GuardedExport("nqSuperQTVEnabled", [&] {
    const int result = CheckSession();
    TraceAppCall("nqSuperQTVEnabled result=" + std::to_string(result));
    return result;
  });
}

}  // extern "C"
