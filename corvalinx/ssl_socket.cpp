// The SSL socket entry points: TLS client sessions over OpenSSL, one per handle.
//
// Each handle names a reference-counted session in the handle table. Every entry point takes
// a reference for the length of its call, so SSL_Close only retires the handle, wakes the
// waiters and leaves the freeing to the last call still running. Three locks per session:
// readLock and writeLock keep one reader and one writer at a time (held across their waits),
// tlsLock guards every use of the SSL object and is never held while waiting for the socket.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "corvalinx.h"

#define CORVALINX_EXPORT __attribute__((visibility("default")))

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr auto kReadWait = milliseconds(1000);
constexpr auto kWriteWait = milliseconds(10000);
// Connects and handshakes look at SSL_Close this often.
constexpr auto kConnectSlice = milliseconds(100);
constexpr int kDefaultConnectSeconds = 10;
constexpr int kLongestConnectSeconds = 60;

// WinSock codes of the failures the callers tell apart.
constexpr int kWsaNotSocket = 10038;
constexpr int kWsaInvalidArgument = 10022;
constexpr int kWsaNotConnected = 10057;
constexpr int kWsaConnectionReset = 10054;
constexpr int kWsaConnectionRefused = 10061;
constexpr int kWsaHostUnreachable = 10065;
constexpr int kWsaHostNotFound = 11001;
constexpr int kWsaAlreadyConnected = 10056;

struct LastError {
  std::string text;
  int value = 0;
  int kind = SSL_ERROR_KIND_NONE;
  bool blocking = false;
};

struct Session {
  ~Session() {
    if (ssl != nullptr) SSL_free(ssl);
    if (context != nullptr) SSL_CTX_free(context);
    if (fd >= 0) ::close(fd);
  }

  void Fail(int value, int kind, std::string text, bool blocking = false) {
    std::lock_guard lock(errorLock);
    error = {std::move(text), value, kind, blocking};
  }
  LastError Error() {
    std::lock_guard lock(errorLock);
    return error;
  }

  std::mutex readLock;
  std::mutex writeLock;
  std::mutex tlsLock;
  // Settings for the next connect, and the TLS state made by it (under tlsLock).
  bool keepAlive = false;
  std::string clientCertName;
  SSL_CTX* context = nullptr;
  SSL* ssl = nullptr;
  // Set and dropped by the connect under tlsLock; closed for good only by the destructor.
  std::atomic<int> fd{-1};
  std::atomic<bool> connectStarted{false};
  std::atomic<bool> connected{false};
  std::atomic<bool> closed{false};
  // A write failed part way, or the peer ended the session: nothing more goes out.
  std::atomic<bool> broken{false};

  std::mutex errorLock;
  LastError error;
};

using SessionRef = std::shared_ptr<Session>;

std::mutex tableLock;
std::unordered_map<int, SessionRef> table;
int lastHandle = 0;

SessionRef Find(int handle) {
  std::lock_guard lock(tableLock);
  const auto found = table.find(handle);
  return found == table.end() ? nullptr : found->second;
}

SessionRef Take(int handle) {
  std::lock_guard lock(tableLock);
  const auto found = table.find(handle);
  if (found == table.end()) return nullptr;
  SessionRef session = std::move(found->second);
  table.erase(found);
  return session;
}

// The reason of OpenSSL's oldest queued error, or `fallback` when none is queued.
std::string TlsReason(const char* fallback) {
  const unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0) return fallback;
  char text[256];
  ERR_error_string_n(code, text, sizeof text);
  return text;
}

// A BIO over the descriptor that never raises SIGPIPE: the sends of OpenSSL's own socket BIO
// do, and the library runs inside programs that do not ignore it. The descriptor is kept in
// the BIO's data pointer.
int FdOf(BIO* bio) { return static_cast<int>(reinterpret_cast<std::intptr_t>(BIO_get_data(bio))); }

int BioWrite(BIO* bio, const char* data, int count) {
  BIO_clear_retry_flags(bio);
  const ::ssize_t sent = ::send(FdOf(bio), data, static_cast<std::size_t>(count), MSG_NOSIGNAL);
  if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
    BIO_set_retry_write(bio);
  }
  return static_cast<int>(sent);
}

int BioRead(BIO* bio, char* data, int size) {
  BIO_clear_retry_flags(bio);
  const ::ssize_t got = ::recv(FdOf(bio), data, static_cast<std::size_t>(size), 0);
  if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
    BIO_set_retry_read(bio);
  }
  return static_cast<int>(got);
}

