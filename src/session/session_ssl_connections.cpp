/*
 * Makes the SSL connection for either side and ties it to the session. Each connection owns its
 * own link object, through which it reads the session's current flags, handshake timings and
 * client certificate name, and hands link events back. That object holds the session by reference,
 * so the session must outlive the connection.
 */
#include "session/session_ssl_connections.h"

#include "link/link_services.h"
#include "link/ssl_connection.h"
#include "link/ssl_link_session.h"
#include "session/logon.h"
#include "session/session.h"

namespace razadur {
namespace {

class TSessionSSLLink final : public TSSLLinkSession {
 public:
  explicit TSessionSSLLink(TClassAPI& session) : session_(session) {}

  bool Ending() const override { return session_.Ending; }
  bool LoggedOn() const override { return session_.LoggedOn; }
  bool Downloading() const override { return session_.Downloading; }
  // The key counts as known as soon as the session's encryption is anything but "NONE".
  bool EncryptionKeyKnown() const override { return session_.GetEncryption() != "NONE"; }
  int HandshakeInterval(TPriceSource source) const override {
    return Host(source) ? session_.HostHandShakeInterval : session_.PriceHandShakeInterval;
  }
  int HandshakeTimeout(TPriceSource source) const override {
    return Host(source) ? session_.HostHandShakeTimeout : session_.PriceHandShakeTimeout;
  }
  // The price feed offers its own client certificate when one is set, else the host's.
  std::string ClientAuthName(TPriceSource source) const override {
    if (!Host(source) && !session_.PriceClientAuthName.empty()) return session_.PriceClientAuthName;
    // The host side always gets its own name, never the price feed's.
    return session_.HostClientAuthName;
  }
  std::shared_ptr<platform::CorvalinxLibrary> Library() override {
    return session_.SharedSSLLibrary();
  }
  platform::Event* EndingEvent() override { return &session_.EndingEvent; }
  void PriceLinkUp() override {
    // The hook is loaded once into a local, so the one tested is the one called even if it is
    // replaced meanwhile.
    if (const auto hook = session_.Services.Hooks.PriceLinkUp.load()) hook(session_);
  }
  // Drops the old link's key, so that the next logon waits for the new link's own.
  void HostLinkReconnecting() override { ExpireHostKey(session_); }
  void HostLinkRestored() override {
    // Passes an explicit rule, where the hook set by InstallConnectionServices calls the same
    // function without one.
    ReLogonAfterReconnect(session_, TReLogonRule{.anyEnvironment = true, .markRelogging = false});
  }
  // Only a request: the heartbeat frees both connections later, in CloseRequestedConnections.
  void RequestCloseConnections() override { session_.RequestCloseConnections(); }

 private:
  static bool Host(TPriceSource source) { return source == TPriceSource::psHost; }

  TClassAPI& session_;
};

}  // namespace

std::shared_ptr<TConnection> MakeSSLConnection(TClassAPI& session, TPriceSource source) {
  auto connection =
      std::make_shared<TSSLConnection>(session, source, std::make_unique<TSessionSSLLink>(session));
  // Set before the connection is handed out; once it exists, the session's setters refuse a new
  // name.
  connection->SetCertificateName(source == TPriceSource::psHost ? session.HostCertName
                                                                : session.PriceCertName);
  return connection;
}

}  // namespace razadur
