// What the link sees of its session: the link settings, the logon state and the rights that
// its connections and message classes read and change, the model below them, and the few
// calls they make into the session (the order-ID pool, the held updates, the repository, the
// stored secrets). The link declares it and the session implements it; a connection is given
// its session when made, and the message dispatch hands it to every receiver.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/price_source.h"
#include "base/shared_slot.h"
#include "link/contract_date_delta.h"
#include "link/link_services.h"
#include "model/address_queue.h"
#include "model/model_context.h"
#include "platform/clock.h"

namespace razadur {

namespace platform {
class CorvalinxLibrary;
}

class TConnection;

// Set by the caller's exports, mostly before nqReady (the SSL group is refused once the
// connection it names exists); the atomics are read by the connections at link up and by the
// timer thread.
struct TLinkSettings {
  // Identity and mode.
  bool VersionMismatch = true;
  std::string AppID;
  std::string AppVersion;
  // The client report download was asked for and has not completed.
  std::atomic<bool> ReportDownloadPending{false};
  // The first download of the session has completed.
  std::atomic<bool> FirstDownloadDone{false};
  bool InternetUser = false;
  bool TestEnvironment = false;
  char Environment = ' ';
  char EncryptionCode = '\0';
  // Heartbeats between bandwidth reports; set by the logon status, read by the timer thread.
  std::atomic<int> ReportFrequency{300};

  // Links.
  // The indexes move on the timer thread as the connections rotate through the lists.
  std::atomic<int> HostAddressIndex{0};
  TAddressQ HostAddresses;
  std::atomic<int> PriceAddressIndex{0};
  TAddressQ PriceAddresses;
  // Senders take a copy of the pointer for one send; a connection is freed only once no
  // sender holds it (FreeConnection).
  TSharedSlot<TConnection> HostConnection;
  TSharedSlot<TConnection> PriceConnection;
  int PriceReconnect = 10;
  int HostReconnect = 10;
  // Set by the caller, read by the connections at link up.
  std::atomic<int> PriceHandShakeInterval{10};
  std::atomic<int> HostHandShakeInterval{10};
  std::atomic<int> PriceHandShakeTimeout{20};
  std::atomic<int> HostHandShakeTimeout{20};
  bool HostSSL = false;
  std::string HostCertName;
  std::string HostClientAuthName;
  std::string MDSToken;
  bool PriceSSL = false;
  std::string PriceCertName;
  std::string PriceClientAuthName;
  bool SuperQTV = true;
  std::atomic<bool> CloseRequested{false};
  platform::DateTime HostFirstAttempt = 0;
  platform::DateTime PriceFirstAttempt = 0;
  std::string EncryptionKey = "NONE";
  // The SSL library once loaded, for the password encryption and the SSL sockets alike; taken
  // through SharedSSLLibrary, which loads it at the first use.
  std::shared_ptr<platform::CorvalinxLibrary> SSLLibrary;
  // Key of the password encryption when the first handshake reply names none: "KELB" unless
  // the environment variable RAZADUR_DEFAULT_KEY gives another. Never traced.
  std::string DefaultEncryptionKey;

  void RequestCloseConnections() { CloseRequested = true; }
};

// Written by the logon on the caller's thread and by the logon messages on the receive
// thread; the flags read by other threads are atomic.
struct TLogonState {
  std::atomic<bool> LoggedOn{false};
  std::atomic<bool> LogonSucceeded{false};
  std::atomic<bool> LogonAttempted{false};
  std::atomic<bool> Relogging{false};
  // A re-logon after a lost host link has been sent and its logon status has not come yet.
  std::atomic<bool> ReLogonInFlight{false};
  int LogonStatus = 0;
  std::string LogonStatusText = "Logon not yet sent";
  std::string UserName;
  std::string LogonTraderAccount;
  // Read by the receive and timer threads.
  std::atomic<bool> VLOK{false};
  std::atomic<bool> ClientReportRequested{false};
  std::atomic<int> LogonSequence{-1};
  platform::DateTime LastLogonDate = 0;
  std::string DBID;
  std::string Seq = "0";
  // True while the local data files make a full download unnecessary.
  std::atomic<bool> RepositoryValid{true};
  // A full download was asked for or announced and has not completed yet; its completion
  // makes the repository valid again.
  std::atomic<bool> FullDownloadPending{false};
  // The logon stamp text of the logon status, kept in "NorqInfo.dat".
  std::string LogonStamp;
  std::int32_t TradeDate = 0;
};

// Granted by the logon status on the receive thread, read by the caller's threads.
struct TRights {
  std::atomic<bool> DOMEnabled{false};
  std::atomic<bool> BramblewixEnabled{false};
  std::atomic<bool> PostTradeAmendEnabled{false};
  std::atomic<bool> ThrottleEnabled{true};
  std::array<std::atomic<bool>, 21> GrantedFlags{};
  std::atomic<bool> EnableClientRole1{false};
  std::atomic<bool> EnableClientRole2{false};
  std::atomic<bool> EnableClientRole3{false};
  std::atomic<bool> EnableClientRole4{false};
  std::atomic<bool> OMIEnabled{true};
  // The logon's trader account is fixed (rights byte A of the price feed's 0069).
  std::atomic<bool> TraderAccountFlag{false};
};

class TLinkSession : public TModelContext, public TLinkSettings, public TLogonState, public TRights {
 public:
  // Installed by the session before its connections are made; tests give their own.
  TLinkServices Services;

