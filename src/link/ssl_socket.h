// TSSLSocket: the client socket of a link that runs over TLS. Every socket operation goes
// through the SSL library's entry points; a read thread (its traces name it TWSSLEventThread)
// pulls the received bytes and hands them to OnDataAvailable.
//
// Threads: Connect runs on the session timer thread; the read thread runs the data handler and
// ends the session when the peer closes; senders write on any thread. The library serialises
// every use of one TLS session, so a read, writes and a close may overlap; SSLHandle is
// exchanged atomically, so exactly one Disconnect closes it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include "link/link_socket.h"
#include "platform/ssl_entry_points.h"

namespace razadur {

namespace platform {
class CorvalinxLibrary;
class Event;
}  // namespace platform

// The creation of an SSL socket failed: "SSL Library not found" or "Invalid SSL Library".
class ESSLLibraryError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What became of one connect attempt.
enum class TSSLConnectResult : std::uint8_t {
  Connected,
  // Not counted: the server could not be reached or closed during the handshake.
  Unreachable,
  // Counted: the library refused the session (certificate, protocol, files).
  Failed,
  // Nothing was attempted: no library, a socket still in use, no host or no valid port.
  Refused,
};

class TSSLSocket : public TLinkSocket {
 public:
  using EventHandler = std::function<void(TSSLSocket& sender, std::uint16_t error)>;
  using ChangeStateHandler =
      std::function<void(TSSLSocket& sender, TSocketState oldState, TSocketState newState)>;
  using DataHandler = std::function<void(TSSLSocket& sender, const std::uint8_t* data, int count)>;

  static constexpr int kReadSize = 1000;
  static constexpr int kConnectSeconds = 10;
  static constexpr auto kFailurePause = std::chrono::milliseconds(1000);

  // Throws ESSLLibraryError when the library is not loaded or lacks an entry point; the
  // library stays with its owner either way. `wake` (may be null) cuts the pause after a
  // failed connect short when the session ends.
  TSSLSocket(std::shared_ptr<platform::CorvalinxLibrary> library, platform::Event* wake);
  ~TSSLSocket() override;
  TSSLSocket(const TSSLSocket&) = delete;
  TSSLSocket& operator=(const TSSLSocket&) = delete;

  // Attach before Connect. The data handler and OnSessionClosed (after the peer's close) run on
  // the read thread; OnSessionConnected on the connecting thread.
  ChangeStateHandler OnChangeState;
  DataHandler OnDataAvailable;
  EventHandler OnSessionClosed;
  EventHandler OnSessionConnected;
  // The read thread was stopped by StopEventThread: the session closes both connections.
  std::function<void()> OnStopped;

  void SetRemoteHost(const std::string& text);
  // False, leaving the port 0, for a text that is not a port from 1 to 65535.
  bool SetRemotePort(const std::string& text);

  // One attempt: the handshake within 10 s under the certificate name (a CA file; empty for
  // the system's store), offering the client certificate that clientAuthName names.
  TSSLConnectResult Connect(const std::string& certificateName, const std::string& clientAuthName);
  // All or nothing: count, or below 1 on a failure (also when there is no session).
  int SendBytes(const void* buffer, int count);
  int Send(const void* buffer, int count) override { return SendBytes(buffer, count); }
  int Receive(void* buffer);
  // Closes the session once: state Closed and OnSessionClosed. Safe on any thread.
  void Disconnect();
  std::string GetLastSocketError(bool log);
  // Joins the read thread, then disconnects: afterwards no handler runs again, so the owner
  // may go while a sender still holds the socket.
  void Shutdown();
  // Ends the read thread at its next read, which then calls OnStopped.
  void StopEventThread();

  TSocketState State() const override { return state_.load(); }
  int Handle() const { return sslHandle_.load(); }

 private:
  // Shared with the read thread, so that a socket freed by its own read thread (the last
  // holder letting go there) leaves the thread nothing of it to touch.
  struct ReadControl {
    std::atomic<bool> terminate{false};
    std::atomic<bool> done{false};
    std::atomic<bool> orphaned{false};
  };

  void ChangeState(TSocketState newState);
  void StartReadThread();
  void StopReadThread();
  void RunReadThread(std::shared_ptr<ReadControl> control);

  std::shared_ptr<platform::CorvalinxLibrary> library_;
  platform::SSLEntryPoints entry_;
  platform::Event* wake_;
  std::atomic<TSocketState> state_{TSocketState::Closed};
  std::atomic<int> sslHandle_{0};
  std::string remoteHost_;
  int remotePort_ = 0;
  // One writer at a time, as the handlers expect whole frames in order.
  std::mutex sendLock_;
  // Guards the thread object: started by Connect, joined by the timer thread or the caller.
  std::mutex threadLock_;
  std::thread readThread_;
  std::shared_ptr<ReadControl> readControl_;
};

}  // namespace razadur
