/*
 * Builds and tears down the one session object that callers reach through Session(). The
 * constructor makes the helpers that StartupRepository later hands to the queues it creates. The
 * destructor stops the timer, the connections and the callback thread before ShutdownRepository
 * saves and frees those queues, and wipes the password and key texts last. The password, the
 * encryption key, RSq and the pending re-logon share textLock_, and their getters return copies,
 * so no caller keeps a reference into guarded text. Purging, price resets and new user messages
 * work on the queues under ModelLock.
 */
#include "session/session.h"
#include "session/repository.h"
#include "session/session_order_context.h"
#include "session/session_order_messages.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <utility>

#include "session/callback_thread.h"
#include "base/callback_builders.h"
#include "base/client_path.h"
#include "base/debug_switches.h"
#include "base/number_text.h"
#include "base/trace.h"
#include "base/wipe_text.h"
#include "session/session_connections.h"
#include "platform/corvalinx_library.h"
#include "platform/files.h"
#include "platform/heap_pages.h"

#include "model/commodity_queue.h"
#include "model/contract_queue.h"
#include "model/contract_data_thread.h"
#include "model/contract_template.h"
#include "model/exchange_queue.h"
#include "model/fill_queue.h"
#include "model/margin_rating_queue.h"
#include "model/order_queue.h"
#include "model/order_type_queue.h"
#include "model/trader_account_queue.h"
#include "model/user_logon_queue.h"
#include "model/user_message_queue.h"

