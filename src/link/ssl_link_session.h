// What an SSL connection reads of its session and asks of it. The link declares it, the
// session implements it, so that the connection needs no session header.
#pragma once

#include <memory>
#include <string>

#include "base/price_source.h"

namespace razadur {

namespace platform {
class CorvalinxLibrary;
class Event;
}  // namespace platform

class TSSLLinkSession {
 public:
  virtual ~TSSLLinkSession() = default;

  virtual bool Ending() const = 0;
  virtual bool LoggedOn() const = 0;
  virtual bool Downloading() const = 0;
  // A host handshake reply has brought the password-encryption key.
  virtual bool EncryptionKeyKnown() const = 0;
  // The side's handshake settings, read when its link comes up.
  virtual int HandshakeInterval(TPriceSource source) const = 0;
  virtual int HandshakeTimeout(TPriceSource source) const = 0;
  // The side's client-authentication name (a PEM file of certificate and key), or empty.
  virtual std::string ClientAuthName(TPriceSource source) const = 0;
  // The session's one handle of the SSL library, loaded at the first use; the password
  // encryption of the logon uses the same one. Never null (it may be an unloaded library).
  virtual std::shared_ptr<platform::CorvalinxLibrary> Library() = 0;
  // Set when the session ends; cuts the socket's pauses short.
  virtual platform::Event* EndingEvent() = 0;

  // The price link is up: synchronisation and resubscription.
  virtual void PriceLinkUp() = 0;
  // The host link is up again after a loss, before its handshake: the old key is void.
  virtual void HostLinkReconnecting() = 0;
  // The host link is up again after a loss: the automatic re-logon, whatever the environment.
  virtual void HostLinkRestored() = 0;
  // A read thread was stopped (forced logout): both connections are to be closed.
  virtual void RequestCloseConnections() = 0;
};

}  // namespace razadur
