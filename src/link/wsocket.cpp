/*
 * Runs one client connection whose events are served by a thread of its own. SetAddr and SetPort
 * must succeed before Connect, which opens the descriptor, begins the connect and starts the event
 * thread; that thread then waits for the outcome, for data and for the peer's close, and calls the
 * owner's handlers. Send and Close may be called from those handlers or from other threads, so
 * sends take a lock and the event thread never joins itself: a Close made on it leaves the
 * descriptor for a later join. Close also clears address and port, which must be set again before
 * the next Connect.
 */
#include "link/wsocket.h"

#include <algorithm>
#include <cctype>

#include "base/debug_switches.h"
#include "base/number_text.h"
#include "link/link_session.h"
#include "base/trace.h"
#include "link/winsock_error.h"
#include "platform/clock.h"

namespace razadur {
namespace {

using platform::kNoSocket;

// Slept in Connect between the connect call and the change to Connecting, on the calling thread.
constexpr auto kConnectPause = std::chrono::milliseconds(100);
constexpr int kSocketBufferBytes = 8192;

bool StartsWithDigit(const std::string& text) {
  // The cast matters: isdigit is undefined for negative values, which a plain char above 127 can
  // be.
  return !text.empty() && std::isdigit(static_cast<unsigned char>(text.front())) != 0;
}

// Leading blanks skipped, then decimal digits up to the first other character; the value is
// capped so that a long run of digits cannot overflow (it is out of range either way).
long long AtoI(const std::string& text) {
  std::size_t at = 0;
  while (at < text.size() && text[at] == ' ') ++at;
  long long value = 0;
  for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])) != 0; ++at) {
    // With the cap the largest intermediate value is 10,000,000,009, well within long long.
    // "80abc" gives 80, and a text with no leading digits gives 0.
    value = std::min<long long>(value * 10 + (text[at] - '0'), 1'000'000'000LL);
  }
  return value;
}

// A socket without a session counts as not ending, so its event loop runs until it is stopped or
// the link fails or closes.
bool SessionEnding(const TLinkSession* session) { return session != nullptr && session->Ending.load(); }

void MessageEntry(std::string_view routine, std::string_view text) {
  TraceRoutine(RingLevel::Step, routine, text);
}

std::string StateNumber(TSocketState state) {
  return std::to_string(static_cast<int>(state));
}

}  // namespace

const char* SocketStateName(TSocketState state) {
  switch (state) {
    case TSocketState::InvalidState: return "InvalidState";
    case TSocketState::Opened: return "Opened";
    case TSocketState::Bound: return "Bound";
    case TSocketState::Connecting: return "Connecting";
    case TSocketState::Connected: return "Connected";
    case TSocketState::Accepting: return "Accepting";
    case TSocketState::Listening: return "Listening";
    case TSocketState::Closed: return "Closed";
  }
  // Reached for a value outside the enumeration; the switch has no default, so a compiler can warn
  // about a state added without a name.
  return "InvalidState";
}

TWSocket::TWSocket(TLinkSession* session) : session_(session) { ResetSocketData(); }

TWSocket::~TWSocket() {
  try {
    // Close returns early when the event thread has already set the state to Closed, so the join
    // and the release are repeated here; both do nothing if there is nothing left. The join comes
    // first because the thread still uses the descriptor. The catch keeps exceptions inside, since
    // one leaving a destructor would end the program.
    if (State() != TSocketState::Closed) Close();
    JoinEventThread();
    ReleaseHandle();
    // A sender still inside Send finishes before the socket goes.
    std::lock_guard lock(sendLock_);
  } catch (...) {
  }
  OnSessionClosed = nullptr;
  OnSessionConnected = nullptr;
  OnDataAvailable = nullptr;
  OnChangeState = nullptr;
}

// TCP is assigned as the default, so SetProto is optional while address and port are not. The
// state is written directly, without OnChangeState; a caller that wants the change announced goes
// through ChangeState first, as Close does. The descriptor is not touched.
void TWSocket::ResetSocketData() {
  remoteAddress_ = 0;
  remotePort_ = 0;
  portAssigned_ = false;
  addressAssigned_ = false;
  protocolAssigned_ = true;
  protocol_ = platform::kProtocolTcp;
  family_ = platform::kFamilyIPv4;
  state_ = TSocketState::Closed;
  bytesReceived_ = 0;
}

