/*
 * Runs a test server on the loopback address in which one thread accepts clients, with or without
 * TLS, cuts their bytes into frames, records these and calls the handler set for their code.
 * Sends, closes and mode changes asked for by other threads are handed to that thread through
 * Post, so client sockets and decoders are used there alone until the thread has ended. They act
 * on the client that connected last. lock_ guards what threads share, such as the frames,
 * handlers, counters and queued work, and changed_ wakes the waiting calls when these move on.
 */
#include "hostsim/sim_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <future>
#include <stdexcept>

#include "hostsim/price_compressor.h"

namespace hostsim {
namespace {

// Binding to port 0 lets the system choose a free port, which getsockname then reads back into
// `port` in host byte order. The caller owns the returned descriptor.
int ListenOnLoopback(std::uint16_t& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("hostsim: socket failed");
  const int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  ::sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  if (::bind(fd, reinterpret_cast<::sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd, 16) != 0) {
    ::close(fd);
    throw std::runtime_error("hostsim: cannot listen on 127.0.0.1");
  }
  ::socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<::sockaddr*>(&address), &length);
  port = ntohs(address.sin_port);
  return fd;
}

// Limit for one handshake or one TLS write. The server thread waits it out itself, so other
// clients are not served meanwhile.
constexpr auto kTlsWait = std::chrono::seconds(5);

// Waits for the descriptor to be ready for `events` until the deadline; true when it is.
bool WaitFor(int fd, short events, std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    // Worked out anew each round, so an interrupted poll does not start the full wait again.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    ::pollfd watched{fd, events, 0};
    const int result = ::poll(&watched, 1, static_cast<int>(left.count()));
    // A hang-up or socket error counts as ready too; the repeated SSL call then reports the
    // failure.
    if (result > 0) return true;
    if (result < 0 && errno != EINTR) return false;
  }
}

// Retries an SSL call that wants the socket until it succeeds, fails or the wait runs out.
template <class Call>
int RetryTls(SSL* ssl, int fd, Call call) {
  const auto deadline = std::chrono::steady_clock::now() + kTlsWait;
  for (;;) {
    // SSL_get_error also looks at the thread's error queue, where an entry left by an earlier call
    // would pass for a failure of this one.
    ERR_clear_error();
    const int result = call();
    if (result > 0) return result;
    const int error = SSL_get_error(ssl, result);
    // The direction comes from the error and not from the call, since a TLS read may need to write
    // and a write to read. Other errors give 0 and end the retries.
    const short events = error == SSL_ERROR_WANT_READ ? POLLIN : error == SSL_ERROR_WANT_WRITE ? POLLOUT
                                                                                               : 0;
    if (events == 0 || !WaitFor(fd, events, deadline)) return result;
  }
}

// One PEM file must hold both the certificate chain and the private key. The caller owns the
// context.
SSL_CTX* MakeServerContext(const TlsSettings& tls) {
  SSL_CTX* context = SSL_CTX_new(TLS_server_method());
  if (context == nullptr) throw std::runtime_error("hostsim: no TLS context");
  SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
  const char* file = tls.certificateFile.c_str();
  bool ok = SSL_CTX_use_certificate_chain_file(context, file) == 1 &&
            SSL_CTX_use_PrivateKey_file(context, file, SSL_FILETYPE_PEM) == 1 &&
            SSL_CTX_check_private_key(context) == 1;
  if (ok && !tls.clientCaFile.empty()) {
    ok = SSL_CTX_load_verify_locations(context, tls.clientCaFile.c_str(), nullptr) == 1;
    // Naming a CA file makes a client certificate compulsory: a client without one fails the
    // handshake.
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, nullptr);
  }
  if (!ok) {
    SSL_CTX_free(context);
    throw std::runtime_error("hostsim: cannot use the TLS certificate files");
  }
  return context;
}

}  // namespace

SimServer::SimServer(std::string name, const TlsSettings& tls) : name_(std::move(name)) {
  // A client that goes away while the server writes to it must not end the simulator.
  std::signal(SIGPIPE, SIG_IGN);
  // Comes first so that unusable certificate files throw before a socket or thread exists.
  tlsContext_ = MakeServerContext(tls);
  listenFd_ = ListenOnLoopback(port_);
  // Written to wake the server thread out of poll. Being non-blocking, it cannot hold that thread
  // up in a read.
  wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  // Started last, because Run uses both descriptors from its first round.
  thread_ = std::thread([this] { Run(); });
}

SimServer::SimServer(std::string name) : name_(std::move(name)) {
  listenFd_ = ListenOnLoopback(port_);
  wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  thread_ = std::thread([this] { Run(); });
}

