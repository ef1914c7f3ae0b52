// A limit order in the simulated host's first account and future.
#pragma once

#include <cstring>

#include "hostsim/reference_download.h"
#include "razadur.h"

namespace razadur::bench {

inline TNewOrderRec SimulatedLimitOrder(char side, const char* price) {
  // Zeroing leaves the unset fields empty and supplies the NUL after a price cut to the field
  // size, which strncpy would not add.
  TNewOrderRec order{};
  std::strcpy(order.TraderAccount, hostsim::AccountName(0).c_str());
  std::strcpy(order.OrderType, "LIMIT");
  std::strcpy(order.Exchange, hostsim::ExchangeName(0).c_str());
  std::strcpy(order.ContractName, hostsim::CommodityName(0).c_str());
  std::strcpy(order.ContractDate, hostsim::FutureName(0).c_str());
  order.BuySell = side;
  // The other texts are copied unchecked and must fit their fields; only the price is cut.
  std::strncpy(order.Price, price, sizeof order.Price - 1);
  order.Lots = 1;
  return order;
}

}  // namespace razadur::bench