// The event thread stores its own ID when it starts, and JoinEventThread clears it after the join.
bool TWSocket::OnEventThread() const { return eventThreadId_.load() == std::this_thread::get_id(); }

// Reads the last socket error itself, so it has to run before any other call can overwrite that
// value.
void TWSocket::SocketError(const std::string& text) {
  MessageEntry("TWSocket.SocketError", text + WinsockErrorDesc(platform::LastSocketError()));
}

void TWSocket::DebugLine(std::string_view text) const {
  // The switch is tested after the caller has built the text, which is why Send tests it
  // beforehand on its busy path.
  if (DebugOn(kDebugDebugging)) TraceLine(name_ + std::string(text));
}

void TWSocket::SetAddr(const std::string& text) {
  const std::string address = Trim(text);
  if (DebugOn(kDebugDebugging)) TraceLine("Socket SetAddr " + address);
  // Set first and withdrawn below if the text is neither a dotted address nor a name that
  // resolves; Connect then refuses to start.
  addressAssigned_ = true;
  name_ = address;
  // The dotted form is tried first, so a numeric address needs no name lookup.
  if (auto dotted = platform::ParseDottedIPv4(address)) {
    remoteAddress_ = *dotted;
  } else if (auto found = platform::LookupHostIPv4(address)) {
    remoteAddress_ = *found;
  } else {
    addressAssigned_ = false;
    MessageEntry("TWSocket.SetAddr", "Exception: SetAddr: Cannot convert host address");
  }
}

std::string TWSocket::GetAddr() const {
  if (!addressAssigned_) return {};
  const TSocketState state = State();
  // In these states the answer is the local end of the socket; in the others it is the address
  // stored by SetAddr.
  if (state == TSocketState::Connected || state == TSocketState::Bound ||
      state == TSocketState::Listening) {
    const platform::SocketHandle handle = handle_.load();
    auto local = handle == kNoSocket ? std::nullopt : platform::LocalAddressText(handle);
    return local ? *local : "not found";
  }
  return platform::DottedIPv4(remoteAddress_);
}

void TWSocket::SetPort(const std::string& text) {
  const std::string port = Trim(text);
  DebugLine(" Socket SetPort " + port);
  portAssigned_ = true;
  // A text that begins with a digit is read as a number, anything else as a service name.
  if (StartsWithDigit(port)) {
    const long long value = AtoI(port);
    // A port outside 1 to 65535 would wrap to another port: refuse it.
    if (value < 1 || value > 65535) {
      portAssigned_ = false;
      // No socket call failed here, so the error is set by hand for SocketError to append its
      // text.
      platform::SetLastSocketError(10022);
      SocketError("SetPort: Cannot convert port");
      return;
    }
    remotePort_ = platform::HostToNetwork16(static_cast<std::uint16_t>(value));
    return;
  }
  // The service is looked up for the current protocol, so a protocol other than the default has to
  // be set before a port given by name.
  if (auto found = platform::LookupServicePort(port, GetProto())) {
    remotePort_ = *found;
  } else {
    portAssigned_ = false;
    SocketError("SetPort: Cannot convert port");
  }
}

void TWSocket::SetProto(const std::string& text) {
  const std::string protocol = Trim(text);
  DebugLine(" Socket SetProto " + protocol);
  protocolAssigned_ = true;
  if (StartsWithDigit(protocol)) {
    // The IP protocol field is eight bits wide, so larger numbers are held at 255.
    protocol_ = static_cast<int>(std::min<long long>(AtoI(protocol), 255));
  } else if (auto number = platform::LookupProtocolNumber(protocol)) {
    protocol_ = *number;
  } else {
    protocolAssigned_ = false;
  }
}

std::string TWSocket::GetProto() const {
  if (!protocolAssigned_) return {};
  auto name = platform::LookupProtocolName(protocol_);
  return name ? *name : "not found";
}

