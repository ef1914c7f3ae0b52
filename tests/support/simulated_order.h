// A limit order of the simulated host's first account in its downloaded future, for the
// end-to-end tests and the benchmarks.
#pragma once

#include <cstdint>
#include <cstring>

#include "hostsim/reference_download.h"
#include "razadur.h"

namespace razadur::testing {

// `side` is 'B' or 'S'.
inline TNewOrderRec SimulatedLimitOrder(char side, std::int32_t lots, const char* price) {
  TNewOrderRec order{};
  std::strcpy(order.TraderAccount, hostsim::AccountName(0).c_str());
  std::strcpy(order.OrderType, "LIMIT");
  std::strcpy(order.Exchange, hostsim::ExchangeName(0).c_str());
  std::strcpy(order.ContractName, hostsim::CommodityName(0).c_str());
  std::strcpy(order.ContractDate, hostsim::FutureName(0).c_str());
  order.BuySell = side;
  std::strncpy(order.Price, price, sizeof order.Price - 1);
  order.Lots = lots;
  return order;
}

}  // namespace razadur::testing
