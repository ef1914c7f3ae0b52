// The host's grant of pre-allocated order IDs (3622): "OID" once per ID, "Sts" the new state
// of the order-ID request.
#pragma once

#include "link/host_message.h"

namespace razadur {

class TLinkSession;

class TMPreAllocatedOrderIDs : public TReceiveHostMessage {
 public:
  explicit TMPreAllocatedOrderIDs(TLinkSession& session) : session_(session) {}
  void ReceiveFields(const TFieldsList& fields) override;

 private:
  TLinkSession& session_;
};

}  // namespace razadur