void TWSocket::ChangeState(TSocketState newState) {
  const TSocketState oldState = State();
  // Opened and Closed begin a new round, so signals left from the round before must not satisfy
  // the waits below. The reset comes before OnChangeState, whose handler may signal them again.
  if (newState == TSocketState::Opened || newState == TSocketState::Closed) {
    openedEvent_.Reset();
    connectingEvent_.Reset();
  }
  // Only an attached owner signals the ordering events, so only then is there a wait.
  if (Attached() && (newState == TSocketState::Connecting || newState == TSocketState::Connected)) {
    // Connecting waits until the owner has dealt with Opened, and Connected until it has dealt
    // with Connecting. The wait is bounded and its result is only traced: after a timeout the
    // state changes all the same.
    platform::Event& previous =
        newState == TSocketState::Connecting ? openedEvent_ : connectingEvent_;
    const bool signalled = previous.Wait(kOrderingWait);
    TraceLine(std::string("StateChanged result = ") + (signalled ? "wrSignaled " : "wrTimeout ") +
              StateNumber(newState) + "/" + StateNumber(oldState));
  }
  // Stored before the callback, so a handler that asks for the state sees the new one.
  state_ = newState;
  if (Attached()) OnChangeState(*this, oldState, newState);
}

void TWSocket::ApplyOptions() {
  const platform::SocketHandle handle = handle_.load();
  // Keep-alive is on unless the session is that of an internet user; with no session it is on.
  const bool keepAlive = !(session_ != nullptr && session_->InternetUser);
  struct Step {
    platform::SocketOption option;
    int value;
    const char* failure;
    const char* debug;
  };
  const Step steps[] = {
      {platform::SocketOption::Linger, -1, "setsockopt(SO_LINGER)",
       " Socket Connect - winsock2.setsockopt(linger=off)"},
      {platform::SocketOption::ReceiveTimeout, 0, "setsockopt(SO_RCVTIMEO)",
       " Socket Connect - winsock2.setsockopt(SO_RCVTIMEO)"},
      {platform::SocketOption::SendTimeout, 0, "setsockopt(SO_SNDTIMEO)",
       " Socket Connect - winsock2.setsockopt(SO_SNDTIMEO)"},
      {platform::SocketOption::KeepAlive, keepAlive ? 1 : 0, "setsockopt(SO_KEEPALIVE)",
       " Socket Connect - winsock2.setsockopt(keepalive=)"},
      {platform::SocketOption::ReuseAddress, 1, "setsockopt(SO_REUSEADDR)",
       " Socket Connect - winsock2.setsockopt(reuse address=true)"},
      {platform::SocketOption::NoDelay, 1, "setsockopt(TCP_NODELAY)",
       " Socket Connect - winsock2.setsockopt(tcp_nodelay)"},
      {platform::SocketOption::SendBufferSize, kSocketBufferBytes, "setsockopt(SO_SNDBUF)", nullptr},
      {platform::SocketOption::ReceiveBufferSize, kSocketBufferBytes, "setsockopt(SO_RCVBUF)",
       nullptr},
  };
  // A refused option is logged and the rest are still tried, so no single option stops the
  // connection. A null debug text means that the step has no debug line.
  for (const Step& step : steps) {
    if (step.debug != nullptr) DebugLine(step.debug);
    if (!platform::SetSocketOption(handle, step.option, step.value)) SocketError(step.failure);
  }
}

