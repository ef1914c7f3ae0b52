/*
 * Gives non-blocking Linux stream sockets a WinSock-like face: a failed socket call stores its
 * errno and the matching WinSock code for the calling thread to read. A handle goes from
 * OpenStreamSocket through its options to ConnectIPv4; WaitForSocket then tells when it is ready,
 * and PendingSocketError gives the outcome of the connect. Addresses and ports from the look-ups
 * are in network byte order, as the connect takes them. The wait can also watch a second
 * descriptor, by which another thread ends it early.
 */
#include "platform/socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace razadur::platform {
namespace {

// A success does not clear these, so they describe a failure only right after a call has reported
// one, and only on the same thread.
thread_local int lastSocketError = 0;
thread_local int lastErrno = 0;

// Records the errno of a failed call and returns `result`.
template <typename T>
T Failed(T result) {
  // errno is left unchanged here, so ConnectIPv4 can still test it afterwards.
  lastErrno = errno;
  lastSocketError = WinsockCodeOf(errno);
  return result;
}

}  // namespace

int LastSocketError() { return lastSocketError; }
void SetLastSocketError(int code) { lastSocketError = code; }

std::string LastSystemErrorText() {
  char buffer[256];
  // The GNU strerror_r may return a fixed text and leave the buffer unused, so its result is taken
  // and not the buffer.
  return ::strerror_r(lastErrno, buffer, sizeof buffer);
}

// The numbers differ from Linux's own: ECONNREFUSED is 111 on x86 Linux and 10061 here. An errno
// outside the list is returned as it is.
int WinsockCodeOf(int value) {
  switch (value) {
    case 0: return 0;
    case EINTR: return 10004;
    case EBADF: return 10009;
    case EACCES: return 10013;
    case EFAULT: return 10014;
    case EINVAL: return 10022;
    case EMFILE: return 10024;
    // EAGAIN has the same value on Linux, so this case covers both.
    case EWOULDBLOCK: return kWsaWouldBlock;
    case EINPROGRESS: return 10036;
    case EALREADY: return 10037;
    case ENOTSOCK: return 10038;
    case EDESTADDRREQ: return 10039;
    case EMSGSIZE: return 10040;
    case EPROTOTYPE: return 10041;
    case ENOPROTOOPT: return 10042;
    case EPROTONOSUPPORT: return 10043;
    case ESOCKTNOSUPPORT: return 10044;
    case EOPNOTSUPP: return 10045;
    case EPFNOSUPPORT: return 10046;
    case EAFNOSUPPORT: return 10047;
    case EADDRINUSE: return 10048;
    case EADDRNOTAVAIL: return 10049;
    case ENETDOWN: return 10050;
    case ENETUNREACH: return 10051;
    case ENETRESET: return 10052;
    case ECONNABORTED: return 10053;
    case ECONNRESET: return kWsaConnectionReset;
    case ENOBUFS: return 10055;
    case EISCONN: return 10056;
    case ENOTCONN: return 10057;
    case ESHUTDOWN:
    case EPIPE: return 10058;
    case ETOOMANYREFS: return 10059;
    case ETIMEDOUT: return 10060;
    case ECONNREFUSED: return 10061;
    case ELOOP: return 10062;
    case ENAMETOOLONG: return 10063;
    case EHOSTDOWN: return 10064;
    case EHOSTUNREACH: return 10065;
    case ENOTEMPTY: return 10066;
    case EUSERS: return 10068;
    case EDQUOT: return 10069;
    case ESTALE: return 10070;
    case EREMOTE: return 10071;
    default: return value;
  }
}

SocketHandle OpenStreamSocket(int family, int protocol) {
  // Setting the flags at creation leaves no moment in which a program started by another thread
  // could inherit the handle.
  const int handle = ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, protocol);
  return handle < 0 ? Failed(kNoSocket) : handle;
}

bool CloseSocket(SocketHandle handle) { return ::close(handle) == 0 ? true : Failed(false); }

bool ShutdownSend(SocketHandle handle) {
  return ::shutdown(handle, SHUT_WR) == 0 ? true : Failed(false);
}

bool ShutdownBoth(SocketHandle handle) {
  return ::shutdown(handle, SHUT_RDWR) == 0 ? true : Failed(false);
}