long BioControl(BIO*, int command, long, void*) { return command == BIO_CTRL_FLUSH ? 1 : 0; }

BIO_METHOD* SocketMethod() {
  static BIO_METHOD* method = [] {
    BIO_METHOD* made = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK |
                                        BIO_TYPE_DESCRIPTOR,
                                    "corvalinx socket");
    BIO_meth_set_write(made, BioWrite);
    BIO_meth_set_read(made, BioRead);
    BIO_meth_set_ctrl(made, BioControl);
    return made;
  }();
  return method;
}

BIO* SocketBio(int fd) {
  BIO* bio = BIO_new(SocketMethod());
  if (bio == nullptr) return nullptr;
  BIO_set_data(bio, reinterpret_cast<void*>(static_cast<std::intptr_t>(fd)));
  BIO_set_init(bio, 1);
  return bio;
}

bool IsAddressLiteral(const std::string& host) {
  unsigned char scratch[sizeof(in6_addr)];
  return ::inet_pton(AF_INET, host.c_str(), scratch) == 1 ||
         ::inet_pton(AF_INET6, host.c_str(), scratch) == 1;
}

// Waits until the descriptor is ready for `events`, the deadline passes or the session is
// closed; true when ready.
bool WaitReady(Session& session, short events, Clock::time_point deadline, milliseconds slice) {
  for (;;) {
    if (session.closed) return false;
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    ::pollfd watched{session.fd, events, 0};
    const int result = ::poll(&watched, 1, static_cast<int>(std::min(left, slice).count()));
    if (result > 0) return !session.closed;
    if (result < 0 && errno != EINTR) return false;
  }
}

// One call of OpenSSL on the session's TLS state, made under its lock, with what judging it
// needs: the SSL error kind, errno and OpenSSL's queued reason.
struct TlsStep {
  int result = 0;
  int error = SSL_ERROR_NONE;
  int cause = 0;
  std::string reason;
};

template <class Call>
TlsStep RunTls(Session& session, Call call) {
  TlsStep step;
  std::lock_guard lock(session.tlsLock);
  ERR_clear_error();
  errno = 0;
  step.result = call(session.ssl);
  step.error = SSL_get_error(session.ssl, step.result);
  step.cause = errno;
  if (step.result <= 0) step.reason = TlsReason("");
  return step;
}

bool WantsSocket(const TlsStep& step) {
  return step.error == SSL_ERROR_WANT_READ || step.error == SSL_ERROR_WANT_WRITE;
}

// Waits, outside the TLS lock, for what the step wants of the socket.
bool WaitForSocket(Session& session, const TlsStep& step, Clock::time_point deadline, milliseconds slice) {
  return WaitReady(session, step.error == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, deadline, slice);
}

// The peer's TLS close, or its plain close without one: the session has ended either way.
bool PeerEnded(const TlsStep& step) {
  return step.error == SSL_ERROR_ZERO_RETURN ||
         (step.error == SSL_ERROR_SYSCALL && step.cause == 0 && step.reason.empty()) ||
         step.reason.find("unexpected eof") != std::string::npos;
}

// The text of a failed step: OpenSSL's reason, else the system's.
std::string FailureText(const TlsStep& step) {
  return step.reason.empty() ? std::string(std::strerror(step.cause)) : step.reason;
}

std::string Endpoint(const std::string& host, int port) { return host + ":" + std::to_string(port); }

