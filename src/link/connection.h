// TConnection: one client link of the session, to the trading host or to the price feed. It
// owns one socket at a time with its receive thread, runs the reconnect cycle over the side's
// address list, supervises handshakes, reports link states to the caller and serialises every
// outgoing frame onto its socket.
//
// Threads: TriggerConnection (and so the cycle, Connect and the handshakes) runs on the session
// timer thread; the socket handlers and ProcessSessionConnected on the socket's event thread;
// Send on any thread. Senders reach the socket through shared ownership taken under SendLock,
// so the socket is never freed under a sender, and no lock of the connection is held while a
// socket sends, since a failed send closes the socket and joins its event thread, whose
// handlers send too. Threads are stopped and joined with no lock held.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "base/price_source.h"
#include "link/buffer.h"
#include "link/link_services.h"
#include "link/reassembly.h"
#include "link/receive_queue.h"
#include "platform/clock.h"

namespace razadur {

class TLinkSession;
class TNorqMessage;
class TProcessBuffer;
class TSendHostMessage;
class TLinkSocket;
class TWSocket;
enum class TSocketState : std::uint8_t;

// The next step of the reconnect cycle.
enum class TProcessReconnectState : std::uint8_t { prsDestroy = 0,
                                                   prsCreateInit = 1,
                                                   prsReconnect = 2 };

// What became of one send.
enum class TSendResult : std::uint8_t {
  Sent,          // every byte went out
  Held,          // a logon kept until the link is up; it goes out then
  NotConnected,  // the socket is not connected; nothing went out
  Failed,        // a socket error or a send cut short; the socket closes
  Dropped,       // nothing to send on (no socket, connection being destroyed) or not framed
};

// The link-state code reported to the caller: Opened 1, Connecting 2, Connected 3, Closed 4,
// any other state 5.
std::uint8_t LinkStateOf(TSocketState state);
// Queues nqHostLinkStateChange (host) or nqPriceStateChange (price feed).
void QueueLinkState(TPriceSource source, std::uint8_t previousState, std::uint8_t newState);

class TConnection {
 public:
  using ConnectAttemptHandler =
      std::function<void(TConnection& sender, TPriceSource source, platform::DateTime time)>;

  // The connection of `source` of `session`, which outlives it.
  TConnection(TLinkSession& session, TPriceSource source);
  virtual ~TConnection();
  TConnection(const TConnection&) = delete;
  TConnection& operator=(const TConnection&) = delete;

  // The link is up (socket event thread): handshake settings, then the price feed's session
  // request or the host's handshake, held logon and, after a lost link, re-logon.
  virtual void ProcessSessionConnected();
  // A new socket with its handlers and a new receive thread; an existing one is destroyed.
  virtual void CreateInitSocket();
  // Joins the receive thread, then takes the socket from the senders, joins its event thread
  // and frees it.
  virtual void DestroySocket();
  // One connect attempt on the current socket; see the cycle in the source.
  virtual bool Connect();
  // Frames and sends one message: the logon waits for the link, "0066" goes as a handshake,
  // the rest as ordinary messages.
  virtual TSendResult Send(TNorqMessage& message);
  virtual TSendResult Send(TSendHostMessage& message);
  // Ends the socket's event thread, which then asks the session to close both connections.
  virtual void StopSocketThread();
  // One heartbeat step: the reconnect cycle while Trigger is armed, else handshakes.
  virtual void TriggerConnection();

  // Sends one framed message (length header included) by the path of `kind`.
  TSendResult SendFrame(FrameKind kind, std::string_view frame);
  // This side's handshake: 3361 to the host, 0066 to the price feed.
  void SendHandshake();
  void ClearReceiveQueue();

  TPriceSource Source() const { return source_; }
  // The address and port texts of the current entry of the side's address list.
  void SetAddress(const std::string& address, const std::string& port);
  std::string Address() const;
  std::string Port() const;
  void SetOnConnectAttempt(ConnectAttemptHandler handler);
  bool HasConnectAttemptHandler() const;
  // The current socket's state; Closed when there is none.
  TSocketState SocketState() const;
  // Bytes of held logons not sent yet.
  int PendingLogonBytes() const;