// Sets the flag, wakes the thread and joins it before touching the clients, which need no lock
// from then on. Calls from other threads must have returned by now, since Run leaves without doing
// work still queued.
SimServer::~SimServer() {
  {
    std::lock_guard lock(lock_);
    stopping_ = true;
  }
  const std::uint64_t one = 1;
  [[maybe_unused]] const auto ignored = ::write(wakeFd_, &one, sizeof one);
  thread_.join();
  for (Client& client : clients_) Release(client, false);
  if (listenFd_ >= 0) ::close(listenFd_);
  ::close(wakeFd_);
  if (tlsContext_ != nullptr) SSL_CTX_free(tlsContext_);
}

int SimServer::HandshakeFailures() const {
  std::lock_guard lock(lock_);
  return handshakeFailures_;
}

// The socket is made non-blocking so that SSL_accept returns when it has to wait and the time
// limit can apply. After false the caller still has to Release the client.
bool SimServer::StartTls(Client& client) {
  ::fcntl(client.fd, F_SETFL, ::fcntl(client.fd, F_GETFL) | O_NONBLOCK);
  client.ssl = SSL_new(tlsContext_);
  if (client.ssl == nullptr) return false;
  SSL_set_fd(client.ssl, client.fd);
  SSL* ssl = client.ssl;
  return RetryTls(ssl, client.fd, [ssl] { return SSL_accept(ssl); }) == 1;
}

// Frees the TLS state and closes the socket, but leaves the entry in clients_ for the caller to
// remove. `clean` sends the TLS closing notice first. SSL_free does not close a descriptor given
// by SSL_set_fd, hence the separate close.
void SimServer::Release(Client& client, bool clean) {
  if (client.ssl != nullptr) {
    if (clean) {
      ERR_clear_error();
      SSL_shutdown(client.ssl);
    }
    SSL_free(client.ssl);
    client.ssl = nullptr;
  }
  ::close(client.fd);
}

// A second handler for the same code replaces the first.
void SimServer::OnMessage(const std::string& code, Handler handler) {
  std::lock_guard lock(lock_);
  handlers_[code] = std::move(handler);
}

std::vector<ReceivedFrame> SimServer::Frames() const {
  std::lock_guard lock(lock_);
  return frames_;
}

int SimServer::Accepted() const {
  std::lock_guard lock(lock_);
  return accepted_;
}

bool SimServer::ClientConnected() const {
  std::lock_guard lock(lock_);
  return live_ > 0;
}

// `count` is compared with all frames recorded so far, not with those arriving after the call.
// False means the limit passed first.
bool SimServer::WaitForFrames(std::size_t count, std::chrono::milliseconds limit) const {
  std::unique_lock lock(lock_);
  return changed_.wait_for(lock, limit, [&] { return frames_.size() >= count; });
}

// Connections whose TLS handshake failed count as accepted too.
bool SimServer::WaitForAccepted(int count, std::chrono::milliseconds limit) const {
  std::unique_lock lock(lock_);
  return changed_.wait_for(lock, limit, [&] { return accepted_ >= count; });
}

// Also true at once when no client has connected yet.
bool SimServer::WaitForClientGone(std::chrono::milliseconds limit) const {
  std::unique_lock lock(lock_);
  return changed_.wait_for(lock, limit, [&] { return live_ == 0; });
}

// Runs `work` on the server thread and returns when it is done. A handler is already on that
// thread, so its calls run directly; queued, they would wait for the thread they are blocking.
void SimServer::Post(std::function<void()> work) {
  if (std::this_thread::get_id() == threadId_) {
    work();
    return;
  }
  std::promise<void> done;
  auto finished = done.get_future();
  {
    std::lock_guard lock(lock_);
    // Capturing by reference works because this call stays in wait() until the item has run.
    work_.push_back([&] {
      work();
      done.set_value();
    });
  }
  // Without the wake-up the work could lie until poll times out, up to 100 ms later.
  const std::uint64_t one = 1;
  [[maybe_unused]] const auto ignored = ::write(wakeFd_, &one, sizeof one);
  finished.wait();
}

// The pointer holds only until clients_ changes, so it must be used on the server thread and not
// kept.
SimServer::Client* SimServer::Newest() { return clients_.empty() ? nullptr : &clients_.back(); }