// Opens a non-blocking TCP connection to the first address of host that answers in time.
bool ConnectTcp(Session& session, const std::string& host, int port, bool keepAlive,
                Clock::time_point deadline) {
  ::addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  ::addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  if (::getaddrinfo(host.c_str(), service.c_str(), &hints, &found) != 0 || found == nullptr) {
    session.Fail(kWsaHostNotFound, SSL_ERROR_KIND_SOCKET, "Host Unreachable: cannot resolve " + host);
    return false;
  }
  std::unique_ptr<::addrinfo, decltype(&::freeaddrinfo)> addresses(found, &::freeaddrinfo);
  int lastErrno = 0;
  for (const ::addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
    const int fd = ::socket(entry->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
      lastErrno = errno;
      continue;
    }
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    if (keepAlive) ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    {
      std::lock_guard lock(session.tlsLock);
      session.fd = fd;
    }
    if (::connect(fd, entry->ai_addr, entry->ai_addrlen) == 0) return true;
    lastErrno = errno;
    if (lastErrno == EINPROGRESS) {
      if (WaitReady(session, POLLOUT, deadline, kConnectSlice)) {
        int pending = 0;
        ::socklen_t length = sizeof pending;
        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &pending, &length);
        if (pending == 0) return true;
        lastErrno = pending;
      } else {
        lastErrno = session.closed ? ECANCELED : ETIMEDOUT;
      }
    }
    {
      // SSL_Close shuts the descriptor down under the same lock: never one reused meanwhile.
      std::lock_guard lock(session.tlsLock);
      session.fd = -1;
      ::close(fd);
    }
    if (session.closed || Clock::now() >= deadline) break;
  }
  const std::string where = Endpoint(host, port);
  if (lastErrno == ECONNREFUSED) {
    session.Fail(kWsaConnectionRefused, SSL_ERROR_KIND_SOCKET,
                 "Host Unreachable: connection refused by " + where);
  } else if (lastErrno == ETIMEDOUT) {
    session.Fail(10060, SSL_ERROR_KIND_SOCKET, "Host Unreachable: no answer from " + where, true);
  } else if (lastErrno == ECANCELED) {
    session.Fail(kWsaNotConnected, SSL_ERROR_KIND_USAGE, "Connect abandoned: handle closed");
  } else {
    session.Fail(kWsaHostUnreachable, SSL_ERROR_KIND_SOCKET,
                 "Host Unreachable: " + where + ": " + std::strerror(lastErrno));
  }
  return false;
}

// The context of one connect: TLS 1.2 or later, the peer verified against the CA file or the
// system store, and the client certificate when one is named.
bool MakeContext(Session& session, const std::string& caFile) {
  SSL_CTX* context = SSL_CTX_new(TLS_client_method());
  if (context == nullptr) {
    session.Fail(kWsaInvalidArgument, SSL_ERROR_KIND_TLS, "TLS setup failed: " + TlsReason("no context"));
    return false;
  }
  session.context = context;
  SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
  SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
  const bool trusted = caFile.empty() ? SSL_CTX_set_default_verify_paths(context) == 1
                                      : SSL_CTX_load_verify_locations(context, caFile.c_str(), nullptr) == 1;
  if (!trusted) {
    session.Fail(kWsaInvalidArgument, SSL_ERROR_KIND_USAGE,
                 (caFile.empty() ? std::string("Cannot load the system's CA certificates: ")
                                 : "Cannot load CA certificates from " + caFile + ": ") +
                     TlsReason("no certificate found"));
    return false;
  }
  if (!session.clientCertName.empty()) {
    const char* name = session.clientCertName.c_str();
    if (SSL_CTX_use_certificate_chain_file(context, name) != 1 ||
        SSL_CTX_use_PrivateKey_file(context, name, SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_check_private_key(context) != 1) {
      session.Fail(kWsaInvalidArgument, SSL_ERROR_KIND_USAGE,
                   "Cannot use the client certificate and key in " + session.clientCertName + ": " +
                       TlsReason("no certificate or key found"));
      return false;
    }
  }
  return true;
}

// Names the host to the server and to the verification.
bool BindPeerName(Session& session, SSL* ssl, const std::string& host) {
  bool named = false;
  if (IsAddressLiteral(host)) {
    named = X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), host.c_str()) == 1;
  } else {
    named = SSL_set_tlsext_host_name(ssl, host.c_str()) == 1 && SSL_set1_host(ssl, host.c_str()) == 1;
  }
  if (!named) session.Fail(kWsaInvalidArgument, SSL_ERROR_KIND_USAGE, "Invalid host name " + host);
  return named;
}

// Runs the handshake on the connected descriptor until the deadline.
bool Handshake(Session& session, const std::string& host, int port, Clock::time_point deadline) {
  const std::string where = Endpoint(host, port);
  for (;;) {
    long verified = X509_V_OK;
    const TlsStep step = RunTls(session, [&](SSL* ssl) {
      const int result = SSL_connect(ssl);
      if (result != 1) verified = SSL_get_verify_result(ssl);
      return result;
    });
    if (step.result == 1) return true;
    if (WantsSocket(step)) {
      if (WaitForSocket(session, step, deadline, kConnectSlice)) continue;
      if (session.closed) {
        session.Fail(kWsaNotConnected, SSL_ERROR_KIND_USAGE, "Connect abandoned: handle closed");
      } else {
        session.Fail(10060, SSL_ERROR_KIND_SOCKET,
                     "Host Unreachable: no TLS session with " + where + " in time", true);
      }
      return false;
    }
    if (verified != X509_V_OK) {
      session.Fail(kWsaConnectionReset, SSL_ERROR_KIND_CERTIFICATE,
                   "Certificate verification failed for " + where + ": " +
                       X509_verify_cert_error_string(verified));
    } else if (PeerEnded(step) || (step.error == SSL_ERROR_SYSCALL && step.reason.empty())) {
      session.Fail(kWsaConnectionReset, SSL_ERROR_KIND_TLS, "Socket Error: Server has disconnected");
    } else {
      session.Fail(kWsaConnectionReset, SSL_ERROR_KIND_TLS,
                   "TLS handshake with " + where + " failed: " + FailureText(step));
    }
    return false;
  }
}

