/*
 * Drains the waiting subscription requests onto the price connection in two batches, price before
 * market, turning each into the message type its code calls for.
 */
#include "link/subscription_requests.h"

#include <vector>

#include "link/connection.h"
#include "link/price_requests.h"
#include "model/subscriptions.h"

namespace razadur {
namespace {

void SendRequest(TConnection& connection, const TSubscriptionRequest& request) {
  // Broadcast requests carry just code and exchange; commodity and contract date are not passed
  // on.
  if (request.code == kSubscribeBroadcast || request.code == kUnsubscribeBroadcast) {
    TMBroadcastSubscription message(request.code, request.exchange);
    connection.Send(message);
    return;
  }
  TMPriceSubscription message(request.code, request.exchange, request.commodity, request.contractDate);
  connection.Send(message);
}

// A request that fails to send is lost with it; the send path reports it.
void SendBatch(TConnection& connection, const std::vector<TSubscriptionRequest>& requests) {
  // Without requests no handshake goes out either.
  if (requests.empty()) return;
  for (const TSubscriptionRequest& request : requests) SendRequest(connection, request);
  connection.SendHandshake();
}

}  // namespace

void SendSubscriptionRequests(TSubscriptions& subscriptions, TConnection& priceConnection) {
  // Tested before the Take calls, which hand the waiting requests over; taken while the link is
  // down, they would be lost.
  if (!priceConnection.Connected) return;
  SendBatch(priceConnection, subscriptions.TakePriceRequests());
  SendBatch(priceConnection, subscriptions.TakeMarketRequests());
}

}  // namespace razadur