// Returns false without a client or when the write fails or times out; part of the bytes may have
// gone by then.
bool SimServer::WriteAll(const std::string& bytes) {
  Client* client = Newest();
  if (client == nullptr) return false;
  if (client->ssl != nullptr) {
    SSL* ssl = client->ssl;
    const int count = static_cast<int>(bytes.size());
    // An empty write is answered here, as SSL_write is not meant for zero bytes. A retry passes
    // the same buffer and length, which OpenSSL requires, and success means that all bytes were
    // taken.
    return count == 0 ||
           RetryTls(ssl, client->fd, [&] { return SSL_write(ssl, bytes.data(), count); }) == count;
  }
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ::ssize_t result = ::send(client->fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (result < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // send may take only part of the bytes, so the loop goes on from where it stopped.
    sent += static_cast<std::size_t>(result);
  }
  return true;
}

bool SimServer::SendRaw(const std::string& bytes) {
  bool ok = false;
  Post([&] { ok = WriteAll(bytes); });
  return ok;
}

bool SimServer::SendFrame(const std::string& payload) { return SendRaw(EncodeFrame(payload)); }

// Joins the frames into one write, so the client may find several in a single read.
bool SimServer::SendMerged(const std::vector<std::string>& payloads) {
  std::string bytes;
  for (const auto& payload : payloads) bytes += EncodeFrame(payload);
  return SendRaw(bytes);
}

bool SimServer::SendCompressed(const std::string& payload, char letter) {
  return SendFrame(CompressPayload(payload, letter));
}

// Cuts are offsets into `bytes`, in any order; zeros, duplicates and offsets past the end are
// skipped. Ten bytes with cuts 7, 3 and 3 go out as 3, 4 and 3 bytes.
bool SimServer::SendSplit(const std::string& bytes, const std::vector<std::size_t>& cuts,
                          std::chrono::milliseconds pause) {
  std::size_t from = 0;
  std::vector<std::size_t> points = cuts;
  std::sort(points.begin(), points.end());
  points.push_back(bytes.size());
  for (const std::size_t to : points) {
    if (to <= from || to > bytes.size()) continue;
    if (!SendRaw(bytes.substr(from, to - from))) return false;
    from = to;
    // The pause is taken on the calling thread, outside Post, so the server keeps reading when a
    // test thread calls. None follows the last piece.
    if (from < bytes.size()) std::this_thread::sleep_for(pause);
  }
  return true;
}

bool SimServer::SendZeroLength() { return SendRaw(EncodeHeader(0)); }

// Header and body agree on the length; whether it is too long depends on the value the caller
// picks.
bool SimServer::SendOverlong(std::size_t length, char filler) {
  return SendRaw(EncodeHeader(length) + std::string(length, filler));
}

// Ends one connection in either of two ways, then forgets its decoder and entry and tells the
// waiting threads. Runs on the server thread.
void SimServer::Drop(Client& client, bool reset) {
  if (reset) {
    // Lingering for zero seconds makes close send a reset and discard unsent data. The orderly
    // steps below are skipped for it, as they would announce a normal end.
    const ::linger abort{1, 0};
    ::setsockopt(client.fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
  }
  if (!reset && client.ssl != nullptr) {
    ERR_clear_error();
    SSL_shutdown(client.ssl);
  }
  if (!reset) ::shutdown(client.fd, SHUT_WR);
  Release(client, false);
  // Copied because `client` refers to an element of clients_, and remove_if moves other clients
  // into its place while it compares.
  const int number = client.number;
  decoders_.erase(number);
  clients_.erase(std::remove_if(clients_.begin(), clients_.end(),
                                [&](const Client& c) { return c.number == number; }),
                 clients_.end());
  std::lock_guard lock(lock_);
  live_ = static_cast<int>(clients_.size());
  changed_.notify_all();
}

void SimServer::CloseClean() {
  Post([&] {
    if (Client* client = Newest()) Drop(*client, false);
  });
}

void SimServer::Reset() {
  Post([&] {
    if (Client* client = Newest()) Drop(*client, true);
  });
}

// While silent, clients are not polled, so their bytes stay unread in the socket and even a
// disconnect goes unnoticed. Sending still works.
void SimServer::SetSilent(bool silent) {
  Post([&] { silent_ = silent; });
}

void SimServer::StopListening() {
  Post([&] {
    if (listenFd_ >= 0) ::close(listenFd_);
    // The -1 keeps Run from watching the closed descriptor and the destructor from closing it
    // again. Connected clients stay.
    listenFd_ = -1;
  });
}

// Gets a free port from the system and gives it up without listening, so a connection to it is
// refused as long as nothing else takes the port.
std::uint16_t SimServer::RefusedPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ::sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<::sockaddr*>(&address), sizeof address);
  ::socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<::sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

void SimServer::ReadFrom(Client& client) {
  // Holds the largest plaintext of a TLS record, 16384 bytes. With a smaller buffer the rest would
  // wait inside the SSL object, where poll cannot see it.
  char buffer[16384];
  ::ssize_t got = 0;
  if (client.ssl != nullptr) {
    ERR_clear_error();
    const int result = SSL_read(client.ssl, buffer, sizeof buffer);
    const int error = SSL_get_error(client.ssl, result);
    // Part of a record may have arrived, which makes the socket readable but gives no data yet.
    if (result <= 0 && (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE)) return;
    got = result;
  } else {
    // Plain sockets are in blocking mode, so the flag keeps a false alarm from stalling the
    // thread.
    got = ::recv(client.fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
  }
  // Zero is the client's orderly end and a negative result an error; both remove the client.
  if (got <= 0) {
    Drop(client, false);
    return;
  }
  const int number = client.number;
  // Decoders are kept by connection number, so a frame split over several reads is put together
  // from its own client's bytes.
  decoders_[number].Feed(buffer, static_cast<std::size_t>(got), [&](std::string payload) {
    ReceivedFrame frame;
    frame.time = std::chrono::steady_clock::now();
    frame.connection = number;
    frame.code = MessageCode(payload);
    frame.payload = std::move(payload);
    Handler handler;
    {
      std::lock_guard lock(lock_);
      frames_.push_back(frame);
      auto found = handlers_.find(frame.code);
      // The handler is copied and called after the lock is released, because it may call methods
      // that take lock_ themselves, such as Frames.
      if (found != handlers_.end()) handler = found->second;
      changed_.notify_all();
    }
    if (handler && !silent_) handler(*this, frame);
  });
}

// Each round polls, runs queued work, accepts at most one client and then reads from those that
// are ready. Poll waits up to 100 ms, or not at all while busy_ is set, which trades processor
// time for quicker answers.
void SimServer::Run() {
  threadId_ = std::this_thread::get_id();
  for (;;) {
    std::vector<::pollfd> watched;
    watched.push_back({wakeFd_, POLLIN, 0});
    if (listenFd_ >= 0) watched.push_back({listenFd_, POLLIN, 0});
    // Is 2 while the server listens and 1 after StopListening; the accept step below uses it to
    // tell whether entry 1 is the listening socket.
    const std::size_t firstClient = watched.size();
    if (!silent_) {
      for (const Client& client : clients_) watched.push_back({client.fd, POLLIN, 0});
    }
    ::poll(watched.data(), watched.size(), busy_.load(std::memory_order_relaxed) ? 0 : 100);

    std::deque<std::function<void()>> work;
    {
      // The queue is emptied under the lock but run without it, since items such as Drop take
      // lock_ again.
      std::lock_guard lock(lock_);
      if (stopping_) return;
      work.swap(work_);
    }
    if (watched[0].revents & POLLIN) {
      // Reading sets the counter back to zero; otherwise poll would return at once from then on.
      std::uint64_t value = 0;
      [[maybe_unused]] const auto ignored = ::read(wakeFd_, &value, sizeof value);
    }
    for (auto& item : work) item();
    if (!work.empty()) continue;  // the work may have changed the descriptors

    if (firstClient == 2 && (watched[1].revents & POLLIN) && listenFd_ >= 0) {
      const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd >= 0) {
        // Sends small writes without delay, so the pieces of SendSplit are not held back and
        // joined by the system.
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        // A plain client that stops reading can hold a send for two seconds at most before
        // WriteAll reports failure.
        const ::timeval limit{2, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        Client client{fd, 0, nullptr};
        const bool usable = tlsContext_ == nullptr || StartTls(client);
        if (!usable) Release(client, false);
        std::lock_guard lock(lock_);
        accepted_ += 1;
        if (usable) {
          // Numbers start at 1, and a failed handshake uses one up: if the first connection fails,
          // the next client is 2.
          client.number = accepted_;
          clients_.push_back(client);
        } else {
          handshakeFailures_ += 1;
        }
        live_ = static_cast<int>(clients_.size());
        changed_.notify_all();
      }
    }
    // Ready descriptors are gathered first and each client looked up again, because a read may
    // drop clients and shift the entries of clients_.
    std::vector<int> readable;
    for (std::size_t i = firstClient; i < watched.size(); ++i) {
      // Hang-ups and errors are passed on as well, so that ReadFrom meets the end of the
      // connection and drops it.
      if (watched[i].revents & (POLLIN | POLLHUP | POLLERR)) readable.push_back(watched[i].fd);
    }
    for (const int fd : readable) {
      auto found = std::find_if(clients_.begin(), clients_.end(), [&](const Client& c) { return c.fd == fd; });
      if (found != clients_.end()) ReadFrom(*found);
    }
  }
}

}  // namespace hostsim
