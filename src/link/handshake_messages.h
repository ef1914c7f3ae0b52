// Handshakes: the host's reply 3624, which names the password-encryption key, and the price
// feed's request 0066 and reply 0067.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "base/price_source.h"
#include "link/host_message.h"
#include "link/norq_message.h"
#include "platform/clock.h"

namespace razadur {

class TLinkSession;

// Host 3624. Its "EnT" key is never traced.
class TMHostHandshakeReply : public TReceiveHostMessage {
 public:
  explicit TMHostHandshakeReply(TLinkSession& session) : session_(session) {}
  // Handles the reply as TMHandshake.ReceiveFields does.
  void ReceiveFields(const TFieldsList& fields) override;

 private:
  TLinkSession& session_;
};

class TMHandshake : public TNorqMessage {
 public:
  static constexpr int kBodySize = 146;

  TMHandshake();

  // Host 3624 from `source`: a non-empty "EnT" becomes the session's key; without one, a
  // session still without a key takes the configured default. Nothing for the price feed.
  static void ReceiveFields(TLinkSession& session, const TFieldsList& fields, TPriceSource source);
  // Price feed 0067 of `length` bytes: its number (positions 136-145) is traced.
  static void Receive(const char* buffer, int length);

  // The three fields the handshake send fills: the interval in seconds (positions 4-9), the
  // local time of sending (10-32) and the session sequence number (136-145).
  void SetFields(int intervalSeconds, platform::DateTime sent, int sequence);

  void FillBuffer(TDynamicBuffer& buffer) override;
  std::string_view Body() const { return {body_.data(), body_.size()}; }

 private:
  std::array<char, kBodySize> body_;
};

// "yyyy-mm-dd hh:mm:ss.s", the last "s" being the seconds again without a leading zero.
std::string HandshakeTimeText(platform::DateTime value);

}  // namespace razadur
