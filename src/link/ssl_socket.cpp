/*
 * Runs one TLS client session at a time through the SSL library's entry points. Connect needs host
 * and port set first; it takes a handle, does the handshake and starts a read thread, which hands
 * received bytes to OnDataAvailable until the peer closes, a read fails or a stop flag is set. A
 * nonzero sslHandle_ marks a session in use, and whoever exchanges it for 0 does the closing. The
 * stop flags live in a control block shared with the read thread, so they outlast the socket
 * itself.
 */
#include "link/ssl_socket.h"

#include <cctype>
#include <exception>

#include "base/debug_switches.h"
#include "base/trace.h"
#include "platform/clock.h"
#include "platform/corvalinx_library.h"
#include "platform/socket.h"

namespace razadur {
namespace {

// A read that fails with this code just sends the read thread round its loop again, which is how
// an idle session gets to look at its stop flags.
constexpr int kReadTimeoutCode = 10060;
// Set by Receive when there is no handle; a timeout code left from an earlier read would otherwise
// keep the read thread looping on a closed session.
constexpr int kNotConnectedCode = 10057;

void MessageEntry(std::string_view routine, std::string_view text) {
  TraceRoutine(RingLevel::Step, routine, text);
}

void DebugLine(const std::string& text) {
  if (DebugOn(kDebugDebugging)) TraceLine(text);
}

// The port of a text of decimal digits (blanks around it allowed), or 0.
int PortOf(const std::string& text) {
  std::size_t at = text.find_first_not_of(' ');
  const std::size_t end = text.find_last_not_of(' ');
  // Empty or all-blank text ends here. A blank between digits, as in "4 3", fails the digit test
  // below instead.
  if (at == std::string::npos) return 0;
  long value = 0;
  for (; at <= end; ++at) {
    if (std::isdigit(static_cast<unsigned char>(text[at])) == 0) return 0;
    value = value * 10 + (text[at] - '0');
    // Tested after each digit, so value never passes 655359 and a digit string of any length
    // cannot overflow it. "65535" is accepted, "65536" gives 0.
    if (value > 65535) return 0;
  }
  return static_cast<int>(value);
}

// Failures that a later attempt on the same server may well mend; the others are counted.
bool Transient(const std::string& text) {
  return text.empty() || text == "Socket Error: Server has disconnected" ||
         text.find("Host Unreachable") != std::string::npos;
}

}  // namespace

TSSLSocket::TSSLSocket(std::shared_ptr<platform::CorvalinxLibrary> library, platform::Event* wake)
    : library_(std::move(library)),
      entry_(library_ != nullptr ? library_->Handle() : nullptr),
      wake_(wake) {
  if (library_ == nullptr || !library_->IsLoaded()) throw ESSLLibraryError("SSL Library not found");
  if (!entry_.Complete()) throw ESSLLibraryError("Invalid SSL Library");
}

TSSLSocket::~TSSLSocket() {
  // Disconnect calls the owner's handlers, which may throw; an exception leaving a destructor
  // would end the program.
  try {
    Shutdown();
  } catch (...) {
  }
}

void TSSLSocket::SetRemoteHost(const std::string& text) {
  DebugLine("Socket SetRemoteHost " + text);
  remoteHost_ = text;
}

bool TSSLSocket::SetRemotePort(const std::string& text) {
  DebugLine("Socket SetRemotePort " + text);
  // A bad text also replaces an earlier good port, so Connect then refuses instead of using the
  // old one.
  remotePort_ = PortOf(text);
  return remotePort_ != 0;
}

void TSSLSocket::ChangeState(TSocketState newState) {
  // The new state is already visible to other threads when the handler runs, on the thread that
  // made the change.
  const TSocketState oldState = state_.exchange(newState);
  if (OnChangeState) OnChangeState(*this, oldState, newState);
}

TSSLConnectResult TSSLSocket::Connect(const std::string& certificateName,
                                      const std::string& clientAuthName) {
  constexpr std::string_view kRoutine = "TSSLSocket.Connect";
  // A refusal changes no state: the owner arms its cycle again.
  if (sslHandle_.load() != 0) {
    MessageEntry(kRoutine, "Exception: Connect: Socket already in use");
    return TSSLConnectResult::Refused;
  }
  if (remotePort_ == 0) {
    MessageEntry(kRoutine, "Exception: Connect: No Port Specified");
    return TSSLConnectResult::Refused;
  }
  if (remoteHost_.empty()) {
    MessageEntry("TWSocket.Connect", "Exception: Connect: No IP Address Specified");
    return TSSLConnectResult::Refused;
  }
  DebugLine(remoteHost_ + " Socket Connect - SSL.socket");
  try {
    ChangeState(TSocketState::Connecting);
    const int handle = entry_.GetHandle();
    // Published before the handshake, so that GetLastSocketError can ask for the failure text and
    // a Disconnect on another thread can close the attempt.
    sslHandle_ = handle;
    if (!clientAuthName.empty()) entry_.SetClientCertName(handle, clientAuthName);
    entry_.SetKeepAlive(handle, true);
    if (entry_.Connect(handle, remoteHost_, remotePort_, kConnectSeconds, certificateName)) {
      // The order matters: with the state at Connected, OnSessionConnected may already send, and
      // as the read thread starts last, no data reaches the handler before OnSessionConnected has
      // returned.
      ChangeState(TSocketState::Connected);
      if (OnSessionConnected) OnSessionConnected(*this, 0);
      StartReadThread();
      return TSSLConnectResult::Connected;
    }
    // Has to come before the handle is given up: without a handle the text is empty, and Transient
    // would then take a refused certificate for an unreachable server.
    const std::string text = GetLastSocketError(true);
    AppendErrorLog("Unable to log into SSL socket. Error message is " + text);
    TraceLine("TSSLSocket.Connect - " + remoteHost_ + ":" + std::to_string(remotePort_) + " refused: " + text);
    // The failed session is closed here, so the next attempt starts with a fresh handle.
    if (const int failed = sslHandle_.exchange(0); failed != 0) entry_.Close(failed);
    ChangeState(TSocketState::Closed);
    platform::GetClock().SleepFor(kFailurePause, wake_);
    return Transient(text) ? TSSLConnectResult::Unreachable : TSSLConnectResult::Failed;
  } catch (const std::exception& error) {
    LogThreadException("TSSLSocket", &error);
  } catch (...) {
    LogThreadException("TSSLSocket", "Unknown exception");
  }
  // Exceptions from the library, a handler or the thread start arrive here. Disconnect closes a
  // handle already published and calls OnSessionClosed, which the refused handshake above does
  // not.
  MessageEntry(kRoutine, "Unexpected Error - call aborted");
  Disconnect();
  return TSSLConnectResult::Unreachable;
}

int TSSLSocket::SendBytes(const void* buffer, int count) {
  std::lock_guard lock(sendLock_);
  const int handle = sslHandle_.load();
  // The handle alone is not enough, as it is nonzero during the handshake too.
  if (handle == 0 || State() != TSocketState::Connected) return 0;
  const int result = entry_.Write(handle, buffer, count);
  // Called for its log entry; the returned text is dropped.
  if (result < 1) GetLastSocketError(true);
  return result < 1 ? 0 : result;
}

// The buffer must hold kReadSize bytes. The read thread takes a positive result as a byte count, 0
// as the peer's close and a negative one as a failure to look up in the last socket error.
int TSSLSocket::Receive(void* buffer) {
  const int handle = sslHandle_.load();
  if (handle == 0) {
    platform::SetLastSocketError(kNotConnectedCode);
    return -1;
  }
  return entry_.Read(handle, buffer, kReadSize);
}

void TSSLSocket::Disconnect() {
  // Of several threads closing at once, one gets the nonzero handle and the rest return, so the
  // close and its events happen once per session.
  const int handle = sslHandle_.exchange(0);
  if (handle == 0) return;
  entry_.Close(handle);
  MessageEntry("TSSLSocket.Disconnect", "");
  ChangeState(TSocketState::Closed);
  if (OnSessionClosed) OnSessionClosed(*this, 0);
}

std::string TSSLSocket::GetLastSocketError(bool log) {
  const int handle = sslHandle_.load();
  const std::string text = handle != 0 ? entry_.LastError(handle) : std::string();
  if (log) MessageEntry("TSSLSocket.GetLastSocketError", text);
  return text;
}

void TSSLSocket::Shutdown() {
  // The join waits for the read under way to return, since the flags are looked at between reads.
  // On the read thread itself nothing is joined; that thread is detached.
  StopReadThread();
  if (sslHandle_.load() != 0) Disconnect();
}

void TSSLSocket::StopEventThread() {
  std::lock_guard lock(threadLock_);
  // Sets a flag and returns without waiting. The session stays open; closing it is left to whoever
  // handles OnStopped.
  if (readControl_ != nullptr) readControl_->done = true;
}

void TSSLSocket::StartReadThread() {
  // Assigning to a std::thread that is still joinable would end the program, so a thread left from
  // an earlier session is finished first.
  StopReadThread();
  auto control = std::make_shared<ReadControl>();
  std::lock_guard lock(threadLock_);
  readControl_ = control;
  readThread_ = std::thread([this, control] { RunReadThread(control); });
}

void TSSLSocket::StopReadThread() {
  std::thread thread;
  std::shared_ptr<ReadControl> control;
  {
    std::lock_guard lock(threadLock_);
    // Moved out under the lock but joined outside it: a handler still running on the read thread
    // may call StopEventThread, which needs the same lock. A second caller finds nothing joinable
    // and returns.
    thread = std::move(readThread_);
    control = readControl_;
  }
  if (!thread.joinable()) return;
  control->terminate = true;
  if (thread.get_id() == std::this_thread::get_id()) {
    // Freed by its own read thread: the thread returns without touching the socket again.
    control->orphaned = true;
    thread.detach();
    return;
  }
  thread.join();
}

void TSSLSocket::RunReadThread(std::shared_ptr<ReadControl> control) {
  std::uint8_t buffer[kReadSize];
  bool stopped = false;
  try {
    for (;;) {
      if (control->terminate || control->done) {
        stopped = true;
        break;
      }
      const int count = Receive(buffer);
      if (count > 0) {
        // The handler may let go of the last holder of the socket, so after it the orphaned flag
        // is read from the thread's own share of the control block before any member is used.
        if (OnDataAvailable) OnDataAvailable(*this, buffer, count);
        if (control->orphaned) return;
        continue;
      }
      if (count == 0) {
        Disconnect();
        return;
      }
      if (platform::LastSocketError() == kReadTimeoutCode) continue;
      // Looked at again because a stop may have come during the failing read; it then counts as a
      // stop, not as a lost session.
      if (control->terminate || control->done) {
        stopped = true;
        break;
      }
      // Closed meanwhile by another thread: that one has reported it.
      if (sslHandle_.load() == 0) return;
      GetLastSocketError(true);
      Disconnect();
      return;
    }
  } catch (const std::exception& error) {
    LogThreadException("TWSSLEventThread", &error);
    stopped = true;
  } catch (...) {
    LogThreadException("TWSSLEventThread", "Unknown exception");
    stopped = true;
  }
  if (control->orphaned) return;
  // A thread ended by terminate alone does not call OnStopped; done must be set as well.
  if (stopped && control->done && OnStopped) OnStopped();
  if (stopped) DebugLine("TWSSLEventThread Socket thread finished");
}

}  // namespace razadur
