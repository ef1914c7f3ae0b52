// One TCP client socket with its own event thread, which reports the connect, the data and
// the close through the handlers, in that order for one connection.
//
// Ownership of the descriptor: the socket alone closes it, exactly once, and only after its
// event thread has been joined (Close, Connect and the destructor do this; a Close made on the
// event thread itself leaves the descriptor to the next of those). No lock is held while the
// event thread is joined, so its handlers may send.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "link/link_socket.h"
#include "platform/event.h"
#include "platform/socket.h"

namespace razadur {

class TLinkSession;

class TWSocket : public TLinkSocket {
 public:
  // Sockets always pass error 0; the parameter keeps the handlers' shape.
  using EventHandler = std::function<void(TWSocket& sender, std::uint16_t error)>;
  using ChangeStateHandler =
      std::function<void(TWSocket& sender, TSocketState oldState, TSocketState newState)>;

  static constexpr int kBufferSize = 8192;
  static constexpr int kSendRetries = 500;
  static constexpr auto kSendRetryWait = std::chrono::milliseconds(10);
  static constexpr auto kEventWait = std::chrono::milliseconds(1000);
  static constexpr auto kOrderingWait = std::chrono::milliseconds(10000);

  // A socket of `session`'s connection (nullptr: none), which outlives it.
  explicit TWSocket(TLinkSession* session);
  ~TWSocket() override;
  TWSocket(const TWSocket&) = delete;
  TWSocket& operator=(const TWSocket&) = delete;

  // Handlers: attach before Connect; they run on the event thread (and on the thread that
  // calls Close, for OnSessionClosed and OnChangeState).
  EventHandler OnSessionClosed;
  EventHandler OnSessionConnected;
  EventHandler OnDataAvailable;
  ChangeStateHandler OnChangeState;

  void SetAddr(const std::string& text);
  std::string GetAddr() const;
  void SetPort(const std::string& text);
  void SetProto(const std::string& text);
  std::string GetProto() const;

  // Opens the socket and starts connecting; the outcome arrives through the handlers.
  void Connect();
  // Bytes sent; -1 when not connected; 0 after a failure. A send cut short (the peer stopped
  // reading through all the retries) closes the socket, as the peer is then misframed.
  int Send(const void* buffer, int count) override;
  // One receive into the buffer: the byte count, 0 at the peer's close, -1 on failure.
  int Receive(void* buffer, int size);
  void Close();
  // Ends the event thread, which then asks the session to close both connections.
  void StopEventThread();
  // Tells the event thread to end and joins it (not from the event thread itself).
  void JoinEventThread();

  // The state handler of the owner signals these once it has seen Opened and Connecting, so
  // that Connecting and Connected are never announced before it.
  void SetOpenedEvent() { openedEvent_.Set(); }
  void SetConnectingEvent() { connectingEvent_.Set(); }

  TSocketState State() const override { return state_.load(); }
  const std::string& Name() const { return name_; }
  int LastError() const { return lastError_.load(); }
  long long BytesReceived() const { return bytesReceived_.load(); }
  bool PortAssigned() const { return portAssigned_; }
  bool AddressAssigned() const { return addressAssigned_; }
  // True on the socket's own event thread.
  bool OnEventThread() const;

 private:
  TLinkSession* const session_;
  enum class PassOutcome : std::uint8_t { Continue,
                                          EndLoop };

  void ResetSocketData();
  void ChangeState(TSocketState newState);
  void ApplyOptions();
  void SocketError(const std::string& text);
  void RunEventThread();
  PassOutcome HandleRead();
  PassOutcome HandleConnect();
  PassOutcome HandleClose(int closeError);
  // Offers every byte still readable to OnDataAvailable (at a peer's close).
  void DrainReadable();
  // Closes the descriptor; only once the event thread is not running.
  void ReleaseHandle();
  // Shuts the descriptor down for the event thread's handlers (the close itself waits).
  void AbandonHandle();
  bool Attached() const { return static_cast<bool>(OnChangeState); }
  // A trace line prefixed with the socket's name, with the socket debugging switch on.
  void DebugLine(std::string_view text) const;

  std::uint32_t remoteAddress_ = 0;
  std::uint16_t remotePort_ = 0;
  bool portAssigned_ = false;
  bool addressAssigned_ = false;
  std::string name_;
  bool protocolAssigned_ = true;
  int protocol_ = platform::kProtocolTcp;
  int family_ = platform::kFamilyIPv4;
  std::atomic<platform::SocketHandle> handle_{platform::kNoSocket};
  std::atomic<TSocketState> state_{TSocketState::Closed};
  std::atomic<int> lastError_{0};
  std::atomic<long long> bytesReceived_{0};

  std::mutex sendLock_;
  std::thread eventThread_;
  std::atomic<std::thread::id> eventThreadId_{};
  std::atomic<bool> terminate_{false};
  std::atomic<bool> done_{false};
  // Set when a handler's Close ran on the event thread: the loop ends after the handler.
  std::atomic<bool> closedOnEventThread_{false};
  platform::WakeSignal wake_;
  platform::Event openedEvent_{true, false};
  platform::Event connectingEvent_{true, false};
};

}  // namespace razadur