  // Read and written by the timer, event, receive and callers' threads.
  std::atomic<bool> Destroying{false};
  std::atomic<bool> Connected{false};
  std::atomic<bool> Closed{false};
  std::atomic<bool> HandshakeEnabled{false};
  std::atomic<bool> HandshakeOutstanding{false};
  std::atomic<bool> Trigger{false};
  std::atomic<int> HandshakeInterval{0};
  std::atomic<int> HandshakeTimeout{0};
  std::atomic<int> HandshakeSeconds{0};
  std::atomic<int> TriggerInterval{1};
  std::atomic<int> TriggerCounter{1};
  std::atomic<TProcessReconnectState> ReconnectState{TProcessReconnectState::prsCreateInit};
  std::atomic<int> Generation{0};
  // The heartbeat has reported this loss of the price link; cleared when the link is up.
  std::atomic<bool> LinkDownReported{false};

 protected:
  void SocketChangeState(TWSocket& sender, TSocketState oldState, TSocketState newState);
  void SocketSessionClosed(TWSocket& sender, std::uint16_t error);
  void SocketSessionConnected(TWSocket& sender, std::uint16_t error);
  void SocketDataAvailable(TWSocket& sender, std::uint16_t error);
  // The handlers' work, for any kind of socket: link-state report and cycle arming, the
  // close, and the connect.
  void ReportStateChange(TSocketState oldState, TSocketState newState);
  void ReportSessionClosed();
  void ReportSessionConnected(std::uint16_t error);
  std::string Name() const { return PriceSourceName(source_); }

  // The socket the send paths write to; the plain socket unless a variant has its own.
  virtual std::shared_ptr<TLinkSocket> SendingSocket() const;
  // The wait in ticks that the create step sets before the connect.
  virtual int NextAttemptWait() const;
  // A logon sent as it is made is dumped by the logon dump; one held until the link came up,
  // and every logon of an SSL link, by the ordinary dump.
  virtual bool DumpsLogonAsOrdinary() const { return false; }
  // One expiry of the reconnect cycle: destroy, create and reconnect as the state says. The
  // plain link traces the expiry and empties its receive queue first.
  void RunReconnectCycle(bool traceAndClearQueue);
  // The host's handshake has gone out: a held logon goes next, and later ones at once.
  void OpenForLogon();
  // The host link is up again: a logon held from the old link was encrypted under its key,
  // so it is dropped (the re-logon sends a fresh one).
  void DropHeldLogon();
  void DoHandshake();
  TReceiveBuffers& Reassembly() { return Buffers; }

 private:
  std::shared_ptr<TWSocket> CurrentSocket() const;
  TSendResult SendLogon(TLinkSocket* socket, std::string_view frame);
  // Sends what PendingLogon holds when the link is up and no other send of it is under way;
  // removes it only once it went out whole. `held`: it waited for the link to come up.
  TSendResult SendPendingLogon(TLinkSocket& socket, bool held);
  void DestroyStep(TLinkSession* session);
  void CreateStep();
  void ReconnectStep();
  void SuperviseHandshakes(TLinkSession& session);
  void DestroySocketNow();

  TLinkSession& session_;
  const TPriceSource source_;
  mutable std::mutex addressLock_;
  std::string address_;
  std::string port_;
  mutable std::mutex handlerLock_;
  ConnectAttemptHandler onConnectAttempt_;

  // Guards socket_: held only to take or replace it, never while it sends.
  mutable std::mutex SendLock;
  std::shared_ptr<TWSocket> socket_;
  // Guards PendingLogon, linkUp_ and logonInFlight_.
  mutable std::mutex LogonLock;
  TDynamicBuffer PendingLogon;
  // The host's handshake has gone out on the current link: a logon may follow it.
  bool linkUp_ = false;
  bool logonInFlight_ = false;

  // Timer thread only; joined before a new one uses the reassembly state.
  std::unique_ptr<TProcessBuffer> receiveThread_;
  TFIFOBufferList ReceiveQueue;
  TReceiveBuffers Buffers;
};

}  // namespace razadur
