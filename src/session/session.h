// The session: one process-wide TClassAPI created by nqInitialise and destroyed by nqLogOff or
// the next nqInitialise. It owns the settings, the logon state, the connections, the address
// lists, the queues of the object model, the order-ID pool and the session timer.
//
// Lock order (take in this order, release in reverse; never hold one while sleeping in the
// order throttle, joining a thread, waiting on an event or running a caller's callback):
//   1. the log-off lock (one nqLogOff at a time)
//   2. ModelLock: the object model, held by exports, by a receiver applying one message, by
//      the heartbeat steps that touch the model and by the UUID worker
//   3. the fill queue's own lock, then the UUID object list's lock (a fill freed under the
//      former leaves its groups), then the owner lists of the groups
//   4. leaf locks, never held while taking another: OrderIDLock, BandwidthLock, the address
//      lists, the held updates, the subscription request list then its subscription list,
//      the watch lists, the amending list, the UUID message queue, the UUID message thread's
//      wake lock, the callback queue, the trace lock
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "session/amending_orders.h"
#include "session/held_updates.h"
#include "link/order_throttle.h"
#include "base/price_source.h"
#include "session/session_timer.h"
#include "base/shared_slot.h"
#include "model/address_queue.h"
#include "model/model_context.h"
#include "link/link_session.h"
#include "model/retired_items.h"
#include "model/trader_account_queue.h"
#include "platform/clock.h"
#include "platform/event.h"

namespace razadur {

using platform::DateTime;

// A host or price-feed connection, plain or SSL.
class TConnection;
class TExchangeQ;
class TCommodityQ;
class TOrderTypeQ;
class TContractTemplateList;
class TTraderAccountQ;
class TExchangeRateQ;
class TContractQ;
class TMarginRatingQ;
class TUserMessageQ;
class TUserLogonQ;
class TContractDataThread;
class OrderMessageContext;
class TOrderItem;

namespace platform {
class CorvalinxLibrary;
}

class TClassAPI : public TLinkSession {
 public:
  TClassAPI();
  ~TClassAPI() override;
  TClassAPI(const TClassAPI&) = delete;
  TClassAPI& operator=(const TClassAPI&) = delete;

  // Other settings.
  bool NotifyAllMessages = false;
  // nqSetUserIDFilter: the selection cancels keep to the orders of the user they act for.
  std::atomic<bool> UserIDFilter{false};
  int CancelFailureDelay = 5;
  int SentFailureDelay = 5;
  int QueuedFailureDelay = 5;
  std::atomic<int> MemoryWarningLevel{95};
  DateTime LastMemoryWarning = 0;
  bool SkipRepositoryLoad = false;
  int ThrottleMaxOrders = 2;
  int ThrottleWindow = 1;
  int ThrottleMinGap = 5;
  // The order-rate throttle's state, shared by every thread that sends orders.
  TOrderThrottle OrderThrottle;

  // Order IDs and counters.
  // Guards both order-ID lists and LocalOrderCounter.
  std::mutex OrderIDLock;
  TOrderIDQ PreAllocatedOrderIDs;
  TOrderIDQ QueuedOrderIDs;
  std::atomic<int> OrderIDRequestState{-1};
  int HeldOrderCounter = 0;
  int LocalOrderCounter = 0;
  // Drawn by the callers' threads (nqNextOrderSequence) and the receive threads (snapshots).
  std::atomic<int> RequestCounter{0};
  int LocalUserMessageID = 0;

  // Ticks once a second on its own thread once nqReady enables it; OnTimer is HeartbeatTimer.
  TNORQTimer SessionTimer;

  // Amendments and cancels waiting for their order's next report.
  TAmendingOrdersList AmendingOrders;
  // The order snapshots a cancel has been sent for, so that a second cancel sends nothing;
  // under ModelLock. A snapshot leaves it before it is freed (ForgetOrderEntry).
  std::unordered_set<const TOrderItem*> CancelsSent;
  // What order messages are built with and sent through (the host link); tests give their own.
  std::unique_ptr<OrderMessageContext> OrderMessages;

  // Held updates (the locked flag lives with the list, under its lock).
  THeldUpdates HeldUpdates{*this};

  // The model's view of the session.
  bool StrategyAccessGranted() const override;
  bool OptionMarginGranted() const override;
  void ContractFileUnusable() override;
  // The link's view of the session, beyond the methods below.
  void KeepLogonRecord(bool olderForm) override;
  bool HoldIfUpdatesLocked(std::string_view message, TPriceSource source) override;
  bool UpdatesLocked() const override;
  void SendConfirmMsg(std::string_view orderID, int status) override;
  bool NotifiesAllMessages() const override { return NotifyAllMessages; }
  std::int32_t CancelWatchDelay() const override { return CancelFailureDelay; }

