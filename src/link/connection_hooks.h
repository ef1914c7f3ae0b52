// What the connections ask of the areas around them when a link changes: each is installed by
// the area that implements it (logon, subscriptions, the price cache); an empty one is skipped.
#pragma once

#include <string>

#include "platform/clock.h"

namespace razadur {

class TLinkSession;

struct TConnectionHooks {
  // The price feed's handshake 0066 as one frame (length header included), carrying the
  // interval in seconds, the local time of sending and the session's logon sequence.
  std::string (*PriceHandshakeFrame)(int intervalSeconds, platform::DateTime sent,
                                     int logonSequence) = nullptr;
  // The price link is up: the session request 0201, then every price and market
  // subscription queued again.
  void (*PriceLinkUp)(TLinkSession& session) = nullptr;
  // The host link is up again after it was lost, before its handshake: the key of the old
  // link is void.
  void (*HostLinkReconnecting)(TLinkSession& session) = nullptr;
  // The host link is up again after it was lost (the handshake and any held logon are out):
  // the automatic re-logon.
  void (*HostLinkRestored)(TLinkSession& session) = nullptr;
  // A host handshake reply has set the password-encryption key.
  void (*HostKeyReceived)(TLinkSession& session) = nullptr;
};

void SetConnectionHooks(const TConnectionHooks& hooks);
TConnectionHooks InstalledConnectionHooks();

}  // namespace razadur