bool Connect(Session& session, const std::string& host, int port, int seconds, const std::string& caFile) {
  if (host.empty() || port < 1 || port > 65535) {
    session.Fail(kWsaInvalidArgument, SSL_ERROR_KIND_USAGE,
                 host.empty() ? "No host specified" : "Invalid port " + std::to_string(port));
    return false;
  }
  if (session.connectStarted.exchange(true)) {
    session.Fail(kWsaAlreadyConnected, SSL_ERROR_KIND_USAGE, "Socket already in use");
    return false;
  }
  const auto deadline = Clock::now() + std::chrono::seconds(seconds);
  SSL* ssl = nullptr;
  bool keepAlive = false;
  {
    std::lock_guard lock(session.tlsLock);
    keepAlive = session.keepAlive;
    if (!MakeContext(session, caFile)) return false;
    ssl = SSL_new(session.context);
    session.ssl = ssl;
    if (ssl == nullptr || !BindPeerName(session, ssl, host)) {
      if (ssl == nullptr) session.Fail(kWsaInvalidArgument, SSL_ERROR_KIND_TLS, "TLS setup failed");
      return false;
    }
  }
  if (!ConnectTcp(session, host, port, keepAlive, deadline)) return false;
  {
    std::lock_guard lock(session.tlsLock);
    BIO* bio = SocketBio(session.fd);
    if (bio == nullptr) {
      session.Fail(kWsaInvalidArgument, SSL_ERROR_KIND_TLS, "TLS setup failed: no BIO");
      return false;
    }
    SSL_set_bio(ssl, bio, bio);
  }
  if (!Handshake(session, host, port, deadline)) return false;
  if (session.closed) return false;
  session.connected = true;
  session.Fail(0, SSL_ERROR_KIND_NONE, "");
  return true;
}

// Why a read or write cannot start: closed, broken or never connected.
bool Unusable(Session& session) {
  if (session.closed || !session.connected) {
    session.Fail(kWsaNotConnected, SSL_ERROR_KIND_USAGE,
                 session.closed ? "Socket closed" : "Socket not connected");
    errno = ENOTCONN;
    return true;
  }
  return false;
}

// Stops all further output after a failure that may have left part of a record on the wire,
// and wakes the reader.
void Break(Session& session) {
  session.broken = true;
  ::shutdown(session.fd, SHUT_RDWR);
}

}  // namespace

extern "C" CORVALINX_EXPORT int SSL_GetHandle(void) {
  auto session = std::make_shared<Session>();
  std::lock_guard lock(tableLock);
  do {
    lastHandle = lastHandle == INT_MAX ? 1 : lastHandle + 1;
  } while (table.count(lastHandle) != 0);
  table.emplace(lastHandle, std::move(session));
  return lastHandle;
}

extern "C" CORVALINX_EXPORT void SSL_SetKeepAlive(int handle, int on) {
  if (const SessionRef session = Find(handle)) {
    std::lock_guard lock(session->tlsLock);
    session->keepAlive = on != 0;
  }
}

extern "C" CORVALINX_EXPORT void SSL_SetClientCertName(int handle, const char* name) {
  if (const SessionRef session = Find(handle)) {
    std::lock_guard lock(session->tlsLock);
    session->clientCertName = name != nullptr ? name : "";
  }
}

extern "C" CORVALINX_EXPORT int SSL_Connect(int handle, const char* host, int port, int timeoutSeconds,
                                            const char* certName) {
  const SessionRef session = Find(handle);
  if (session == nullptr) return 0;
  const int seconds = timeoutSeconds >= 1 && timeoutSeconds <= kLongestConnectSeconds
                          ? timeoutSeconds
                          : kDefaultConnectSeconds;
  return Connect(*session, host != nullptr ? host : "", port, seconds,
                 certName != nullptr ? certName : "")
             ? 1
             : 0;
}