  // Methods of the session itself.
  std::string GetPassword() const override;
  void SetPassword(std::string_view password) override;
  std::string GetRSq() const override;
  void SetRSq(std::string_view value) override;
  std::string GetEncryption() const override;
  // Never traces the key itself.
  void SetEncryption(std::string_view key) override;

  // The re-logon after a lost host link encrypts the password under the key of the new
  // link's handshake. The password in force (the new one when the logon changed it) is kept
  // for that in the clear, in memory only: never traced or written, wiped when replaced and
  // when the session ends.
  void KeepReLogonPassword(std::string_view clear);
  std::string ReLogonPassword() const;
  // The host link is coming up again: the old key is void until the new handshake reply.
  void ExpireEncryptionKey();
  // True when no key has come yet, so the re-logon waits for it (it is then pending); false
  // when it can be sent at once.
  bool DeferReLogonUntilKey();
  // Takes the pending re-logon once the key has come.
  bool TakePendingReLogon();
  // SSLLibrary, loaded from the folder of this library when not yet set; never null.
  std::shared_ptr<platform::CorvalinxLibrary> SharedSSLLibrary();
  void RecordConnectAttempt(TPriceSource source, DateTime when);
  // Asks the reference data to purge items deleted before the moment.
  void Purge(DateTime before) override;
  // Resets every contract's prices with their callbacks while a user is logged on; always 0.
  int ClearAllPrices() override;
  std::string NewHeldOrderID();
  int NextRequestID();
  int NextUserMessageID() override;
  // LocalUserMessageID below every stored user message's number.
  void AdjustUserMessageID();

  // The local repository (repository.cpp). Start-up creates the queues and loads the data
  // files; shutdown ends the contract data thread, saves the files crash-safe when logged on
  // and frees the queues. A missing or unreadable data file clears RepositoryValid.
  void StartupRepository();
  void ShutdownRepository();
  // Empties the reference-data and transaction queues (stops a contract file read).
  void ResetRepository() override;
  // Queues the order-book reset callback and empties orders, fills and user messages.
  void ResetTransactions() override;
  // Loads "logon.dat" into UserLogonQ and takes the sequences from it; false when there is
  // no usable record.
  bool LoadLogonRecord();
  // At log-off: the logon record takes Seq and RSq and is written to "logon.dat" at shutdown,
  // after the data files have been saved (never when their save failed).
  void SaveLogonRecord();

  // The order-ID pool (order_id_pool.cpp).
  std::string GetNewOrderID();
  void ClearNewOrderIDs() override;
  void AddPreAllocatedOrderID(std::string_view id) override;
  void SetOrderIDRequestState(int state) override;
  void CheckPreAllocatedOrderIDs() override;
  // Sends outside every lock: the throttle may make the receiving thread wait.
  void CheckQueuedSQTVOrders(int granted) override;

  // One tick of the session timer (heartbeat.cpp).
  void HeartbeatTimer();

  // Whether the host or price-feed connection exists.
  bool HostConnectionCreated() const { return HostConnection.load() != nullptr; }
  bool PriceConnectionCreated() const { return PriceConnection.load() != nullptr; }

  // The SSL group: each is refused, leaving the stored value, once the connection it names
  // exists (session_link_settings.cpp).
  void SetSSL(bool value);
  void SetPDDSSL(bool value);
  void SetSuperQTV(bool value);
  void SetCertName(std::string_view name);
  void SetPDDCertName(std::string_view name);
  void SetClientAuthName(std::string_view name);
  void SetPDDClientAuthName(std::string_view name);
  void SetMDSToken(std::string_view token);

 private:
  bool SaveDataFile();

  std::array<std::string, 5> PasswordParts;
  // Under textLock_.
  std::string reLogonPassword_;
  bool reLogonPending_ = false;
  bool logonSaveRequested_ = false;
  std::string RSq = "0";
  mutable std::mutex textLock_;
  std::mutex libraryLock_;
};

// The session, or nullptr when none exists.
TClassAPI* Session();
// Replaces the session (nqInitialise, nqLogOff); the old one, if any, is destroyed first,
// while it is still the session its threads see.
void ReplaceSession(std::unique_ptr<TClassAPI> session);

std::string BuildOPText(std::string_view a, std::string_view b, std::string_view c,
                        std::string_view d);
std::string BuildCLText(std::string_view a, std::string_view b, std::string_view c);

}  // namespace razadur
