// Entry points of the session's life on the two links, one per message code, in the shapes the
// message dispatch and the connections call them.
#pragma once

#include <cstdint>
#include <string>

#include "platform/clock.h"

namespace razadur {

class TClassAPI;
class TFieldsList;

// Host messages.
void ReceiveLogonStatus(TClassAPI& session, const TFieldsList& fields);           // 3625, 3626
void ReceiveForcedLogout(TClassAPI& session, const TFieldsList& fields);          // 3627
void ReceivePreAllocatedOrderIDs(TClassAPI& session, const TFieldsList& fields);  // 3622
void ReceiveOrderIDsWithdrawn(TClassAPI& session, const TFieldsList& fields);     // 3623
void ReceiveHostHandshakeReply(TClassAPI& session, const TFieldsList& fields);    // 3624

// Price-feed messages of `length` bytes from the first character of the code.
void ReceivePriceLogonStatus(TClassAPI& session, const std::uint8_t* message, int length);  // 0069
void ReceivePriceHandshakeReply(TClassAPI& session, const std::uint8_t* message, int length);  // 0067

// The price feed's handshake 0066 as one frame, length header included.
std::string PriceHandshakeFrame(int intervalSeconds, platform::DateTime sent, int logonSequence);
// The session request 0201, sent each time the price link comes up.
void SendPriceSynchronise(TClassAPI& session);
// The price link is up: the session request, then every price and market subscription asked
// for again.
void PriceLinkUp(TClassAPI& session);

// Installs, in the connection hooks, the price handshake frame, the session request on price
// link-up and the automatic re-logon when the host link is restored; other hooks stay.
void InstallLogonConnectionHooks();

}  // namespace razadur