void TWSocket::Connect() {
  // InvalidState is refused here too, so after such a failure Close has to run before another
  // attempt.
  if (State() != TSocketState::Closed) {
    MessageEntry("TWSocket.Connect", "Exception: Connect: Socket already in use");
    return;
  }
  if (!portAssigned_) {
    MessageEntry("TWSocket.Connect", "Exception: Connect: No Port Specified");
    return;
  }
  if (!addressAssigned_) {
    MessageEntry("TWSocket.Connect", "Exception: Connect: No IP Address Specified");
    return;
  }
  if (!protocolAssigned_) {
    MessageEntry("TWSocket.Connect", "Exception: Connect: No Protocol Specified");
    return;
  }
  // The thread and descriptor of an earlier connection are finished first.
  JoinEventThread();
  // Released only after the join, because the old thread may still be waiting on this descriptor.
  ReleaseHandle();

  DebugLine(" Socket Connect - winsock2.socket");
  const platform::SocketHandle handle = platform::OpenStreamSocket(family_, protocol_);
  if (handle == kNoSocket) {
    SocketError("Connect (socket)");
  } else {
    handle_ = handle;
    ChangeState(TSocketState::Opened);
  }
  ApplyOptions();
  DebugLine(" Socket Connect - winsock2.WSACreateEvent");
  DebugLine(" Socket Connect - WSAEventSelect for FD_READ, FD_CONNECT, FD_CLOSE");
  if (handle == kNoSocket || wake_.handle() < 0) {
    MessageEntry("TWSocket.Create", "Error registering events");
    return;
  }
  DebugLine(" Socket Connect - create socket event thread");
  // JoinEventThread leaves terminate_ set and the wake raised. Unless both are cleared before the
  // new thread starts, its loop would end at the first test or wake for nothing.
  terminate_ = false;
  done_ = false;
  closedOnEventThread_ = false;
  wake_.Clear();

  DebugLine(" Socket Connect - winsock2.connect");
  const int result = platform::ConnectIPv4(handle, remoteAddress_, remotePort_);
  // Saved at once, since the sleep and the tracing below may change the last error; it is put back
  // before SocketError reads it.
  const int error = result == 0 ? 0 : platform::LastSocketError();
  platform::GetClock().SleepFor(kConnectPause, nullptr);
  DebugLine(" Socket Connect - winsock2.connect status " + std::to_string(result) +
            " Socket Error: " + WinsockErrorDesc(error));
  // Would-block means that the connect is still under way. Even an immediate success goes through
  // the event thread, which announces Connected in HandleConnect. Connecting is set before the
  // thread starts, so the two states cannot come in the wrong order.
  if (result == 0 || error == platform::kWsaWouldBlock) {
    ChangeState(TSocketState::Connecting);
    eventThread_ = std::thread([this] { RunEventThread(); });
    return;
  }
  if (DebugOn(kDebugDebugging)) {
    TraceLine("Socket Connect - invalid socket status " + std::to_string(result) +
              " Socket Error: " + WinsockErrorDesc(error));
  }
  platform::SetLastSocketError(error);
  SocketError("Connect");
  ChangeState(TSocketState::InvalidState);
}

// Returns -1 when not connected, 0 when there is nothing to send or the socket fails, and
// otherwise the number of bytes handed over. A count below the one asked for means that the socket
// has been closed.
int TWSocket::Send(const void* buffer, int count) {
  bool failed = false;
  int sent = 0;
  {
    // Held across all partial sends of one buffer, so the bytes of two senders cannot mix.
    std::lock_guard lock(sendLock_);
    DebugLine(" Socket Send - lock");
    if (State() != TSocketState::Connected) {
      DebugLine(" Socket Send - Socket not connected yet...");
      return -1;
    }
    if (count <= 0) return 0;
    const platform::SocketHandle handle = handle_.load();
    const auto* bytes = static_cast<const char*>(buffer);
    int retries = kSendRetries;
    // If the first call takes 600 of 1000 bytes, the next one starts at offset 600 and asks for
    // 400. Partial progress uses up no retry; a full send buffer does, and the retries are not
    // renewed when bytes go out again.
    while (sent < count && retries > 0) {
      const long result = platform::SendSome(handle, bytes + sent, static_cast<std::size_t>(count - sent));
      // Built only for the trace: this runs for every message sent.
      if (DebugOn(kDebugDebugging)) DebugLine(" Socket Send - winsock2.send. Count: " + std::to_string(result));
      if (result >= 0) {
        sent += static_cast<int>(result);
        continue;
      }
      const int code = platform::LastSocketError();
      const std::string text = "Socket Err (" + std::to_string(code) + ") : " + WinsockErrorDesc(code);
      MessageEntry("TWSocket.Send", text);
      DebugLine(" Socket Send - " + text);
      if (code != platform::kWsaWouldBlock) {
        failed = true;
        break;
      }
      platform::WaitForSocket(handle, {.read = false, .write = true}, -1, kSendRetryWait);
      --retries;
    }
    DebugLine(" Socket Send - unlock");
  }
  // The close joins the event thread, whose handlers send: never under the send lock.
  if (failed) {
    Close();
    return 0;
  }
  // Part of the message is already in the stream, and the peer would read whatever followed as its
  // remainder, so the connection is closed instead of reused.
  if (sent < count) {
    MessageEntry("TWSocket.Send", "Send incomplete: " + std::to_string(sent) + " of " +
                                      std::to_string(count) + " bytes");
    Close();
  }
  return sent;
}

