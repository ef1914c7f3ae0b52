#include "hostsim/sim_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <future>
#include <stdexcept>

namespace hostsim {
namespace {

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

}  // namespace

SimServer::SimServer(std::string name) : name_(std::move(name)) {
  listenFd_ = ListenOnLoopback(port_);
  wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  thread_ = std::thread([this] { Run(); });
}

SimServer::~SimServer() {
  {
    std::lock_guard lock(lock_);
    stopping_ = true;
  }
  const std::uint64_t one = 1;
  [[maybe_unused]] const auto ignored = ::write(wakeFd_, &one, sizeof one);
  thread_.join();
  for (Client& client : clients_) ::close(client.fd);
  if (listenFd_ >= 0) ::close(listenFd_);
  ::close(wakeFd_);
}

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

bool SimServer::WaitForFrames(std::size_t count, std::chrono::milliseconds limit) const {
  std::unique_lock lock(lock_);
  return changed_.wait_for(lock, limit, [&] { return frames_.size() >= count; });
}

bool SimServer::WaitForAccepted(int count, std::chrono::milliseconds limit) const {
  std::unique_lock lock(lock_);
  return changed_.wait_for(lock, limit, [&] { return accepted_ >= count; });
}

bool SimServer::WaitForClientGone(std::chrono::milliseconds limit) const {
  std::unique_lock lock(lock_);
  return changed_.wait_for(lock, limit, [&] { return live_ == 0; });
}

void SimServer::Post(std::function<void()> work) {
  if (std::this_thread::get_id() == threadId_) {
    work();
    return;
  }
  std::promise<void> done;
  auto finished = done.get_future();
  {
    std::lock_guard lock(lock_);
    work_.push_back([&] {
      work();
      done.set_value();
    });
  }
  const std::uint64_t one = 1;
  [[maybe_unused]] const auto ignored = ::write(wakeFd_, &one, sizeof one);
  finished.wait();
}

SimServer::Client* SimServer::Newest() { return clients_.empty() ? nullptr : &clients_.back(); }

bool SimServer::WriteAll(const std::string& bytes) {
  Client* client = Newest();
  if (client == nullptr) return false;
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ::ssize_t result = ::send(client->fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (result < 0) {
      if (errno == EINTR) continue;
      return false;
    }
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

bool SimServer::SendMerged(const std::vector<std::string>& payloads) {
  std::string bytes;
  for (const auto& payload : payloads) bytes += EncodeFrame(payload);
  return SendRaw(bytes);
}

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
    if (from < bytes.size()) std::this_thread::sleep_for(pause);
  }
  return true;
}

bool SimServer::SendZeroLength() { return SendRaw(EncodeHeader(0)); }

bool SimServer::SendOverlong(std::size_t length, char filler) {
  return SendRaw(EncodeHeader(length) + std::string(length, filler));
}

void SimServer::Drop(Client& client, bool reset) {
  if (reset) {
    const ::linger abort{1, 0};
    ::setsockopt(client.fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
  } else {
    ::shutdown(client.fd, SHUT_WR);
  }
  ::close(client.fd);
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

void SimServer::SetSilent(bool silent) {
  Post([&] { silent_ = silent; });
}

void SimServer::StopListening() {
  Post([&] {
    if (listenFd_ >= 0) ::close(listenFd_);
    listenFd_ = -1;
  });
}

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
  char buffer[16384];
  const ::ssize_t got = ::recv(client.fd, buffer, sizeof buffer, MSG_DONTWAIT);
  if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
  if (got <= 0) {
    Drop(client, false);
    return;
  }
  const int number = client.number;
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
      if (found != handlers_.end()) handler = found->second;
      changed_.notify_all();
    }
    if (handler && !silent_) handler(*this, frame);
  });
}

void SimServer::Run() {
  threadId_ = std::this_thread::get_id();
  for (;;) {
    std::vector<::pollfd> watched;
    watched.push_back({wakeFd_, POLLIN, 0});
    if (listenFd_ >= 0) watched.push_back({listenFd_, POLLIN, 0});
    const std::size_t firstClient = watched.size();
    if (!silent_) {
      for (const Client& client : clients_) watched.push_back({client.fd, POLLIN, 0});
    }
    ::poll(watched.data(), watched.size(), 100);

    std::deque<std::function<void()>> work;
    {
      std::lock_guard lock(lock_);
      if (stopping_) return;
      work.swap(work_);
    }
    if (watched[0].revents & POLLIN) {
      std::uint64_t value = 0;
      [[maybe_unused]] const auto ignored = ::read(wakeFd_, &value, sizeof value);
    }
    for (auto& item : work) item();
    if (!work.empty()) continue;  // the work may have changed the descriptors

    if (firstClient == 2 && (watched[1].revents & POLLIN) && listenFd_ >= 0) {
      const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd >= 0) {
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        const ::timeval limit{2, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        std::lock_guard lock(lock_);
        accepted_ += 1;
        clients_.push_back({fd, accepted_});
        live_ = static_cast<int>(clients_.size());
        changed_.notify_all();
      }
    }
    std::vector<int> readable;
    for (std::size_t i = firstClient; i < watched.size(); ++i) {
      if (watched[i].revents & (POLLIN | POLLHUP | POLLERR)) readable.push_back(watched[i].fd);
    }
    for (const int fd : readable) {
      auto found = std::find_if(clients_.begin(), clients_.end(), [&](const Client& c) { return c.fd == fd; });
      if (found != clients_.end()) ReadFrom(*found);
    }
  }
}

}  // namespace hostsim