extern "C" CORVALINX_EXPORT int SSL_Read(int handle, void* buffer, int size) {
  const SessionRef session = Find(handle);
  if (session == nullptr) {
    errno = ENOTCONN;
    return -1;
  }
  if (buffer == nullptr || size < 1) {
    session->Fail(kWsaInvalidArgument, SSL_ERROR_KIND_USAGE, "Invalid read buffer");
    errno = EINVAL;
    return -1;
  }
  std::lock_guard reading(session->readLock);
  const auto deadline = Clock::now() + kReadWait;
  for (;;) {
    if (Unusable(*session)) return -1;
    const TlsStep step = RunTls(*session, [&](SSL* ssl) { return SSL_read(ssl, buffer, size); });
    if (step.result > 0) return step.result;
    if (WantsSocket(step)) {
      if (WaitForSocket(*session, step, deadline, kReadWait)) continue;
      if (Unusable(*session)) return -1;
      session->Fail(SSL_READ_TIMEOUT_CODE, SSL_ERROR_KIND_SOCKET, "Read timed out", true);
      errno = ETIMEDOUT;
      return -1;
    }
    if (PeerEnded(step)) {
      session->Fail(kWsaConnectionReset, SSL_ERROR_KIND_TLS, "Socket Error: Server has disconnected");
      session->broken = true;
      return 0;
    }
    if (Unusable(*session)) return -1;
    session->Fail(kWsaConnectionReset, SSL_ERROR_KIND_TLS, "Read failed: " + FailureText(step));
    Break(*session);
    errno = step.reason.empty() && step.cause != 0 ? step.cause : EPROTO;
    return -1;
  }
}

extern "C" CORVALINX_EXPORT int SSL_Write(int handle, const void* buffer, int count) {
  const SessionRef session = Find(handle);
  if (session == nullptr) {
    errno = ENOTCONN;
    return -1;
  }
  if (buffer == nullptr || count < 1) {
    session->Fail(kWsaInvalidArgument, SSL_ERROR_KIND_USAGE, "Invalid write buffer");
    errno = EINVAL;
    return -1;
  }
  std::lock_guard writing(session->writeLock);
  const auto deadline = Clock::now() + kWriteWait;
  for (;;) {
    if (Unusable(*session)) return -1;
    if (session->broken) {
      session->Fail(kWsaConnectionReset, SSL_ERROR_KIND_TLS, "Socket Error: session ended");
      errno = ECONNRESET;
      return -1;
    }
    // Without partial writes a success means that every byte was taken.
    const TlsStep step = RunTls(*session, [&](SSL* ssl) { return SSL_write(ssl, buffer, count); });
    if (step.result > 0) return step.result;
    if (WantsSocket(step)) {
      if (WaitForSocket(*session, step, deadline, kWriteWait)) continue;
      if (Unusable(*session)) return -1;
      session->Fail(10060, SSL_ERROR_KIND_SOCKET, "Write timed out: the peer takes no data");
    } else {
      session->Fail(kWsaConnectionReset, SSL_ERROR_KIND_TLS, "Write failed: " + FailureText(step));
    }
    Break(*session);
    errno = ECONNRESET;
    return -1;
  }
}

extern "C" CORVALINX_EXPORT void SSL_Close(int handle) {
  const SessionRef session = Take(handle);
  if (session == nullptr) return;
  session->closed = true;
  // A TLS close only when no write is half done, or its record would be cut.
  if (session->connected && !session->broken && session->writeLock.try_lock()) {
    {
      std::lock_guard lock(session->tlsLock);
      ERR_clear_error();
      SSL_shutdown(session->ssl);
      ERR_clear_error();
    }
    session->writeLock.unlock();
  }
  std::lock_guard lock(session->tlsLock);
  if (session->fd >= 0) ::shutdown(session->fd, SHUT_RDWR);
}

extern "C" CORVALINX_EXPORT const char* SSL_GetLastError(int handle) {
  thread_local std::string text;
  const SessionRef session = Find(handle);
  text = session != nullptr ? session->Error().text : "Unknown SSL handle";
  return text.c_str();
}

extern "C" CORVALINX_EXPORT int SSL_GetLastErrorValue(int handle) {
  const SessionRef session = Find(handle);
  return session != nullptr ? session->Error().value : kWsaNotSocket;
}

extern "C" CORVALINX_EXPORT int SSL_GetLastErrorType(int handle) {
  const SessionRef session = Find(handle);
  return session != nullptr ? session->Error().kind : SSL_ERROR_KIND_USAGE;
}

extern "C" CORVALINX_EXPORT int SSL_IsLastErrorBlocking(int handle) {
  const SessionRef session = Find(handle);
  return session != nullptr && session->Error().blocking ? 1 : 0;
}
