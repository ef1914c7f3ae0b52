/*
 * Owns the one current session and the state shared through it. ReplaceSession destroys the old
 * session and publishes the new one through an atomic pointer, which Session() reads without a
 * lock. The accessors for the password, RSq and the encryption key take textLock_, and the getters
 * return copies.
 */
#include "frame/session.h"

#include <atomic>
#include <cstdlib>

namespace razadur {
namespace {

std::unique_ptr<TClassAPI> currentSession;
std::atomic<TClassAPI*> sessionPointer{nullptr};

// Character positions at which the stored password is split (1-based, inclusive ends).
constexpr std::array<std::size_t, 5> kPasswordPartEnds = {37, 98, 110, 194, 255};

std::string ConfiguredDefaultKey() {
  const char* configured = std::getenv("RAZADUR_DEFAULT_KEY");
  return configured != nullptr && configured[0] != '\0' ? configured : "KELB";
}

void WipeText(std::string& text) {
  std::fill(text.begin(), text.end(), '\0');
  text.clear();
}

}  // namespace

TClassAPI::TClassAPI() : DefaultEncryptionKey(ConfiguredDefaultKey()) {
  const DateTime now = platform::Now();
  BandwidthStart = now;
  LastMemoryWarning = now;
  SessionTimer.SetOnTimer([this] { HeartbeatTimer(); });
}

TClassAPI::~TClassAPI() {
  // The flag and the event go up first, so a heartbeat still running can see that the session is
  // ending; the timer is then switched off before the texts are wiped.
  Ending = true;
  EndingEvent.Set();
  SessionTimer.SetEnabled(false);
  for (auto& part : PasswordParts) WipeText(part);
  WipeText(EncryptionKey);
  WipeText(DefaultEncryptionKey);
}

std::string TClassAPI::GetPassword() const {
  std::lock_guard lock(textLock_);
  std::string joined;
  for (const auto& part : PasswordParts) joined += part;
  return joined;
}

void TClassAPI::SetPassword(std::string_view password) {
  std::lock_guard lock(textLock_);
  std::size_t start = 0;
  for (std::size_t i = 0; i < PasswordParts.size(); ++i) {
    std::fill(PasswordParts[i].begin(), PasswordParts[i].end(), '\0');
    const std::size_t end = kPasswordPartEnds[i];
    // A 40-character password puts 37 characters in the first part and 3 in the second; the other
    // parts become empty. At most 255 characters are kept.
    PasswordParts[i] = start < password.size() ? std::string(password.substr(start, end - start))
                                               : std::string();
    start = end;
  }
}

std::string TClassAPI::GetRSq() const {
  std::lock_guard lock(textLock_);
  return RSq;
}

void TClassAPI::SetRSq(std::string_view value) {
  std::lock_guard lock(textLock_);
  // "0" is stored whatever was there before; another value has to sort after the stored text, so
  // without a "0" this setter never moves RSq backwards.
  if (value == "0" || value > std::string_view(RSq)) RSq = value;
}

std::string TClassAPI::GetEncryption() const {
  std::lock_guard lock(textLock_);
  return EncryptionKey;
}

void TClassAPI::SetEncryption(std::string_view key) {
  std::lock_guard lock(textLock_);
  EncryptionKey = key;
}

void TClassAPI::RecordConnectAttempt(TPriceSource source, DateTime when) {
  DateTime& first = source == TPriceSource::psHost ? HostFirstAttempt : PriceFirstAttempt;
  // Zero marks that no attempt was made yet, so later attempts leave the first time in place.
  if (first == 0) first = when;
}

std::string TClassAPI::NewHeldOrderID() {
  HeldOrderCounter += 1;
  return "S" + std::to_string(HeldOrderCounter);
}

int TClassAPI::NextRequestID() { return RequestCounter++; }

// Counts down and returns the value from before the step, whereas NextRequestID counts up.
int TClassAPI::NextUserMessageID() { return LocalUserMessageID--; }

TClassAPI* Session() { return sessionPointer.load(std::memory_order_acquire); }

void ReplaceSession(std::unique_ptr<TClassAPI> session) {
  // The old session's destructor stops its threads while it is still reachable.
  currentSession.reset();
  sessionPointer.store(nullptr, std::memory_order_release);
  currentSession = std::move(session);
  // The release here pairs with the acquire in Session(), so a thread that sees the new pointer
  // also sees the finished object.
  sessionPointer.store(currentSession.get(), std::memory_order_release);
}

std::string BuildOPText(std::string_view a, std::string_view b, std::string_view c,
                        std::string_view d) {
  std::string text = "OP,";
  text.append(a).append(",").append(b).append(",").append(c).append(",").append(d);
  return text;
}

std::string BuildCLText(std::string_view a, std::string_view b, std::string_view c) {
  std::string text = "CL,";
  text.append(a).append(",").append(b).append(",").append(c);
  return text;
}

}  // namespace razadur