bool SetSocketOption(SocketHandle handle, SocketOption option, int value) {
  int result = -1;
  const int flag = value;
  switch (option) {
    case SocketOption::Linger: {
      // A negative value turns lingering off. Zero makes the close drop unsent data and reset the
      // connection; 5 lets it wait up to five seconds.
      const ::linger linger{value >= 0 ? 1 : 0, value >= 0 ? value : 0};
      result = ::setsockopt(handle, SOL_SOCKET, SO_LINGER, &linger, sizeof linger);
      break;
    }
    case SocketOption::ReceiveTimeout:
    case SocketOption::SendTimeout: {
      // 2500 milliseconds become 2 seconds and 500000 microseconds. Zero means no time limit.
      const ::timeval limit{value / 1000, (value % 1000) * 1000};
      const int name = option == SocketOption::ReceiveTimeout ? SO_RCVTIMEO : SO_SNDTIMEO;
      result = ::setsockopt(handle, SOL_SOCKET, name, &limit, sizeof limit);
      break;
    }
    case SocketOption::KeepAlive:
      result = ::setsockopt(handle, SOL_SOCKET, SO_KEEPALIVE, &flag, sizeof flag);
      break;
    case SocketOption::ReuseAddress:
      result = ::setsockopt(handle, SOL_SOCKET, SO_REUSEADDR, &flag, sizeof flag);
      break;
    case SocketOption::NoDelay:
      result = ::setsockopt(handle, IPPROTO_TCP, TCP_NODELAY, &flag, sizeof flag);
      break;
    case SocketOption::SendBufferSize:
      result = ::setsockopt(handle, SOL_SOCKET, SO_SNDBUF, &flag, sizeof flag);
      break;
    case SocketOption::ReceiveBufferSize:
      result = ::setsockopt(handle, SOL_SOCKET, SO_RCVBUF, &flag, sizeof flag);
      break;
  }
  return result == 0 ? true : Failed(false);
}

int ConnectIPv4(SocketHandle handle, std::uint32_t address, std::uint16_t port) {
  ::sockaddr_in remote{};
  remote.sin_family = AF_INET;
  // Stored without conversion, so the caller passes the port in network byte order.
  remote.sin_port = port;
  remote.sin_addr.s_addr = address;
  if (::connect(handle, reinterpret_cast<const ::sockaddr*>(&remote), sizeof remote) == 0) {
    return 0;
  }
  Failed(-1);
  // A non-blocking connect under way is "would block" in WinSock terms.
  if (errno == EINPROGRESS) lastSocketError = kWsaWouldBlock;
  return -1;
}

