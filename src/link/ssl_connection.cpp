#include "link/ssl_connection.h"

#include <exception>

#include "razadur.h"
#include "base/callback_queue.h"
#include "base/debug_switches.h"
#include "base/trace.h"
#include "link/reassembly.h"
#include "link/ssl_link_session.h"
#include "link/ssl_socket.h"
#include "platform/random.h"

namespace razadur {
namespace {

constexpr int kShortestRetryWait = 4;
constexpr int kLongestRetryWait = 6;
// While a download runs, an unanswered handshake ends the link only after this many ticks.
constexpr int kDownloadHandshakeGrace = 91;
constexpr std::string_view kFatalText = "Unable to connect to SSL socket.  Shutting Down!";

void DebugTrace(const std::string& text) {
  if (DebugOn(kDebugging)) TraceLine(text);
}

}  // namespace

int TSSLConnection::TriggerIntervalFor(int failures) {
  struct Step {
    int upTo;
    int ticks;
  };
  static constexpr Step kTable[] = {{1, 5}, {2, 10}, {3, 20}, {4, 40}, {kFatalFailures, 60}};
  for (const Step& step : kTable) {
    if (failures <= step.upTo) return step.ticks;
  }
  return 5;
}

TSSLConnection::TSSLConnection(TLinkSession& link, TPriceSource source,
                               std::unique_ptr<TSSLLinkSession> session)
    : TConnection(link, source), session_(std::move(session)) {}

TSSLConnection::~TSSLConnection() {
  // As the plain connection's destruction, before the socket goes: nothing more is reported.
  Destroying = true;
  HandshakeEnabled = false;
  Trigger = false;
  try {
    DestroySSLSocket();
  } catch (...) {
  }
}

void TSSLConnection::SetCertificateName(const std::string& text) {
  std::lock_guard lock(certificateLock_);
  certificateName_ = text;
}

std::string TSSLConnection::CertificateName() const {
  std::lock_guard lock(certificateLock_);
  return certificateName_;
}

std::shared_ptr<TSSLSocket> TSSLConnection::CurrentSSLSocket() const {
  std::lock_guard lock(socketLock_);
  return sslSocket_;
}

int TSSLConnection::SessionHandle() const {
  const auto socket = CurrentSSLSocket();
  return socket != nullptr ? socket->Handle() : 0;
}

std::shared_ptr<TLinkSocket> TSSLConnection::SendingSocket() const { return CurrentSSLSocket(); }

int TSSLConnection::NextAttemptWait() const { return TriggerIntervalFor(failures_.load()); }

// --- Socket life -----------------------------------------------------------------------------

void TSSLConnection::CreateInitSocket() {
  Connected = false;
  TraceRoutine(RingLevel::Start, "TSSLConnection.CreateInitSocket", Name());
  DestroySSLSocket();
  // Throws "SSL Library not found" or "Invalid SSL Library"; the create step reports it.
  auto socket = std::make_shared<TSSLSocket>(session_->Library(), session_->EndingEvent());
  socket->OnChangeState = [this](TSSLSocket&, TSocketState oldState, TSocketState newState) {
    ReportStateChange(oldState, newState);
  };
  socket->OnDataAvailable = [this](TSSLSocket&, const std::uint8_t* data, int count) {
    SSLSocketDataAvailable(data, count);
  };
  socket->OnSessionClosed = [this](TSSLSocket&, std::uint16_t) { ReportSessionClosed(); };
  socket->OnSessionConnected = [this](TSSLSocket&, std::uint16_t error) {
    ReportSessionConnected(error);
  };
  socket->OnStopped = [this] { session_->RequestCloseConnections(); };
  {
    std::lock_guard lock(socketLock_);
    sslSocket_ = std::move(socket);
  }
  Generation += 1;
  TraceRoutine(RingLevel::Exit, "TSSLConnection.CreateInitSocket", Name());
}

void TSSLConnection::DestroySocket() {
  TraceRoutine(RingLevel::Start, "TSSLConnection.DestroySocket", Name());
  DestroySSLSocket();
  TraceRoutine(RingLevel::Exit, "TSSLConnection.DestroySocket", Name());
}

void TSSLConnection::DestroySSLSocket() {
  std::shared_ptr<TSSLSocket> socket;
  {
    std::lock_guard lock(socketLock_);
    socket = std::move(sslSocket_);
  }
  if (socket == nullptr) return;
  // The read thread may be sending on this connection: joined with no lock held. A sender
  // still holding the socket frees it when its write ends; no handler runs after this.
  socket->Shutdown();
  socket.reset();
}

void TSSLConnection::StopSocketThread() {
  if (const auto socket = CurrentSSLSocket()) socket->StopEventThread();
}

// --- Connect ---------------------------------------------------------------------------------

void TSSLConnection::ArmCycle() {
  TriggerInterval = platform::RandomBetween(kShortestRetryWait, kLongestRetryWait);
  Trigger = !session_->Ending();
}

bool TSSLConnection::Connect() {
  if (Connected) return true;
  const auto socket = CurrentSSLSocket();
  if (socket == nullptr) {
    ReconnectState = TProcessReconnectState::prsCreateInit;
    ArmCycle();
    return false;
  }
  const std::string address = Address();
  const std::string port = Port();
  if (address.empty() || port.empty()) {
    ReconnectState = TProcessReconnectState::prsDestroy;
    ArmCycle();
    return false;
  }
  ReconnectState = TProcessReconnectState::prsDestroy;
  socket->SetRemoteHost(address);
  if (!socket->SetRemotePort(port)) TraceLine(Name() + " Connect - Invalid port : " + port);
  Connected = false;
  Reassembly().ResetFrame();
  DebugTrace(Name() + " Connect " + std::to_string(Generation.load()));
  const TSSLConnectResult result = socket->Connect(CertificateName(), session_->ClientAuthName(Source()));
  switch (result) {
    case TSSLConnectResult::Connected:
    case TSSLConnectResult::Unreachable:
      // The socket's state changes have reported the outcome and armed the cycle.
      break;
    case TSSLConnectResult::Refused:
      // Nothing changed state: without this the link would never be tried again.
      ArmCycle();
      break;
    case TSSLConnectResult::Failed:
      CountFailure();
      break;
  }
  return true;
}

void TSSLConnection::CountFailure() {
  if (++failures_ != kFatalFailures) return;
  // Reported once; the failed attempt's close has armed the cycle, which goes on.
  AppendErrorLog("Fatal Error: " + std::string(kFatalText));
  TraceLine(Name() + " Fatal Error: " + std::string(kFatalText));
  AddCallback(nqForcedLogout);
}

// --- Cycle and handshakes ------------------------------------------------------------------

void TSSLConnection::TriggerConnection() {
  if (Source() == TPriceSource::psPriceFeed && !session_->LoggedOn()) return;
  if (!Trigger) {
    SuperviseHandshakes();
    return;
  }
  RunReconnectCycle(false);
}

void TSSLConnection::SuperviseHandshakes() {
  if (session_->Ending() || !Connected) return;
  // Until a host handshake reply has brought the key, the host is asked at every tick, so a
  // lost first reply does not leave the logon refused.
  if (Source() == TPriceSource::psHost && !session_->EncryptionKeyKnown()) {
    DoHandshake();
    return;
  }
  if (!HandshakeEnabled) return;
  const int seconds = ++HandshakeSeconds;
  const int unanswered = HandshakeOutstanding ? ++unanswered_ : (unanswered_ = 0);
  const int interval = HandshakeInterval;
  const int timeout = HandshakeTimeout;
  // The wait runs from the first handshake left unanswered, not from the last one sent.
  if (timeout != 0 && unanswered > timeout) {
    if (session_->Downloading() && unanswered < kDownloadHandshakeGrace) return;
    HandshakeTimedOut();
    return;
  }
  // Strictly past the interval: with an interval of 10 a handshake goes every 11 ticks.
  if (interval < seconds && seconds < timeout) DoHandshake();
}

void TSSLConnection::HandshakeTimedOut() {
  DebugTrace(Name() + " Handshake timeout");
  HandshakeEnabled = false;
  unanswered_ = 0;
  // The socket's close reports 3 to 4 once and arms the cycle.
  if (const auto socket = CurrentSSLSocket()) socket->Disconnect();
  Trigger = !session_->Ending();
}

void TSSLConnection::ProcessSessionConnected() {
  const std::string name = Name();
  DebugTrace(name + " TSSLConnection.ProcessSessionConnected");
  Connected = true;
  HandshakeOutstanding = false;
  HandshakeSeconds = 0;
  unanswered_ = 0;
  LinkDownReported = false;
  const bool host = Source() == TPriceSource::psHost;
  if (host && Closed) {
    DropHeldLogon();
    session_->HostLinkReconnecting();
  }
  if (host) DoHandshake();
  HandshakeInterval = session_->HandshakeInterval(Source());
  HandshakeTimeout = session_->HandshakeTimeout(Source());
  HandshakeEnabled = HandshakeInterval > 0;
  if (!host) {
    session_->PriceLinkUp();
    return;
  }
  OpenForLogon();
  if (Closed) session_->HostLinkRestored();
}

// --- Received data (read thread) -------------------------------------------------------------

void TSSLConnection::SSLSocketDataAvailable(const std::uint8_t* data, int count) {
  const std::string name = Name();
  TraceRoutine(RingLevel::Start, "TSSLConnection.SSLSocketDataAvailable", name);
  DebugTrace(name + " recv " + std::to_string(count) + " bytes");
  if (count > 0 && !session_->Ending()) {
    HandshakeOutstanding = false;
    if (Source() == TPriceSource::psPriceFeed) HandshakeSeconds = 0;
    // The one read thread processes each chunk as it comes, in order; bytes of a link that is
    // being rebuilt are dropped.
    if (Trigger) {
      DebugTrace(name + " recv dropped while the link is rebuilt");
    } else {
      DebugTrace(name + " processing " + std::to_string(count) + " bytes");
      try {
        CopyToMainBuffer(data, count, Reassembly(), Source(), Generation);
      } catch (const std::exception&) {
        DebugTrace(name + " fatal message handling");
        HandshakeEnabled = false;
        Trigger = true;
      }
      DebugTrace(name + " processing complete");
    }
  }
  TraceRoutine(RingLevel::Exit, "TSSLConnection.SocketDataAvailable", name);
}

}  // namespace razadur
