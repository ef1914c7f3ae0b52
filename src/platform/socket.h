// Non-blocking IPv4 TCP client sockets over POSIX, speaking WinSock error codes so that the
// link layer's error texts apply. Every call records its failure in the calling thread's last
// socket error (LastSocketError), as WSAGetLastError would.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace razadur::platform {

using SocketHandle = int;
constexpr SocketHandle kNoSocket = -1;

// WinSock codes the link layer tests for by value.
constexpr int kWsaWouldBlock = 10035;
constexpr int kWsaConnectionReset = 10054;
constexpr int kWsaHostNotFound = 11001;

// The WinSock code of the calling thread's last failed socket call (0 after none).
int LastSocketError();
void SetLastSocketError(int code);
// The WinSock code for an errno value; values without one come back unchanged.
int WinsockCodeOf(int errnoValue);
// The system's text of the last failed call's errno.
std::string LastSystemErrorText();

// Opens a non-blocking stream socket; kNoSocket on failure.
SocketHandle OpenStreamSocket(int family, int protocol);
// Closes the descriptor; a failure is recorded and reported false.
bool CloseSocket(SocketHandle handle);
bool ShutdownSend(SocketHandle handle);
// Ends both directions, so that the peer and any waiter see the close; the descriptor stays.
bool ShutdownBoth(SocketHandle handle);

enum class SocketOption : std::uint8_t {
  Linger,          // value: seconds, or < 0 for off
  ReceiveTimeout,  // value: milliseconds
  SendTimeout,
  KeepAlive,  // value: 0 off, 1 on
  ReuseAddress,
  NoDelay,
  SendBufferSize,  // value: bytes
  ReceiveBufferSize,
};
bool SetSocketOption(SocketHandle handle, SocketOption option, int value);

// Starts a connect to an IPv4 address and port (both in network byte order). 0 when connected
// at once; otherwise -1 with LastSocketError, which is kWsaWouldBlock while it is under way.
int ConnectIPv4(SocketHandle handle, std::uint32_t address, std::uint16_t port);
// The outcome of a finished connect or the pending error of the socket: a WinSock code or 0.
int PendingSocketError(SocketHandle handle);

// One send and one receive; -1 with LastSocketError on failure. Sends never raise SIGPIPE.
long SendSome(SocketHandle handle, const void* data, std::size_t count);
long ReceiveSome(SocketHandle handle, void* data, std::size_t size);
// Bytes that a receive would return now (FIONREAD); -1 on failure.
long BytesReadable(SocketHandle handle);
// True when the peer has closed its side and no byte is left to read.
bool PeerClosedAndDrained(SocketHandle handle);

// What a wait on one socket saw.
struct SocketWaitResult {
  bool timedOut = false;
  bool woken = false;     // the wake signal was raised
  bool readable = false;  // data, or the peer's close
  bool writable = false;  // a connect finished (well or not), or room to send
  bool hangup = false;    // the connection is gone (reset or both sides closed)
  bool failed = false;    // the wait itself failed
};
struct SocketWaitRequest {
  bool read = true;
  bool write = false;
};
// Waits for the socket's events or for the wake signal (-1 for none).
SocketWaitResult WaitForSocket(SocketHandle handle, SocketWaitRequest request, int wakeHandle,
                               std::chrono::milliseconds timeout);

// A wake signal for a waiting thread (an eventfd): raised by Raise, cleared by Clear.
class WakeSignal {
 public:
  WakeSignal();
  ~WakeSignal();
  WakeSignal(const WakeSignal&) = delete;
  WakeSignal& operator=(const WakeSignal&) = delete;
  void Raise();
  void Clear();
  int handle() const { return handle_; }

 private:
  int handle_;
};

// Address and service look-ups. Addresses and ports are in network byte order.
std::optional<std::uint32_t> ParseDottedIPv4(const std::string& text);
std::optional<std::uint32_t> LookupHostIPv4(const std::string& name);
std::optional<std::uint16_t> LookupServicePort(const std::string& name, const std::string& protocol);
std::optional<int> LookupProtocolNumber(const std::string& name);
std::optional<std::string> LookupProtocolName(int number);
std::string DottedIPv4(std::uint32_t address);
std::optional<std::string> LocalAddressText(SocketHandle handle);
std::uint16_t HostToNetwork16(std::uint16_t value);
std::uint16_t NetworkToHost16(std::uint16_t value);

constexpr int kFamilyIPv4 = 2;
constexpr int kProtocolTcp = 6;

}  // namespace razadur::platform
