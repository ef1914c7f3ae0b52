/*
 * Saves a link to a contract as three names instead of a pointer, and later turns those names back
 * into the contract through the queue's name index.
 */
#include "model/contract_key.h"

#include "model/contract_item.h"
#include "model/contract_queue.h"

namespace razadur {

StoredContractKey ContractKeyOf(const TContractItem* contract) {
  if (contract == nullptr) return {};
  return {contract->ExchangeStr(), contract->CommodityStr(), contract->ContractDateName};
}

void WriteContractKey(TMemoryStream& stream, const StoredContractKey& key) {
  WriteStreamString(stream, key.exchange);
  WriteStreamString(stream, key.commodity);
  WriteStreamString(stream, key.contractDate);
}

StoredContractKey ReadContractKey(TMemoryStream& stream) {
  StoredContractKey key;
  // Same order as WriteContractKey, which writes no tag to tell the names apart.
  ReadStreamString(stream, key.exchange);
  ReadStreamString(stream, key.commodity);
  ReadStreamString(stream, key.contractDate);
  return key;
}

TContractItem* ResolveContractKey(const TContractQ* contracts, const StoredContractKey& key) {
  // A partly empty key is still looked up; only three empty names mean no contract.
  if (contracts == nullptr || key.Empty()) return nullptr;
  return contracts->FindByName(key.exchange, key.commodity, key.contractDate);
}

}  // namespace razadur
