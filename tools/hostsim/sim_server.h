// One simulated server (the trading host or the price feed) on a 127.0.0.1 ephemeral port.
// It accepts any number of clients one after another, records every frame it receives with
// the time, answers through handlers plugged in per message code, sends scripted frames to the
// newest client and injects faults. Every descriptor is opened and closed on its own thread;
// the calls below post their work there and wait for it.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "hostsim/frame_codec.h"

typedef struct ssl_st SSL;
typedef struct ssl_ctx_st SSL_CTX;

namespace hostsim {

struct ReceivedFrame {
  std::chrono::steady_clock::time_point time;
  int connection = 0;  // 1 for the first client accepted, 2 for the next, ...
  std::string code;
  std::string payload;
};

// TLS for a server: its certificate and key (one PEM file) and, when set, the CA file whose
// client certificates it demands.
struct TlsSettings {
  std::string certificateFile;
  std::string clientCaFile;
};

class SimServer {
 public:
  using Handler = std::function<void(SimServer& server, const ReceivedFrame& frame)>;

  explicit SimServer(std::string name);
  // A server that speaks TLS to every client; throws when the files cannot be used.
  SimServer(std::string name, const TlsSettings& tls);
  ~SimServer();
  SimServer(const SimServer&) = delete;
  SimServer& operator=(const SimServer&) = delete;

  const std::string& name() const { return name_; }
  std::uint16_t port() const { return port_; }
  std::string portText() const { return std::to_string(port_); }

  // Runs on the server's thread for every frame of that code; the last one set for a code wins.
  void OnMessage(const std::string& code, Handler handler);

  std::vector<ReceivedFrame> Frames() const;
  int Accepted() const;
  // Clients whose TLS handshake failed (they count as accepted, then are dropped).
  int HandshakeFailures() const;
  bool IsTls() const { return tlsContext_ != nullptr; }
  bool ClientConnected() const;
  bool WaitForFrames(std::size_t count, std::chrono::milliseconds limit) const;
  bool WaitForAccepted(int count, std::chrono::milliseconds limit) const;
  bool WaitForClientGone(std::chrono::milliseconds limit) const;

  // Scripted output to the newest client; false when there is none or the write failed.
  bool SendFrame(const std::string& payload);
  bool SendMerged(const std::vector<std::string>& payloads);
  // The payload compressed under the code letter (CompressPayload), in one frame.
  bool SendCompressed(const std::string& payload, char letter);
  // The frames' bytes written in pieces cut at the given offsets, each piece on its own.
  bool SendSplit(const std::string& bytes, const std::vector<std::size_t>& cuts,
                 std::chrono::milliseconds pause = std::chrono::milliseconds(5));
  bool SendRaw(const std::string& bytes);
  bool SendZeroLength();
  // A header announcing `length` bytes followed by that many filler bytes.
  bool SendOverlong(std::size_t length, char filler = 'X');

  // Faults on the newest client.
  void CloseClean();
  void Reset();
  // While silent nothing is read from the clients and no handler answers.
  void SetSilent(bool silent);
  // While busy the server's thread polls its sockets without sleeping, so a client's bytes
  // never have to wake it: a sender on this machine then pays for its own write only, as it
  // would to a host on another machine. For benchmarks of the sending side.
  void SetBusyReceive(bool busy) { busy_.store(busy, std::memory_order_relaxed); }
  // Closes the listening socket: later connects are refused.
  void StopListening();

  // A 127.0.0.1 port on which nothing listens, so a connect to it is refused.
  static std::uint16_t RefusedPort();

 private:
  struct Client {
    int fd = -1;
    int number = 0;
    SSL* ssl = nullptr;
  };
  bool StartTls(Client& client);
  void Release(Client& client, bool clean);
  void Run();
  void Post(std::function<void()> work);
  bool WriteAll(const std::string& bytes);
  void ReadFrom(Client& client);
  void Drop(Client& client, bool reset);
  Client* Newest();

  std::string name_;
  SSL_CTX* tlsContext_ = nullptr;
  int listenFd_ = -1;
  int wakeFd_ = -1;
  std::uint16_t port_ = 0;
  std::thread thread_;
  std::atomic<std::thread::id> threadId_{};
  bool stopping_ = false;
  bool silent_ = false;
  std::atomic<bool> busy_{false};

  mutable std::mutex lock_;
  mutable std::condition_variable changed_;
  std::deque<std::function<void()>> work_;
  std::vector<ReceivedFrame> frames_;
  std::map<std::string, Handler> handlers_;
  std::vector<Client> clients_;           // server thread only
  std::map<int, FrameDecoder> decoders_;  // per client number, server thread only
  int accepted_ = 0;
  int handshakeFailures_ = 0;
  int live_ = 0;
};

}  // namespace hostsim