  // Traffic of the bandwidth report: the per-second counters are guarded by BandwidthLock.
  int BandwidthTicks = 0;
  platform::DateTime BandwidthStart = 0;
  std::mutex BandwidthLock;
  std::vector<std::int32_t> BandwidthFirst{0};
  std::vector<std::int32_t> BandwidthSecond{0};

  // The previous contract-date message, for the change trace of the next.
  TContractDateDelta ContractDateDelta;

  // The stored secrets, kept split and wiped by the session.
  virtual std::string GetPassword() const = 0;
  virtual void SetPassword(std::string_view password) = 0;
  virtual std::string GetRSq() const = 0;
  virtual void SetRSq(std::string_view value) = 0;
  virtual std::string GetEncryption() const = 0;
  // Never traces the key itself.
  virtual void SetEncryption(std::string_view key) = 0;

  // The order-ID pool.
  virtual void AddPreAllocatedOrderID(std::string_view id) = 0;
  virtual void SetOrderIDRequestState(int state) = 0;
  virtual void CheckPreAllocatedOrderIDs() = 0;
  // Orders waiting with local "N" IDs take the host's IDs and go to the host; then, when the
  // host's message brought `granted` IDs above 0, more are asked for if few are left. A grant
  // of none asks for nothing: asking again at once would go back and forth without end.
  virtual void CheckQueuedSQTVOrders(int granted) = 0;
  virtual void ClearNewOrderIDs() = 0;

  // The repository: a logon's reset of the reference data and of the transactions, and the
  // logon record that download complete keeps (host form, or the older form).
  virtual void ResetRepository() = 0;
  virtual void ResetTransactions() = 0;
  virtual void KeepLogonRecord(bool olderForm) = 0;

  // Resets every contract's prices with their callbacks while a user is logged on; always 0.
  virtual int ClearAllPrices() = 0;

  // The held updates of nqLockUpdates: true when the host message was kept to be processed at
  // the unlock.
  virtual bool HoldIfUpdatesLocked(std::string_view message, TPriceSource source) = 0;
  virtual bool UpdatesLocked() const = 0;

  // Stores the confirmation user message of an order event (2 received by the host, 11 a
  // cancellation, 12 an amendment, any other a fill) and announces it when every message is.
  virtual void SendConfirmMsg(std::string_view orderID, int status) = 0;
  // The next local user-message number (falling, so never acknowledged to the host); taken
  // under the model lock.
  virtual int NextUserMessageID() = 0;
  // nqNotifyAllMessages: confirmations are announced as well as stored.
  virtual bool NotifiesAllMessages() const = 0;
  // Seconds a cancellation waits for the host's answer (nqSetOrderCancelFailureDelay).
  virtual std::int32_t CancelWatchDelay() const = 0;

  // Object-status news (the UUID status message, the object-status command of a user
  // message): queued for the UUID message thread. The action's first character says what
  // ('A' activate, 'I' deactivate, 'E' expire; any other is traced for each member); the
  // UUID text is one UUID or a comma-separated list. Thread-safe; applies nothing by itself.
  void QueueUUIDMessage(std::string_view action, std::string_view uuids);
  // Starts the UUID message thread, or wakes it, to apply what is queued. Call it after
  // queueing, with or without the model lock; once the session is ending it does nothing.
  void StartUUIDMessageThread();
  // The end-of-session purge: every expired exchange deleted before now rolls its session's
  // fills up into start-of-day positions, then purges what was deleted before the moment
  // (the purge command of a user message gives the current local time). Takes the model lock.
  virtual void Purge(platform::DateTime before) = 0;
};

// The connection of a side, held for the caller's use; nullptr when there is none.
std::shared_ptr<TConnection> ConnectionOf(const TLinkSession& session, TPriceSource source);
// The connection of a side exists and its link is up.
bool LinkConnected(const TLinkSession& session, TPriceSource source);

}  // namespace razadur
