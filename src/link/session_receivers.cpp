/*
 * Connects message dispatch and the connection hooks to the message classes that do the work.
 * Receivers pass the incoming fields or bytes to such a class; outgoing messages go the other way,
 * filled by SetFields and flattened to bytes by FrameBytes. When the price link comes up,
 * PriceLinkUp sends the session request and then renews the subscriptions.
 */
#include "link/session_receivers.h"

#include <mutex>

#include "razadur.h"
#include "base/callback_registry.h"
#include "link/link_session.h"
#include "link/buffer.h"
#include "link/link_services.h"
#include "link/handshake_messages.h"
#include "link/logon_status.h"
#include "link/order_id_message.h"
#include "link/price_requests.h"

namespace razadur {
namespace {

std::string FrameBytes(TNorqMessage& message) {
  TDynamicBuffer buffer;
  message.FillBuffer(buffer);
  int count = 0;
  const std::byte* data = buffer.Peek(count);
  // Peek sets count along with the pointer. A null pointer becomes an empty frame, since a string
  // must not be built from null.
  return data == nullptr ? std::string()
                         : std::string(reinterpret_cast<const char*>(data),
                                       static_cast<std::size_t>(count));
}

const char* Text(const std::uint8_t* message) { return reinterpret_cast<const char*>(message); }

}  // namespace

void ReceiveLogonStatus(TLinkSession& session, const TFieldsList& fields) {
  TMLoginStatus(session).ReceiveFields(fields);
}

void ReceiveForcedLogout(TLinkSession& session, const TFieldsList& fields) {
  TMForcedLogout(session).ReceiveFields(fields);
}

void ReceivePreAllocatedOrderIDs(TLinkSession& session, const TFieldsList& fields) {
  TMPreAllocatedOrderIDs(session).ReceiveFields(fields);
}

// The fields are not read: the arrival of the message alone clears the session's order IDs.
void ReceiveOrderIDsWithdrawn(TLinkSession& session, const TFieldsList&) {
  session.ClearNewOrderIDs();
}

void ReceiveHostHandshakeReply(TLinkSession& session, const TFieldsList& fields) {
  TMHostHandshakeReply(session).ReceiveFields(fields);
}

void ReceivePriceLogonStatus(TLinkSession& session, const std::uint8_t* message, int length) {
  TMLoginStatus(session).Receive(Text(message), length);
}

void ReceivePriceHandshakeReply(TLinkSession& session, const std::uint8_t* message, int length) {
  TMHandshake::Receive(Text(message), length);
  // Reached only when the reply was taken without an exception, so a reply that throws does not
  // enable sending.
  session.Subscriptions.EnableSending();
}

std::string PriceHandshakeFrame(int intervalSeconds, platform::DateTime sent, int logonSequence) {
  TMHandshake handshake;
  handshake.SetFields(intervalSeconds, sent, logonSequence);
  return FrameBytes(handshake);
}

void SendPriceSynchronise(TLinkSession& session) {
  TMPriceSynchronise request;
  request.SetFields(session, IsCallbackRegistered(nqTickerUpdate));
  SendFrame(session, TPriceSource::psPriceFeed, FrameKind::Ordinary, FrameBytes(request));
}

void PriceLinkUp(TLinkSession& session) {
  SendPriceSynchronise(session);
  // Taken only after SendPriceSynchronise has returned, then held across both calls so that no
  // other thread using ModelLock gets in between them.
  std::lock_guard lock(session.ModelLock);
  session.Subscriptions.Resubscribe();
  session.Subscriptions.MarketResubscribe();
}

void InstallLogonConnectionHooks(TLinkSession& session) {
  // Plain function pointers hold no session, so what a hook needs must come in as its arguments.
  session.Services.Hooks.PriceHandshakeFrame = &PriceHandshakeFrame;
  session.Services.Hooks.PriceLinkUp = &PriceLinkUp;
}

}  // namespace razadur
