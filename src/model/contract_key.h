// The stored key of a contract inside another item's extra data (orders, fills): stream
// strings of the exchange, commodity and contract date names.
#pragma once

#include <string>

#include "model/stream_codec.h"

namespace razadur {

class TContractItem;
class TContractQ;

struct StoredContractKey {
  std::string exchange;
  std::string commodity;
  std::string contractDate;

  bool Empty() const { return exchange.empty() && commodity.empty() && contractDate.empty(); }
};

StoredContractKey ContractKeyOf(const TContractItem* contract);
// Three empty strings for no contract.
void WriteContractKey(TMemoryStream& stream, const StoredContractKey& key);
StoredContractKey ReadContractKey(TMemoryStream& stream);
// The contract of the key in the queue, without waiting for the contract file; nullptr when
// there is no queue or no such contract.
TContractItem* ResolveContractKey(const TContractQ* contracts, const StoredContractKey& key);

}  // namespace razadur
