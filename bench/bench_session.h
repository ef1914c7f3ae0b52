// The session a model benchmark starts from: empty reference-data queues and an empty fill
// queue, made the current session (freed by ReplaceSession(nullptr)).
#pragma once

#include <memory>

#include "model/commodity_queue.h"
#include "model/contract_queue.h"
#include "model/exchange_queue.h"
#include "model/fill_queue.h"
#include "model/model_positions.h"
#include "model/trader_account_queue.h"
#include "session/session.h"

namespace razadur {

inline TClassAPI& NewBenchSession() {
  auto session = std::make_unique<TClassAPI>();
  session->ExchangeQ = std::make_unique<TExchangeQ>();
  session->CommodityQ = std::make_unique<TCommodityQ>();
  session->TraderAccountQ = std::make_unique<TTraderAccountQ>();
  session->ExchangeRateQ = std::make_unique<TExchangeRateQ>();
  session->ContractQ = std::make_unique<TContractQ>();
  TClassAPI& s = *session;
  ReplaceSession(std::move(session));
  s.FillQ = std::make_unique<TFillQ>(s.PositionModel.get());
  return s;
}

}  // namespace razadur