int TWSocket::Receive(void* buffer, int size) {
  const platform::SocketHandle handle = handle_.load();
  long result = -1;
  if (handle != kNoSocket && size > 0) {
    result = platform::ReceiveSome(handle, buffer, static_cast<std::size_t>(size));
  } else {
    // Set by hand because no socket call was made, so that lastError_ below gets a value that
    // belongs to this failure.
    platform::SetLastSocketError(10038);
  }
  if (result >= 0) {
    // The event loop and DrainReadable compare this total before and after a handler to see
    // whether it took anything. A handler that reads the socket without this method would look as
    // if it had read nothing. A result of 0 leaves the total unchanged.
    bytesReceived_ += result;
  } else {
    lastError_ = platform::LastSocketError();
  }
  if (result < 1 && DebugOn(kDebugDebugging)) {
    TraceLine("TWSocket.Receive - socket result: " + std::to_string(result) +
              "Error: " + WinsockErrorDesc(lastError_.load()));
  }
  return static_cast<int>(result);
}

void TWSocket::Close() {
  if (State() == TSocketState::Closed) return;
  const bool onEventThread = OnEventThread();
  // From another thread the join comes first, so that no handler is running when the descriptor
  // goes. The thread may have closed the connection by itself in the meantime, hence the second
  // look at the state.
  if (!onEventThread) JoinEventThread();
  if (State() == TSocketState::Closed) return;  // the event thread handled a close meanwhile
  const platform::SocketHandle handle = handle_.load();
  if (handle == kNoSocket) {
    ChangeState(TSocketState::Closed);
    ResetSocketData();
    return;
  }
  // The owner is told only of the end of an established connection, and not while the session
  // itself is ending. The call comes while the state is still Connected, before the shutdown.
  if (State() == TSocketState::Connected && session_ != nullptr && !SessionEnding(session_) &&
      OnSessionClosed) {
    OnSessionClosed(*this, 0);
  }
  DebugLine(" Close - winsock2.shutdown");
  const bool shut = platform::ShutdownSend(handle);
  DebugLine(" waiting for thread: shutdown result = " + std::string(shut ? "0" : "-1"));
  if (onEventThread) {
    // The event thread ends after the running handler; the descriptor is closed once joined.
    closedOnEventThread_ = true;
    terminate_ = true;
  } else {
    ReleaseHandle();
  }
  ChangeState(TSocketState::Closed);
  // Runs after ChangeState, so the callback still finds the old address, and clears it for the
  // next connection.
  ResetSocketData();
}

// Unlike terminate_, done_ makes the thread ask the session to close its connections as it ends.
// This call does not wait for the thread.
void TWSocket::StopEventThread() {
  done_ = true;
  wake_.Raise();
}

void TWSocket::JoinEventThread() {
  // On the event thread itself this does nothing, since a thread that joins itself would never
  // finish.
  if (!eventThread_.joinable() || OnEventThread()) return;
  terminate_ = true;
  // Without the wake the thread would notice the flag only when its current wait ran out.
  wake_.Raise();
  eventThread_.join();
  // The system may give the ID of a joined thread to a new one, which OnEventThread would then
  // take for this one.
  eventThreadId_ = std::thread::id();
}

void TWSocket::ReleaseHandle() {
  // The exchange hands the descriptor to one caller alone, so two callers cannot close it twice.
  const platform::SocketHandle handle = handle_.exchange(kNoSocket);
  if (handle != kNoSocket) platform::CloseSocket(handle);
}

// Shuts both directions but keeps the descriptor open. Its number could otherwise be given to a
// new socket while another thread still uses it; ReleaseHandle closes it after the join.
void TWSocket::AbandonHandle() {
  const platform::SocketHandle handle = handle_.load();
  if (handle != kNoSocket) platform::ShutdownBoth(handle);
}