namespace razadur {
namespace {

// Owned here; deleted only by ReplaceSession, so it never depends on static destruction.
std::atomic<TClassAPI*> sessionPointer{nullptr};

// Character positions at which the stored password is split (1-based, inclusive ends).
constexpr std::array<std::size_t, 5> kPasswordPartEnds = {37, 98, 110, 194, 255};

// An unset variable and an empty one both give the built-in key. The constructor reads it once, so
// a later change of the environment does not reach a running session.
std::string ConfiguredDefaultKey() {
  const char* configured = std::getenv("RAZADUR_DEFAULT_KEY");
  return configured != nullptr && configured[0] != '\0' ? configured : "KELB";
}

constexpr std::string_view kDestroy = "TClassAPI.Destroy";

// The password fields of the logon record hold 255 characters.
constexpr std::size_t kReLogonPasswordCapacity = 255;

// The flag of GrantedFlags that grants the restricted strategy types.
constexpr std::size_t kStrategyAccessFlag = 15;
// The option-margin right (bit 9 of the first mask of nqEnabledFunctionality).
constexpr std::size_t kOptionMarginFlag = 5;

}  // namespace

TClassAPI::TClassAPI() {
  platform::KeepLargeBlocksApart();
  DefaultEncryptionKey = ConfiguredDefaultKey();
  const DateTime now = platform::Now();
  BandwidthStart = now;
  LastMemoryWarning = now;
  SessionTimer.SetOnTimer([this] { HeartbeatTimer(); });
  ContractTemplates = std::make_unique<TContractTemplateList>();
  // Room for the longest password, so that keeping one never leaves a copy behind.
  reLogonPassword_.reserve(kReLogonPasswordCapacity);
  // Both helpers keep to this session. OrderModel has to exist before StartupRepository runs,
  // which passes its pointer to the order queue.
  OrderModel = std::make_unique<TSessionOrderContext>(*this);
  OrderMessages = std::make_unique<SessionOrderMessages>(*this);
}

TClassAPI::~TClassAPI() {
  TraceLine("API Class ending...");
  TraceRoutine(RingLevel::Start, kDestroy, "Started");
  // The flag goes up before the event, so a thread woken by the event already finds the session
  // ending.
  Ending = true;
  EndingEvent.Set();
  // The UUID message thread ends before anything it reaches goes; what it has not applied
  // stays unapplied.
  UUIDMessageThread.Stop();
  if (DebugOn(kDebugging)) TraceLine("API shutdown - killing heartbeat monitor ...");
  SessionTimer.SetEnabled(false);
  TraceRoutine(RingLevel::Step, kDestroy, "Timer Stopped");
  TraceRoutine(RingLevel::Step, kDestroy, "Callback Thread Stopped");
  FreeConnection(PriceConnection);
  TraceRoutine(RingLevel::Step, kDestroy, "PriceFeed Connection Closed");
  FreeConnection(HostConnection);
  StopCallbackThread();
  TraceRoutine(RingLevel::Step, kDestroy, "Host Connection Closed");
  if (DebugOn(kDebugging)) TraceLine("API shutdown - saving data ...");
  // ShutdownRepository frees the queues without taking ModelLock itself, so this call has to stay
  // below the steps that stop the timer, the connections and the callback thread.
  ShutdownRepository();
  TraceRoutine(RingLevel::Step, kDestroy, "Repository Shut Down");
  FlushTraceRingToErrorLog();
  TraceRoutine(RingLevel::Step, kDestroy, "Debug Files Flushed");
  if (DebugOn(kDebugging)) TraceLine("API shutdown - shutdown complete");
  {
    std::lock_guard lock(BandwidthLock);
    BandwidthFirst.clear();
    BandwidthSecond.clear();
  }
  // The order entries leave the session's lists (CancelsSent) while those still exist.
  OrderQ.reset();
  SSLLibrary.reset();
  for (auto& part : PasswordParts) WipeText(part);
  WipeText(reLogonPassword_);
  WipeText(EncryptionKey);
  WipeText(DefaultEncryptionKey);
}

// The library is created on first use, and the lock keeps two connecting threads from each making
// one. Callers share ownership, so a library still in use outlives the session's own reference.
std::shared_ptr<platform::CorvalinxLibrary> TClassAPI::SharedSSLLibrary() {
  std::lock_guard lock(libraryLock_);
  if (SSLLibrary == nullptr) SSLLibrary = std::make_shared<platform::CorvalinxLibrary>();
  return SSLLibrary;
}

std::string TClassAPI::GetPassword() const {
  std::lock_guard lock(textLock_);
  std::string joined;
  for (const auto& part : PasswordParts) joined += part;
  return joined;
}

// Each part takes the characters from the previous end up to its own. A password of 100 characters
// fills parts of 37, 61 and 2, and the last two get nothing. Every part is wiped first, so a
// shorter password leaves no tail of a longer one for GetPassword to join. Characters after the
// 255th are dropped.
void TClassAPI::SetPassword(std::string_view password) {
  std::lock_guard lock(textLock_);
  std::size_t start = 0;
  for (std::size_t i = 0; i < PasswordParts.size(); ++i) {
    WipeText(PasswordParts[i]);
    const std::size_t end = kPasswordPartEnds[i];
    if (start < password.size()) PasswordParts[i] = password.substr(start, end - start);
    start = end;
  }
}

std::string TClassAPI::GetRSq() const {
  std::lock_guard lock(textLock_);
  return RSq;
}

// "0" is accepted at any time and so restarts the value; anything else must come later in text
// order than the stored one, or it is ignored.
void TClassAPI::SetRSq(std::string_view value) {
  std::lock_guard lock(textLock_);
  if (value == "0" || value > std::string_view(RSq)) RSq = value;
}

std::string TClassAPI::GetEncryption() const {
  std::lock_guard lock(textLock_);
  return EncryptionKey;
}

void TClassAPI::SetEncryption(std::string_view key) {
  {
    std::lock_guard lock(textLock_);
    EncryptionKey = key;
  }
  // Traced after textLock_ is released, so that lock is not held while the trace takes its own.
  if (DebugOn(kTraceAppCalls)) TraceLine("API Encryption Set = ");
}

void TClassAPI::KeepReLogonPassword(std::string_view clear) {
  std::lock_guard lock(textLock_);
  WipeText(reLogonPassword_);
  reLogonPassword_.append(clear.substr(0, kReLogonPasswordCapacity));
}

std::string TClassAPI::ReLogonPassword() const {
  std::lock_guard lock(textLock_);
  return reLogonPassword_;
}

// "NONE" is the marker that DeferReLogonUntilKey looks for; it stays until SetEncryption stores
// the next key.
void TClassAPI::ExpireEncryptionKey() {
  std::lock_guard lock(textLock_);
  WipeText(EncryptionKey);
  EncryptionKey = "NONE";
}

// The key test and the pending mark happen under one lock, so a key cannot arrive between them. A
// key stored earlier makes this return false, and one stored later finds the mark set for
// TakePendingReLogon.
bool TClassAPI::DeferReLogonUntilKey() {
  std::lock_guard lock(textLock_);
  reLogonPending_ = EncryptionKey == "NONE";
  return reLogonPending_;
}

// Reading and clearing in one step lets just one caller get true for each deferred re-logon.
bool TClassAPI::TakePendingReLogon() {
  std::lock_guard lock(textLock_);
  return std::exchange(reLogonPending_, false);
}

// Zero means no attempt yet, so later attempts leave the first time as it is. Every source but
// psHost counts as the price feed.
void TClassAPI::RecordConnectAttempt(TPriceSource source, DateTime when) {
  DateTime& first = source == TPriceSource::psHost ? HostFirstAttempt : PriceFirstAttempt;
  if (first == 0) first = when;
}

void TClassAPI::Purge(DateTime before) {
  std::lock_guard lock(ModelLock);
  TraceLine("Starting Purge");
  if (ExchangeQ) {
    // Last to first, so an exchange that leaves its queue does not move the ones still to come.
    for (std::int32_t i = ExchangeQ->Count() - 1; i >= 0; --i) {
      // The count is read again because one purge may remove several exchanges. If five shrink to
      // three while i is 4, index 3 no longer exists and is skipped.
      if (i < ExchangeQ->Count()) ExchangeQ->ItemAt(i)->Purge(before);
    }
  }
  TraceLine("End of Purge");
}

int TClassAPI::ClearAllPrices() {
  if (!LoggedOn) return 0;
  std::lock_guard lock(ModelLock);
  if (!ContractQ) return 0;
  for (std::int32_t i = 0; i < ContractQ->Count(); ++i) ContractQ->ItemAt(i)->ResetPrices(true);
  return 0;
}

// The counter rises before use, so the first ID after a repository or transaction reset is "S1".
std::string TClassAPI::NewHeldOrderID() {
  HeldOrderCounter += 1;
  return "S" + std::to_string(HeldOrderCounter);
}

int TClassAPI::NextRequestID() { return RequestCounter.fetch_add(1); }

// Local numbers run downwards: the current value is handed out, then lowered by one.
int TClassAPI::NextUserMessageID() { return LocalUserMessageID--; }

// Run after the stored messages are loaded, so new local numbers do not meet old ones. With the
// counter at 0 and stored numbers 12 and -3, 12 changes nothing and -3 moves the counter to -4.
// Text that is not a number counts as 0, and the result stops at the lowest 32-bit value.
void TClassAPI::AdjustUserMessageID() {
  if (!UserMessageQ) return;
  for (std::int32_t i = 0; i < UserMessageQ->Count(); ++i) {
    const std::int64_t id = TextToInt64(TrimView(UserMessageQ->ItemAt(i)->Sequence)).value_or(0);
    if (LocalUserMessageID >= id) {
      LocalUserMessageID = static_cast<int>(std::max<std::int64_t>(id - 1, INT32_MIN));
    }
  }
}

TClassAPI* Session() { return sessionPointer.load(std::memory_order_acquire); }

void ReplaceSession(std::unique_ptr<TClassAPI> session) {
  // The old session's destructor stops its threads while it is still reachable.
  delete sessionPointer.load(std::memory_order_acquire);
  TClassAPI* next = session.release();
  // The model is set before the release store, so a thread that gets the new session from
  // Session() also sees its model. At log-off both become null.
  SetCurrentModel(next);
  sessionPointer.store(next, std::memory_order_release);
}

bool TClassAPI::StrategyAccessGranted() const { return GrantedFlags[kStrategyAccessFlag]; }

bool TClassAPI::OptionMarginGranted() const {
  return GrantedFlags[kOptionMarginFlag];
}

// The qualified name is needed: inside the class, the plain one would find this method again.
void TClassAPI::KeepLogonRecord(bool olderForm) { razadur::KeepLogonRecord(*this, olderForm); }

bool TClassAPI::HoldIfUpdatesLocked(std::string_view message, TPriceSource source) {
  return HeldUpdates.HoldIfLocked(message, source);
}

bool TClassAPI::UpdatesLocked() const { return HeldUpdates.UpdatesLocked(); }

// Any status other than 2, 11 and 12 is reported as a fill. The message is stored even during a
// download; just its callback is left out then, or when NotifyAllMessages is off.
void TClassAPI::SendConfirmMsg(std::string_view orderID, int status) {
  RingScope ring("TMOrder.ReceiveFields - SendConfirmMsg");
  if (DebugOn(kDebugging)) TraceLine("TMOrder.ReceiveFields - SendConfirmMsg");
  if (!UserMessageQ) return;
  const std::string id(orderID);
  auto message = std::make_unique<TUserMessage>();
  switch (status) {
    case 2: message->Content = "Order received by host for " + id; break;
    case 11: message->Content = "Cancellation received by host for order " + id; break;
    case 12: message->Content = "Amendment received by host for order " + id; break;
    default: message->Content = "Fill received for order " + id; break;
  }
  std::lock_guard lock(ModelLock);
  message->Sequence = std::to_string(NextUserMessageID());
  message->IsAlert = TAlert::alNormal;
  message->Status = TAlertStatus::altPending;
  // Copied now because the message itself is moved into the queue on the next line.
  const std::string sequence = message->Sequence;
  if (!UserMessageQ->Add(std::move(message)).inserted) return;
  if (!Downloading && NotifyAllMessages) QueueMessageCallback(sequence);
}

// Leaves the same state as a failed load at start-up, so the next logon asks for a full download.
void TClassAPI::ContractFileUnusable() {
  RepositoryValid = false;
  LogonSequence = -1;
}

// The fields are joined as they come, without escaping commas: "7", "A", "3" and an empty d give
// "OP,7,A,3,".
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
