// Receivers of the reference data: each turns one fixed-width price-feed message (Receive,
// the buffer holding the message from its four-digit code on) or one decoded host message
// (ReceiveFields) into the items of its queue and queues its callback unless a download is in
// progress. Each takes the session's model lock for the one message it applies.
//
// Codes, fixed width / host:
//   TMExchange       46 add, 47 delete            / 3664 insert, 3665 update, 3666 ignored
//   TMCommodity      23, 24 add or update, 25 del / 3655 insert, 3656 update, 3657 ignored
//   TMContractDate   82 add, 83 delete            / 3658 add, 3659 update, 3660 delete
//   TMOrderType      58 (59, 60 ignored)          / 3667 insert, 3668 update, 3669 ignored
//   TMTraderAccount  30, 31 add or update         / 3679 insert, 3680 update, 3681 delete
//   TMExchangeRate   52, 53 add or update         / 3661 insert, 3662 update, 3663 delete
//   TMMarginRating   87 add or update             / 3673 insert, 3674 update, 3675 ignored
#pragma once

#include <cstdint>
#include <string_view>

#include "link/host_message.h"
#include "link/norq_message.h"

namespace razadur {

class TLinkSession;

// The session a receiver applies its one message to, handed over by the dispatch.
class TSessionReceiver {
 public:
  explicit TSessionReceiver(TLinkSession& session) : session_(session) {}

 protected:
  TLinkSession& session_;
};

class TMExchange : public TNorqMessage, public TReceiveHostMessage, public TSessionReceiver {
 public:
  using TSessionReceiver::TSessionReceiver;
  void Receive(const std::uint8_t* buffer, int length) override;
  void ReceiveFields(const TFieldsList& fields) override;
};

class TMCommodity : public TNorqMessage, public TReceiveHostMessage, public TSessionReceiver {
 public:
  using TSessionReceiver::TSessionReceiver;
  void Receive(const std::uint8_t* buffer, int length) override;
  void ReceiveFields(const TFieldsList& fields) override;
};

class TMContractDate : public TNorqMessage, public TReceiveHostMessage, public TSessionReceiver {
 public:
  using TSessionReceiver::TSessionReceiver;
  // The tags of a host message that name its contract and make its key, each looked up once
  // for the whole message.
  struct Names {
    explicit Names(const TFieldsList& fields);
    std::string_view exchange;   // "Ex"
    std::string_view commodity;  // "C"
    std::string_view date;       // "CD"
    std::string_view type;       // "X1"
    std::string_view expiry;     // "XD"
  };
  void Receive(const std::uint8_t* buffer, int length) override;
  // Host 3658 to 3660; the dispatcher keeps and frees the list.
  void ProcessFields(const TFieldsList& fields, const Names& names);
  void ProcessFields(const TFieldsList& fields) { ProcessFields(fields, Names(fields)); }
  // Starts fetching what ProcessFields of these fields will look up (the contract's places in
  // the name index and among the queue's recent adds), so that work done meanwhile hides the
  // wait for memory.
  static void Prefetch(TLinkSession& session, const Names& names);
  void ReceiveFields(const TFieldsList& fields) override { ProcessFields(fields); }
};

class TMOrderType : public TNorqMessage, public TReceiveHostMessage, public TSessionReceiver {
 public:
  using TSessionReceiver::TSessionReceiver;
  void Receive(const std::uint8_t* buffer, int length) override;
  void ReceiveFields(const TFieldsList& fields) override;
};

class TMTraderAccount : public TNorqMessage, public TReceiveHostMessage, public TSessionReceiver {
 public:
  using TSessionReceiver::TSessionReceiver;
  void Receive(const std::uint8_t* buffer, int length) override;
  void ReceiveFields(const TFieldsList& fields) override;
};

class TMExchangeRate : public TNorqMessage, public TReceiveHostMessage, public TSessionReceiver {
 public:
  using TSessionReceiver::TSessionReceiver;
  void Receive(const std::uint8_t* buffer, int length) override;
  void ReceiveFields(const TFieldsList& fields) override;
};

class TMMarginRating : public TNorqMessage, public TReceiveHostMessage, public TSessionReceiver {
 public:
  using TSessionReceiver::TSessionReceiver;
  void Receive(const std::uint8_t* buffer, int length) override;
  void ReceiveFields(const TFieldsList& fields) override;
};

}  // namespace razadur