void TWSocket::RunEventThread() {
  eventThreadId_ = std::this_thread::get_id();
  try {
    TraceRoutine(RingLevel::Start, "*TWSocketEventThread.Execute", "Started on " + GetAddr());
    DebugLine(" Socket thread started");
    // While the connect is pending the loop waits for writability, which is how its outcome shows;
    // afterwards it waits for reads.
    bool connectPending = true;
    bool readWanted = true;
    while (!terminate_ && !done_ && !SessionEnding(session_)) {
      DebugLine(" Waiting for events");
      const platform::SocketHandle handle = handle_.load();
      const platform::SocketWaitResult seen = platform::WaitForSocket(
          handle, {.read = !connectPending && readWanted, .write = connectPending}, wake_.handle(),
          kEventWait);
      if (seen.failed) {
        MessageEntry("*TSocketEventThread.Execute", WinsockErrorDesc(platform::LastSocketError()));
        AbandonHandle();
        if (Attached()) ChangeState(TSocketState::InvalidState);
        break;
      }
      // Tested again after the wait, so that no handler starts once a stop has been asked for.
      if (terminate_ || done_) break;
      if (seen.woken) wake_.Clear();
      if (seen.timedOut || seen.woken) {
        readWanted = true;  // a handler that left bytes unread is offered them again
        continue;
      }
      if (connectPending) {
        // A hangup counts as an outcome as well; HandleConnect then finds the error.
        if (!seen.writable && !seen.hangup) continue;
        connectPending = false;
        if (HandleConnect() == PassOutcome::EndLoop) break;
        continue;
      }
      if (!seen.readable && !seen.hangup) continue;
      // At most one kind of event per pass: read before close, so the close of a peer that
      // sent its last bytes with it comes on a later pass, once they are read.
      const long readable = platform::BytesReadable(handle);
      if (readable > 0 && readWanted) {
        const long long before = bytesReceived_.load();
        if (HandleRead() == PassOutcome::EndLoop) break;
        // The handler called Close, so the loop must not go on with a connection that has been
        // reset.
        if (closedOnEventThread_) break;
        // Bytes the handler did not take are not offered again until the next idle pass.
        readWanted = bytesReceived_.load() != before;
        continue;
      }
      int closeError = platform::PendingSocketError(handle);
      const bool peerGone = seen.hangup || platform::PeerClosedAndDrained(handle);
      // A wake-up with no bytes and a peer still there is no close, so the loop just waits again.
      if (!peerGone) continue;
      // A hangup need not leave a pending error on the socket; the last error is used in its
      // place.
      if (closeError == 0 && seen.hangup) closeError = platform::LastSocketError();
      HandleClose(closeError);
      break;
    }
    DebugLine(" Socket thread finished");
    // Set by StopEventThread alone, so a normal close or join does not make the session close its
    // other connections.
    if (done_) {
      if (session_ != nullptr) session_->RequestCloseConnections();
    }
  } catch (const std::exception& error) {
    // An exception that left the thread function would end the whole process.
    LogThreadException("TWSocketEventThread", &error);
  } catch (...) {
    LogThreadException("TWSocketEventThread", "Unknown exception");
  }
}

// Runs the owner's handler, which is expected to take the bytes through Receive. If it throws, the
// link is given up and the loop ends.
TWSocket::PassOutcome TWSocket::HandleRead() {
  TraceRoutine(RingLevel::Start, "*TWSocketEventThread.Execute", "FD_READ on " + GetAddr());
  DebugLine(" FD_READ event");
  try {
    if (OnDataAvailable) {
      DebugLine(" FD_READ - executing OnDataAvailable");
      OnDataAvailable(*this, 0);
    }
  } catch (...) {
    MessageEntry("*TWSocketEventThread.Execute", "Error executing OnDataAvailable procedure");
    AbandonHandle();
    // The owner must learn that the link is gone, or it would wait on a dead socket.
    if (Attached()) ChangeState(TSocketState::InvalidState);
    return PassOutcome::EndLoop;
  }
  return PassOutcome::Continue;
}

