// The one contract of the fuzz targets' models: the futures contract "MAR27" of the commodity
// "WHEAT" on the exchange "EXA".
#pragma once

#include <memory>

#include "model/commodity_queue.h"
#include "model/contract_queue.h"
#include "model/contract_template.h"
#include "model/exchange_queue.h"
#include "model/model_context.h"

namespace razadur {

// Adds the commodity, its futures template and the contract to the model's queues, which
// the caller has made; the contract.
inline TContractItem* AddWheatFuture(TModelContext& model) {
  auto commodity = std::make_unique<TCommodity>();
  commodity->SetExchangeName("EXA");
  commodity->Name = "WHEAT";
  TCommodity* wheat = commodity.get();
  model.CommodityQ->AddItem(std::move(commodity));
  wheat->Exchange->AddOwner(wheat);
  auto futures = std::make_unique<TContractTemplate>();
  futures->commodity = wheat;
  futures->ContractType = "F";
  TContractTemplate* futuresTemplate = futures.get();
  model.ContractTemplates->AddItem(std::move(futures));
  auto item = std::make_unique<TContractItem>();
  item->ContractTemplate = futuresTemplate;
  item->ContractDateName = "MAR27";
  item->DeltaList().SetLegs({{"F", "", "", "", ""}});
  TContractItem* contract = item.get();
  model.ContractQ->Add(std::move(item));
  wheat->AddOwner(contract);
  return contract;
}

}  // namespace razadur
