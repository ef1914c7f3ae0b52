// The host's grant of pre-allocated order IDs (3622): "OID" once per ID, "Sts" the new state
// of the order-ID request.
#pragma once

#include "link/host_message.h"

namespace razadur {

class TClassAPI;

class TMPreAllocatedOrderIDs : public TReceiveHostMessage {
 public:
  explicit TMPreAllocatedOrderIDs(TClassAPI& session) : session_(session) {}
  void ReceiveFields(const TFieldsList& fields) override;

 private:
  TClassAPI& session_;
};

}  // namespace razadur