TWSocket::PassOutcome TWSocket::HandleConnect() {
  TraceRoutine(RingLevel::Start, "*TWSocketEventThread.Execute", "FD_CONNECT on " + GetAddr());
  DebugLine(" FD_CONNECT event ");
  // Writability tells that the connect has finished, not that it succeeded; the pending error
  // decides.
  const int error = platform::PendingSocketError(handle_.load());
  if (error != 0) {
    MessageEntry("*TWSocketEventThread.Execute", WinsockErrorDesc(error));
    DebugLine(" FD_CONNECT error " + WinsockErrorDesc(error) +
              " - now executing winsock2.closesocket");
    AbandonHandle();
    if (Attached()) ChangeState(TSocketState::Closed);
    return PassOutcome::EndLoop;
  }
  DebugLine(" FD_CONNECT (OK) - WSAEventSelect for FD_READ & FD_CLOSE only");
  // Comes before OnSessionConnected because Send refuses in any other state, and that handler may
  // want to send at once.
  if (Attached()) ChangeState(TSocketState::Connected);
  try {
    if (OnSessionConnected) {
      DebugLine(" FD_CONNECT - executing OnSessionConnected");
      OnSessionConnected(*this, 0);
    }
  } catch (...) {
    MessageEntry("*TWSocketEventThread.Execute", " Error executing OnSessionConnected procedure");
    DebugLine(" FD_CONNECT error - now executing winsock2.closesocket");
    AbandonHandle();
    if (Attached()) ChangeState(TSocketState::InvalidState);
    return PassOutcome::EndLoop;
  }
  // The handler may have closed the socket again, in which case there is nothing left to wait for.
  return closedOnEventThread_ ? PassOutcome::EndLoop : PassOutcome::Continue;
}

// Offers the handler the bytes that arrived before the close, for as long as it takes some on each
// call. An exception from it ends the drain but not the close, which the caller still reports.
void TWSocket::DrainReadable() {
  const platform::SocketHandle handle = handle_.load();
  while (platform::BytesReadable(handle) > 0 && OnDataAvailable) {
    const long long before = bytesReceived_.load();
    try {
      OnDataAvailable(*this, 0);
    } catch (...) {
      return;
    }
    if (bytesReceived_.load() == before) return;  // the handler takes nothing more
  }
}

TWSocket::PassOutcome TWSocket::HandleClose(int closeError) {
  // Read first, before the calls below can change it. It serves the trace alone; closeError
  // chooses the path.
  const int threadError = platform::LastSocketError();
  if (threadError != 0) {
    TraceLine("FD_CLOSE Socket error: " + std::to_string(threadError) + " description " +
              WinsockErrorDesc(threadError));
  }
  TraceRoutine(RingLevel::Start, "*TWSocketEventThread.Execute", "FD_CLOSE on " + GetAddr());
  DebugLine(" FD_CLOSE event");
  try {
    if (closeError != 0) {
      MessageEntry("*TWSocketEventThread.Execute", WinsockErrorDesc(closeError));
      DebugLine(" FD_CLOSE error " + WinsockErrorDesc(closeError));
      // The remaining bytes are delivered before the shutdown and before the owner hears of the
      // close.
      DrainReadable();
      AbandonHandle();
      if (Attached()) ChangeState(TSocketState::Closed);
      if (OnSessionClosed) OnSessionClosed(*this, 0);
      return PassOutcome::EndLoop;
    }
    if (threadError != 0) {
      TraceLine("Socket error: " + std::to_string(threadError) + " description " +
                WinsockErrorDesc(threadError));
    }
    DebugLine(" FD_CLOSE (OK) - try IOCTLSOCKET to read final data");
    DrainReadable();
    // The handler may have called Close during the drain; the state is then Closed already and is
    // not announced again.
    if (State() != TSocketState::Closed) {
      DebugLine(" FD_CLOSE - Winsock2.closesocket");
      AbandonHandle();
      if (Attached()) ChangeState(TSocketState::Closed);
    }
    if (OnSessionClosed) OnSessionClosed(*this, 0);
  } catch (...) {
    MessageEntry("*TWSocketEventThread.Execute", "OnSessionClosed procedure not defined");
  }
  return PassOutcome::EndLoop;
}

}  // namespace razadur
