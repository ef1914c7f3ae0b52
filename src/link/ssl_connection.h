// TSSLConnection: the connection of a link that runs over TLS (TSSLSocket). It keeps the
// plain connection's link-state reporting, send paths and reconnect cycle, and differs in
// four ways: received bytes are processed on the socket's read thread; connect failures that
// retrying will not mend are counted, with a longer wait for each and a fatal report at the
// tenth;
// its handshake supervision; and its re-logon after a lost link whatever the environment.
//
// Threads: the cycle, Connect and ProcessSessionConnected run on the session timer thread;
// data handling on the read thread; sends on any thread. The socket is taken from the senders
// under socketLock_ and shut down (its read thread joined) with no lock held, since the read
// thread processes messages that send on this connection.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "link/connection.h"

namespace razadur {

class TSSLLinkSession;
class TSSLSocket;

class TSSLConnection : public TConnection {
 public:
  // The tenth counted failure is reported as fatal, once; the cycle goes on.
  static constexpr int kFatalFailures = 10;
  // Ticks between attempts by the count of failures so far.
  static int TriggerIntervalFor(int failures);

  TSSLConnection(TLinkSession& link, TPriceSource source, std::unique_ptr<TSSLLinkSession> session);
  ~TSSLConnection() override;

  void SetCertificateName(const std::string& text);
  std::string CertificateName() const;
  int Failures() const { return failures_.load(); }
  // The SSL library's handle of the current TLS session; 0 when there is none.
  int SessionHandle() const;

  void ProcessSessionConnected() override;
  void CreateInitSocket() override;
  void DestroySocket() override;
  bool Connect() override;
  void StopSocketThread() override;
  void TriggerConnection() override;

 protected:
  std::shared_ptr<TLinkSocket> SendingSocket() const override;
  int NextAttemptWait() const override;
  bool DumpsLogonAsOrdinary() const override { return true; }

 private:
  std::shared_ptr<TSSLSocket> CurrentSSLSocket() const;
  void DestroySSLSocket();
  void SSLSocketDataAvailable(const std::uint8_t* data, int count);
  void CountFailure();
  void SuperviseHandshakes();
  void HandshakeTimedOut();
  void ArmCycle();

  std::unique_ptr<TSSLLinkSession> session_;
  mutable std::mutex certificateLock_;
  std::string certificateName_;
  mutable std::mutex socketLock_;
  std::shared_ptr<TSSLSocket> sslSocket_;
  std::atomic<int> failures_{0};
  // Ticks for which a handshake has gone unanswered.
  std::atomic<int> unanswered_{0};
};

}  // namespace razadur
