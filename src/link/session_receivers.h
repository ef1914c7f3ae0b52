// Entry points of the session's life on the two links, one per message code, in the shapes the
// message dispatch and the connections call them.
#pragma once

#include <cstdint>
#include <string>

#include "platform/clock.h"

namespace razadur {

class TLinkSession;
class TFieldsList;

// Host messages.
void ReceiveLogonStatus(TLinkSession& session, const TFieldsList& fields);           // 3625, 3626
void ReceiveForcedLogout(TLinkSession& session, const TFieldsList& fields);          // 3627
void ReceivePreAllocatedOrderIDs(TLinkSession& session, const TFieldsList& fields);  // 3622
void ReceiveOrderIDsWithdrawn(TLinkSession& session, const TFieldsList& fields);     // 3623
void ReceiveHostHandshakeReply(TLinkSession& session, const TFieldsList& fields);    // 3624

// Price-feed messages of `length` bytes from the first character of the code.
void ReceivePriceLogonStatus(TLinkSession& session, const std::uint8_t* message, int length);     // 0069
void ReceivePriceHandshakeReply(TLinkSession& session, const std::uint8_t* message, int length);  // 0067

// The price feed's handshake 0066 as one frame, length header included.
std::string PriceHandshakeFrame(int intervalSeconds, platform::DateTime sent, int logonSequence);
// The session request 0201, sent each time the price link comes up.
void SendPriceSynchronise(TLinkSession& session);
// The price link is up: the session request, then every price and market subscription asked
// for again.
void PriceLinkUp(TLinkSession& session);

// Installs, in the connection hooks, the price handshake frame and the session request with the
// resubscription on price link-up; other hooks stay.
void InstallLogonConnectionHooks(TLinkSession& session);

}  // namespace razadur
