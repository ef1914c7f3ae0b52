// Sends the subscription requests waiting in the session's subscriptions on the price link:
// price and broadcast requests, then market requests, each batch followed by a handshake.
#pragma once

namespace razadur {

class TConnection;
class TSubscriptions;

// Nothing while the link is down; requests then wait for the next call.
void SendSubscriptionRequests(TSubscriptions& subscriptions, TConnection& priceConnection);

}  // namespace razadur
