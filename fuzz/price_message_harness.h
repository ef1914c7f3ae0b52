// What the price message fuzz targets share: a model with one contract ("EXA", "WHEAT",
// "MAR27") that holds price and depth subscriptions, the price context over it with market
// depth granted, and the run of one message. The input is the whole message; its first four
// bytes become the target's code. The message is copied into a buffer of exactly its length,
// so any read past its end is caught.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "base/callback_queue.h"
#include "link/price_message_context.h"
#include "model/commodity_queue.h"
#include "model/contract_queue.h"
#include "model/contract_template.h"
#include "model/exchange_queue.h"
#include "model/model_context.h"
#include "model/price_slot.h"
#include "model/subscriptions.h"
#include "model/trader_account_queue.h"
#include "wheat_future.h"

namespace razadur::fuzzing {

class FuzzModel final : public TModelContext {
 public:
  bool StrategyAccessGranted() const override { return false; }
  bool OptionMarginGranted() const override { return false; }
  void ContractFileUnusable() override {}
};

class FuzzPriceContext final : public PriceMessageContext {
 public:
  explicit FuzzPriceContext(TModelContext& model) : model_(model) {}
  std::recursive_mutex& ModelLock() override { return model_.ModelLock; }
  TContractQ* Contracts() override { return model_.ContractQ.get(); }
  TCommodityQ* Commodities() override { return model_.CommodityQ.get(); }
  TExchangeQ* Exchanges() override { return model_.ExchangeQ.get(); }
  TOrderQ* Orders() override { return model_.OrderQ.get(); }
  TSubscriptions& Subscriptions() override { return model_.Subscriptions; }
  bool Downloading() const override { return false; }
  bool DOMEnabled() const override { return true; }

 private:
  TModelContext& model_;
};

struct FuzzWorld {
  FuzzModel model;
  FuzzPriceContext context{model};
  TContractItem* contract = nullptr;

  FuzzWorld() {
    SetCurrentModel(&model);
    model.ExchangeQ = std::make_unique<TExchangeQ>();
    model.CommodityQ = std::make_unique<TCommodityQ>();
    model.TraderAccountQ = std::make_unique<TTraderAccountQ>();
    model.ContractTemplates = std::make_unique<TContractTemplateList>();
    model.ContractQ = std::make_unique<TContractQ>();
    model.CommodityQ->SetSubscriptions(&model.Subscriptions);
    model.ContractQ->SetSubscriptions(&model.Subscriptions);
    contract = AddWheatFuture(model);
    model.Subscriptions.Subscribe(*contract, false);
    model.Subscriptions.MarketSubscribe(*contract);
  }
};

inline FuzzWorld& World() {
  static FuzzWorld* world = new FuzzWorld();
  return *world;
}

template <class Message>
int FuzzPriceMessage(const char (&code)[5], const std::uint8_t* data, std::size_t size) {
  FuzzWorld& world = World();
  std::unique_ptr<std::uint8_t[]> message(new std::uint8_t[size == 0 ? 1 : size]);
  if (size > 0) std::memcpy(message.get(), data, size);
  if (size >= 4) std::memcpy(message.get(), code, 4);
  if constexpr (std::is_constructible_v<Message, PriceMessageContext&>) {
    Message(world.context).Receive(message.get(), static_cast<int>(size));
  } else {
    Message().Receive(message.get(), static_cast<int>(size));
  }
  // Whatever was received, the cache keeps its shape.
  for (std::size_t slot = 0; slot < kPriceSlotCount; ++slot) {
    const TPriceSlot price = world.contract->GetPrice(slot);
    if (price.Blank > 1 || price.Zero > 1 || (price.HourAndDirection & 0x3F) > 23) std::abort();
  }
  ClearCallbacks();
  return 0;
}

}  // namespace razadur::fuzzing
