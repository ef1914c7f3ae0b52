/*
 * Runs one link, to the host or the price feed, from socket creation to reconnection.
 * CreateInitSocket wires a socket's events to the handlers here and starts a receive thread; the
 * handlers report state changes, open the link for logon and move arriving bytes into
 * ReceiveQueue. They also set Trigger: while it is clear, TriggerConnection supervises handshakes,
 * and once it is set, repeated calls count towards a cycle of destroy, create and reconnect.
 * SendLock guards the socket pointer, LogonLock the held logon and linkUp_.
 */
#include "link/connection.h"

#include <exception>

#include "base/callback_builders.h"
#include "base/callback_kinds.h"
#include "base/debug_switches.h"
#include "link/link_session.h"
#include "base/trace.h"
#include "link/link_services.h"
#include "link/host_requests.h"
#include "link/receive_thread.h"
#include "link/wsocket.h"
#include "platform/random.h"

namespace razadur {
namespace {

constexpr auto kConnectSettle = std::chrono::milliseconds(1000);
constexpr int kShortestRetryWait = 4;
constexpr int kLongestRetryWait = 6;
constexpr int kDestroyedCounter = 65535;

bool SessionEnding(const TLinkSession* session) { return session != nullptr && session->Ending.load(); }

int RetryWait() { return platform::RandomBetween(kShortestRetryWait, kLongestRetryWait); }

void DebugTrace(const std::string& text) {
  if (DebugOn(kDebugging)) TraceLine(text);
}

}  // namespace

std::uint8_t LinkStateOf(TSocketState state) {
  switch (state) {
    case TSocketState::Opened: return NQ_LINK_OPENED;
    case TSocketState::Connecting: return NQ_LINK_CONNECTING;
    case TSocketState::Connected: return NQ_LINK_CONNECTED;
    case TSocketState::Closed: return NQ_LINK_CLOSED;
    default: return NQ_LINK_OTHER;
  }
}

void QueueLinkState(TPriceSource source, std::uint8_t previousState, std::uint8_t newState) {
  QueueLinkStateCallback(source == TPriceSource::psHost ? nqHostLinkStateChange : nqPriceStateChange,
                         previousState, newState);
}

TConnection::TConnection(TLinkSession& session, TPriceSource source) : session_(session), source_(source) {
  Buffers.Session = &session;
}

TConnection::~TConnection() {
  // Destroying goes up before the teardown, so state changes raised while the socket closes queue
  // no callback and clear no prices.
  Destroying = true;
  HandshakeEnabled = false;
  Trigger = false;
  TriggerCounter = kDestroyedCounter;
  try {
    DestroySocketNow();
  } catch (...) {
  }
  SetOnConnectAttempt(nullptr);
}

void TConnection::SetAddress(const std::string& address, const std::string& port) {
  std::lock_guard lock(addressLock_);
  address_ = address;
  port_ = port;
}

std::string TConnection::Address() const {
  std::lock_guard lock(addressLock_);
  return address_;
}

std::string TConnection::Port() const {
  std::lock_guard lock(addressLock_);
  return port_;
}

void TConnection::SetOnConnectAttempt(ConnectAttemptHandler handler) {
  std::lock_guard lock(handlerLock_);
  onConnectAttempt_ = std::move(handler);
}

bool TConnection::HasConnectAttemptHandler() const {
  std::lock_guard lock(handlerLock_);
  return static_cast<bool>(onConnectAttempt_);
}

// The caller gets its own shared reference, so the socket lives on while in use even if
// DestroySocketNow takes it out of socket_ meanwhile.
std::shared_ptr<TWSocket> TConnection::CurrentSocket() const {
  std::lock_guard lock(SendLock);
  return socket_;
}

std::shared_ptr<TLinkSocket> TConnection::SendingSocket() const { return CurrentSocket(); }

TSocketState TConnection::SocketState() const {
  const auto socket = SendingSocket();
  return socket ? socket->State() : TSocketState::Closed;
}

int TConnection::PendingLogonBytes() const {
  std::lock_guard lock(LogonLock);
  return PendingLogon.DataLength();
}

void TConnection::ClearReceiveQueue() { ReceiveQueue.Clear(); }

// --- Socket handlers -------------------------------------------------------------------------

void TConnection::SocketChangeState(TWSocket& sender, TSocketState oldState, TSocketState newState) {
  ReportStateChange(oldState, newState);
  const std::string name = Name();
  if (newState == TSocketState::Opened) {
    sender.SetOpenedEvent();
    TraceLine(name + " ClosedToOpened Event Set");
  } else if (newState == TSocketState::Connecting) {
    sender.SetConnectingEvent();
    TraceLine(name + " OpenedToConnecting Event Set");
  }
}

void TConnection::ReportStateChange(TSocketState oldState, TSocketState newState) {
  const std::string name = Name();
  TraceRoutine(RingLevel::Start, "TConnection.SocketChangeState",
               name + " from " + SocketStateName(oldState) + " to " + SocketStateName(newState));
  DebugTrace(name + " Socket changed from " + SocketStateName(oldState) + " to " +
             SocketStateName(newState));
  TLinkSession* session = &session_;
  if (!SessionEnding(session)) {
    // A connection being destroyed tells the caller nothing: its owner reports the loss.
    if (!Destroying) {
      const std::uint8_t newCode = LinkStateOf(newState);
      QueueLinkState(source_, LinkStateOf(oldState), newCode);
      // Prices are cleared on each price-feed change that does not end in Connected, Opened and
      // Connecting included, so old prices do not outlast the link.
      if (source_ == TPriceSource::psPriceFeed && newCode != NQ_LINK_CONNECTED && session != nullptr) {
        session->ClearAllPrices();
      }
    }
    // Opened and Connecting arm the trigger just as Closed does, so an attempt that stalls there
    // is retried; reaching Connected disarms it.
    Trigger = newState != TSocketState::Connected;
  } else {
    Trigger = false;
  }
  if (newState != TSocketState::Connected) {
    std::lock_guard lock(LogonLock);
    linkUp_ = false;
  }
  TraceRoutine(RingLevel::Exit, "TConnection.SocketChangeState", name);
}

void TConnection::SocketSessionClosed(TWSocket&, std::uint16_t) { ReportSessionClosed(); }

void TConnection::ReportSessionClosed() {
  Closed = true;
  TraceRoutine(RingLevel::Start, "TConnection.SocketSessionClosed", Name());
  // This test needs Connected as it was before the close, so the flag is cleared only further
  // down; clearing it first would mean that a lost link never armed a retry here.
  Trigger = !Address().empty() && Connected && !SessionEnding(&session_);
  HandshakeEnabled = false;
  TraceRoutine(RingLevel::Exit, "TConnection.SocketSessionClosed", Name());
  Connected = false;
  std::lock_guard lock(LogonLock);
  linkUp_ = false;
}

void TConnection::SocketSessionConnected(TWSocket&, std::uint16_t error) {
  ReportSessionConnected(error);
}

void TConnection::ReportSessionConnected(std::uint16_t error) {
  TraceRoutine(RingLevel::Start, "TConnection.SocketSessionConnected", Name());
  TLinkSession* session = &session_;
  const bool accepted =
      error == 0 ||
      (source_ == TPriceSource::psHost && session != nullptr && session->LogonSucceeded);
  const bool ending = session == nullptr || SessionEnding(session);
  if (accepted && !ending) {
    ProcessSessionConnected();
    // Cleared after the call, not before, because ProcessSessionConnected reads Closed to tell a
    // restored link from a first connect.
    Closed = false;
  } else {
    Trigger = !ending;
  }
  TraceRoutine(RingLevel::Exit, "TConnection.SocketSessionConnected", Name());
}

void TConnection::SocketDataAvailable(TWSocket& sender, std::uint16_t) {
  if (SessionEnding(&session_) || !Connected) return;
  // Arriving bytes count as a sign of life and clear the outstanding handshake. Only on the price
  // feed do they also restart the count, so handshakes there follow a silence, while on the host
  // link they keep their interval under traffic.
  if (ReadSocketChunk(sender, ReceiveQueue, source_) > 0) {
    HandshakeOutstanding = false;
    if (source_ == TPriceSource::psPriceFeed) HandshakeSeconds = 0;
  }
}

// --- Link up ---------------------------------------------------------------------------------

void TConnection::ProcessSessionConnected() {
  const std::string name = Name();
  DebugTrace(name + " ProcessSessionConnected");
  Connected = true;
  HandshakeOutstanding = false;
  HandshakeSeconds = 0;
  LinkDownReported = false;
  TLinkSession* session = &session_;
  if (session == nullptr) return;
  const bool host = source_ == TPriceSource::psHost;
  HandshakeInterval = (host ? session->HostHandShakeInterval : session->PriceHandShakeInterval).load();
  HandshakeTimeout = (host ? session->HostHandShakeTimeout : session->PriceHandShakeTimeout).load();
  HandshakeEnabled = HandshakeInterval > 0;
  DebugTrace(name + " ProcessSessionConnected - HandshakeEnabled: " +
             (HandshakeEnabled ? "1" : "0"));
  const TConnectionHooks& hooks = session->Services.Hooks;
  if (!host) {
    if (const auto linkUp = hooks.PriceLinkUp.load()) linkUp(*session);
    return;
  }
  if (Closed) {
    // On a restored link, a logon left over from the old one is dropped before linkUp_ is raised;
    // otherwise OpenForLogon would send it on the new link.
    DropHeldLogon();
    if (const auto reconnecting = hooks.HostLinkReconnecting.load()) reconnecting(*session);
  }
  // Sent before the link is opened for logon, so the handshake goes ahead of a held logon.
  DoHandshake();
  OpenForLogon();
  if (!Closed) return;
  if (const auto restored = hooks.HostLinkRestored.load()) restored(*session);
}

void TConnection::DropHeldLogon() {
  std::lock_guard lock(LogonLock);
  // A logon already being sent is left alone; otherwise removing the full length empties the
  // buffer and returns both of its positions to 0.
  if (!logonInFlight_) PendingLogon.Remove(PendingLogon.DataLength());
}

void TConnection::OpenForLogon() {
  // From here a logon goes out at once; one held until now goes first.
  {
    std::lock_guard lock(LogonLock);
    linkUp_ = true;
  }
  if (const auto socket = SendingSocket()) SendPendingLogon(*socket, true);
}

// --- Socket life -----------------------------------------------------------------------------

void TConnection::CreateInitSocket() {
  Connected = false;
  TraceRoutine(RingLevel::Start, "TConnection.CreateInitSocket", Name());
  if (CurrentSocket() != nullptr || receiveThread_ != nullptr) DestroySocket();
  {
    std::lock_guard lock(LogonLock);
    linkUp_ = false;
  }
  auto socket = std::make_shared<TWSocket>(&session_);
  // The handlers hold a plain this, so the event thread must be finished before the connection
  // goes; DestroySocketNow joins it.
  socket->OnChangeState = [this](TWSocket& sender, TSocketState oldState, TSocketState newState) {
    SocketChangeState(sender, oldState, newState);
  };
  socket->OnDataAvailable = [this](TWSocket& sender, std::uint16_t error) {
    SocketDataAvailable(sender, error);
  };
  socket->OnSessionClosed = [this](TWSocket& sender, std::uint16_t error) {
    SocketSessionClosed(sender, error);
  };
  socket->OnSessionConnected = [this](TWSocket& sender, std::uint16_t error) {
    SocketSessionConnected(sender, error);
  };
  socket->SetProto("tcp");
  {
    std::lock_guard lock(SendLock);
    // Published only once the handlers are set, so no other thread can pick up a half-wired
    // socket.
    socket_ = std::move(socket);
  }
  Generation += 1;
  TraceRoutine(RingLevel::Exit, "TConnection.CreateInitSocket", Name());
  // The thread works on this object's queue, buffers and counter through pointers, so it has to be
  // destroyed before them.
  receiveThread_ = std::make_unique<TProcessBuffer>(TReceiveLink{
      .Source = source_,
      .ReceiveQueue = &ReceiveQueue,
      .Buffers = &Buffers,
      .Generation = &Generation,
      .Failed =
          [this] {
            HandshakeEnabled = false;
            Trigger = true;
          },
  });
}

void TConnection::DestroySocket() { DestroySocketNow(); }

void TConnection::DestroySocketNow() {
  TraceRoutine(RingLevel::Start, "TConnection.DestroySocket", Name());
  // The receive thread ends before anything it uses is replaced; it may be finishing a message.
  receiveThread_.reset();
  std::shared_ptr<TWSocket> socket;
  {
    std::lock_guard lock(SendLock);
    socket = std::move(socket_);
  }
  if (socket != nullptr) {
    // The pointer was moved out under SendLock, but the join runs without it: a handler still
    // finishing may need that lock through CurrentSocket, and joining while holding it could
    // deadlock.
    socket->JoinEventThread();
    // Freed here unless a sender still holds it; the last holder frees it when its send ends.
    socket.reset();
  }
  // Nothing the old socket delivered reaches the receive thread of the next one.
  ClearReceiveQueue();
  TraceRoutine(RingLevel::Exit, "TConnection.DestroySocket", Name());
}

void TConnection::StopSocketThread() {
  if (const auto socket = CurrentSocket()) socket->StopEventThread();
}

bool TConnection::Connect() {
  if (Connected) return true;
  TLinkSession* session = &session_;
  const auto socket = CurrentSocket();
  if (socket == nullptr) {
    ReconnectState = TProcessReconnectState::prsCreateInit;
    TriggerInterval = RetryWait();
    Trigger = !SessionEnding(session);
    return false;
  }
  const std::string address = Address();
  const std::string port = Port();
  if (address.empty() || port.empty()) {
    ReconnectState = TProcessReconnectState::prsDestroy;
    TriggerInterval = RetryWait();
    Trigger = !SessionEnding(session);
    return false;
  }
  // Set before the attempt, so if it fails the next cycle starts with DestroyStep, which also
  // moves on to the next address in the list.
  ReconnectState = TProcessReconnectState::prsDestroy;
  try {
    socket->SetAddr(address);
    if (socket->GetAddr().empty()) {
      Trigger = !SessionEnding(session);
      Connected = false;
      if (DebugOn(kTraceAppCalls)) TraceLine("Connect - Invalid IP Address : " + address);
      return false;
    }
    socket->SetPort(port);
    socket->SetProto("tcp");
    Connected = false;
    Buffers.ResetFrame();
    DebugTrace(Name() + " Connect " + std::to_string(Generation.load()));
    socket->Connect();
    // The state is read only after this pause of one second, which gives the socket time to reach
    // Connecting or Connected.
    platform::GetClock().SleepFor(kConnectSettle, session != nullptr ? &session->EndingEvent : nullptr);
    ConnectAttemptHandler handler;
    {
      std::lock_guard lock(handlerLock_);
      // Copied under the lock and called outside it, so the handler may itself call
      // SetOnConnectAttempt without deadlock.
      handler = onConnectAttempt_;
    }
    if (handler) handler(*this, source_, platform::Now());
    const TSocketState state = socket->State();
    // Connecting already counts as Connected here, so a close that comes before the link is fully
    // up can still pass the test in ReportSessionClosed and arm a retry.
    Connected = state == TSocketState::Connecting || state == TSocketState::Connected;
    return Connected;
  } catch (const std::exception&) {
    TriggerInterval = RetryWait();
    Trigger = !SessionEnding(session);
    return true;
  }
}

// --- Reconnect cycle and handshakes ------------------------------------------------------------

void TConnection::TriggerConnection() {
  TLinkSession* session = &session_;
  const bool host = source_ == TPriceSource::psHost;
  // The price link stays idle until the user is logged on; the host link cannot wait for that,
  // since the logon travels over it.
  if (!host && (session == nullptr || !session->LoggedOn)) return;
  if (!Trigger) {
    if (session != nullptr) SuperviseHandshakes(*session);
    return;
  }
  RunReconnectCycle(true);
}

void TConnection::RunReconnectCycle(bool traceAndClearQueue) {
  TLinkSession* session = &session_;
  // With TriggerInterval 5 and the counter at 0, five calls return here and the sixth goes on.
  if (++TriggerCounter <= TriggerInterval) return;
  if (traceAndClearQueue) TraceLine("TConnection.TriggerConnection - Timer counter > timer interval...");
  Trigger = false;
  TriggerCounter = 0;
  if (traceAndClearQueue) ClearReceiveQueue();
  // Each step moves the state on, so one expiry may run several of them.
  if (ReconnectState == TProcessReconnectState::prsDestroy) DestroyStep(session);
  // From prsDestroy one expiry can run all three steps: DestroyStep leaves prsCreateInit,
  // CreateStep leaves prsReconnect, and Connect sets the state for the next cycle. The ending test
  // is repeated because the session may start to end during a step.
  if (!SessionEnding(session) && ReconnectState == TProcessReconnectState::prsCreateInit) {
    CreateStep();
  }
  if (!SessionEnding(session) && ReconnectState == TProcessReconnectState::prsReconnect) {
    ReconnectStep();
  }
}

void TConnection::DestroyStep(TLinkSession* session) {
  Connected = false;
  DebugTrace(Name() + " ProcessTriggerDestroy");
  ReconnectState = TProcessReconnectState::prsCreateInit;
  DestroySocket();
  if (session != nullptr) {
    const bool host = source_ == TPriceSource::psHost;
    TAddressQ& addresses = host ? session->HostAddresses : session->PriceAddresses;
    std::atomic<int>& index = host ? session->HostAddressIndex : session->PriceAddressIndex;
    const auto count = static_cast<int>(addresses.Count());
    if (count > 0) {
      // Wraps round: with 3 addresses index 2 goes to 0, and a single address stays at 0. An empty
      // list keeps the address already set.
      const int next = index + 1 >= count ? 0 : index + 1;
      index = next;
      if (const auto entry = addresses.At(static_cast<std::size_t>(next))) {
        SetAddress(entry->Address, entry->Socket);
      }
    }
  }
  Trigger = true;
}

void TConnection::CreateStep() {
  DebugTrace(Name() + " ProcessTriggerCreateInit");
  try {
    CreateInitSocket();
  } catch (const std::exception& error) {
    // A failure is traced and the cycle goes on: if no socket was made, Connect finds none and
    // sends the state back to prsCreateInit.
    TraceLine(Name() + " CreateInitSocket - Error: " + error.what());
  }
  ReconnectState = TProcessReconnectState::prsReconnect;
  TriggerInterval = NextAttemptWait();
  Trigger = true;
}

int TConnection::NextAttemptWait() const { return RetryWait(); }

void TConnection::ReconnectStep() {
  DebugTrace(Name() + " ProcessTriggerReconnect");
  // Cleared before Connect, which may arm it again; clearing it afterwards would lose that retry.
  Trigger = false;
  Connect();
}

void TConnection::DoHandshake() {
  HandshakeSeconds = 0;
  // Set before sending, so a quick reply clears the flag instead of being overwritten by it.
  HandshakeOutstanding = true;
  SendHandshake();
}

void TConnection::SuperviseHandshakes(TLinkSession& session) {
  // Until a host handshake reply has brought a key, a handshake goes out at every tick.
  if (session.GetEncryption() == "NONE") {
    DoHandshake();
    return;
  }
  if (session.Ending) return;
  const bool host = source_ == TPriceSource::psHost;
  const auto countAndShake = [this] {
    const int seconds = ++HandshakeSeconds;
    // With interval 30 and timeout 90, the 30th call after a reset sends, and DoHandshake returns
    // the count to 0. An interval of 0 sends at each call while the timeout is above 1; a timeout
    // no greater than the interval sends none.
    if (HandshakeInterval <= seconds && seconds < HandshakeTimeout) DoHandshake();
  };
  if (!session.LoggedOn) {
    if (HandshakeEnabled && Connected && session.AppID != "NORQPLX") countAndShake();
    return;
  }
  const bool hostDownloading =
      host && Connected && (session.Downloading || session.ReportDownloadPending);
  const bool priceLocked = !host && Connected && session.UpdatesLocked();
  // A host download or locked price updates keep the count running even when HandshakeEnabled is
  // off.
  if (hostDownloading || priceLocked || HandshakeEnabled) countAndShake();
}

void TConnection::SendHandshake() {
  DebugTrace("Sending Handshake to " + Name());
  if (source_ == TPriceSource::psHost) {
    TMHostHandshake handshake;
    Send(handshake);
    return;
  }
  const auto build = session_.Services.Hooks.PriceHandshakeFrame.load();
  // The price feed's frame comes from an installed builder; until there is one, no price handshake
  // is sent.
  if (build == nullptr) return;
  SendFrame(FrameKind::Handshake, build(HandshakeInterval, platform::Now(), session_.LogonSequence));
}

}  // namespace razadur