int PendingSocketError(SocketHandle handle) {
  int error = 0;
  ::socklen_t length = sizeof error;
  // Reading SO_ERROR also clears it, so the outcome of a connect can be fetched once; 0 means
  // success.
  if (::getsockopt(handle, SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
    return Failed(WinsockCodeOf(errno));
  }
  return WinsockCodeOf(error);
}

long SendSome(SocketHandle handle, const void* data, std::size_t count) {
  // Without MSG_NOSIGNAL, sending on a broken connection would raise SIGPIPE, which by default
  // ends the process. The count sent may be smaller than asked, and the rest is left to the
  // caller.
  const ::ssize_t sent = ::send(handle, data, count, MSG_NOSIGNAL);
  return sent < 0 ? Failed(-1L) : static_cast<long>(sent);
}

long ReceiveSome(SocketHandle handle, void* data, std::size_t size) {
  const ::ssize_t got = ::recv(handle, data, size, 0);
  return got < 0 ? Failed(-1L) : static_cast<long>(got);
}

long BytesReadable(SocketHandle handle) {
  int count = 0;
  // The count is 0 both for an idle connection and for one the peer has closed;
  // PeerClosedAndDrained tells them apart.
  if (::ioctl(handle, FIONREAD, &count) != 0) return Failed(-1L);
  return count;
}

bool PeerClosedAndDrained(SocketHandle handle) {
  char byte = 0;
  // Peeking leaves the byte for ReceiveSome. A peer that closed behind unread data is therefore
  // reported only once that data has been read.
  const ::ssize_t got = ::recv(handle, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  if (got == 0) return true;
  if (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
    Failed(0);
    return true;
  }
  return false;
}

SocketWaitResult WaitForSocket(SocketHandle handle, SocketWaitRequest request, int wakeHandle,
                               std::chrono::milliseconds timeout) {
  ::pollfd watched[2] = {};
  watched[0].fd = handle;
  // POLLRDHUP makes the peer's end of sending count as readable. Hang-up and error flags are
  // reported by poll even when nothing is asked for.
  watched[0].events = static_cast<short>((request.read ? POLLIN | POLLRDHUP : 0) |
                                         (request.write ? POLLOUT : 0));
  watched[1].fd = wakeHandle;
  watched[1].events = POLLIN;
  // A negative wake handle leaves the socket as the only one watched.
  const ::nfds_t count = wakeHandle >= 0 ? 2 : 1;
  SocketWaitResult result;
  const int ready = ::poll(watched, count, static_cast<int>(timeout.count()));
  if (ready < 0) {
    // A signal cut the wait short, so timedOut does not prove that the full time has passed.
    if (errno == EINTR) {
      result.timedOut = true;
      return result;
    }
    Failed(0);
    result.failed = true;
    return result;
  }
  if (ready == 0) {
    result.timedOut = true;
    return result;
  }
  // Several results can be true together, such as data to read along with a hang-up.
  const short seen = watched[0].revents;
  result.readable = (seen & (POLLIN | POLLRDHUP)) != 0;
  result.writable = (seen & POLLOUT) != 0;
  result.hangup = (seen & (POLLHUP | POLLERR)) != 0;
  result.failed = (seen & POLLNVAL) != 0;
  result.woken = count == 2 && (watched[1].revents & POLLIN) != 0;
  return result;
}

// An eventfd is a counter that stays readable until it is read. A raise before the wait begins is
// therefore not lost, and three raises are ended by one Clear. If it cannot be created, Raise and
// Clear do nothing.
WakeSignal::WakeSignal() : handle_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

WakeSignal::~WakeSignal() {
  if (handle_ >= 0) ::close(handle_);
}

void WakeSignal::Raise() {
  const std::uint64_t one = 1;
  if (handle_ >= 0) [[maybe_unused]]
    const auto ignored = ::write(handle_, &one, sizeof one);
}

void WakeSignal::Clear() {
  std::uint64_t value = 0;
  // The descriptor is non-blocking, so clearing a signal that was not raised returns at once.
  if (handle_ >= 0) [[maybe_unused]]
    const auto ignored = ::read(handle_, &value, sizeof value);
}

std::optional<std::uint32_t> ParseDottedIPv4(const std::string& text) {
  ::in_addr address{};
  // inet_pton wants all four decimal parts: "10.1" gives no value.
  if (::inet_pton(AF_INET, text.c_str(), &address) != 1) return std::nullopt;
  return address.s_addr;
}

std::optional<std::uint32_t> LookupHostIPv4(const std::string& name) {
  ::addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  ::addrinfo* found = nullptr;
  // getaddrinfo has its own error codes, so every failure is reported as host not found.
  if (::getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) {
    lastSocketError = kWsaHostNotFound;
    return std::nullopt;
  }
  const auto* address = reinterpret_cast<const ::sockaddr_in*>(found->ai_addr);
  // The first address found is used, and it is copied before the list is freed.
  const std::uint32_t value = address->sin_addr.s_addr;
  ::freeaddrinfo(found);
  return value;
}

std::optional<std::uint16_t> LookupServicePort(const std::string& name,
                                               const std::string& protocol) {
  ::servent entry{};
  ::servent* result = nullptr;
  char scratch[1024];
  ::getservbyname_r(name.c_str(), protocol.empty() ? nullptr : protocol.c_str(), &entry, scratch,
                    sizeof scratch, &result);
  if (result == nullptr) return std::nullopt;
  // s_port is already in network byte order, ready for ConnectIPv4.
  return static_cast<std::uint16_t>(result->s_port);
}

std::optional<int> LookupProtocolNumber(const std::string& name) {
  ::protoent entry{};
  ::protoent* result = nullptr;
  char scratch[1024];
  ::getprotobyname_r(name.c_str(), &entry, scratch, sizeof scratch, &result);
  if (result == nullptr) return std::nullopt;
  return result->p_proto;
}

std::optional<std::string> LookupProtocolName(int number) {
  ::protoent entry{};
  ::protoent* result = nullptr;
  char scratch[1024];
  ::getprotobynumber_r(number, &entry, scratch, sizeof scratch, &result);
  if (result == nullptr) return std::nullopt;
  // The name points into scratch, so it must be copied before the return.
  return std::string(result->p_name);
}

std::string DottedIPv4(std::uint32_t address) {
  char text[INET_ADDRSTRLEN] = {};
  ::in_addr value{};
  value.s_addr = address;
  ::inet_ntop(AF_INET, &value, text, sizeof text);
  return text;
}

std::optional<std::string> LocalAddressText(SocketHandle handle) {
  ::sockaddr_in local{};
  ::socklen_t length = sizeof local;
  if (::getsockname(handle, reinterpret_cast<::sockaddr*>(&local), &length) != 0) {
    return Failed(std::optional<std::string>());
  }
  return DottedIPv4(local.sin_addr.s_addr);
}

std::uint16_t HostToNetwork16(std::uint16_t value) { return htons(value); }
std::uint16_t NetworkToHost16(std::uint16_t value) { return ntohs(value); }

}  // namespace razadur::platform
