// An order message context that records what the order messages ask of it and the frames
// they send, with figures the test sets.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "link/order_messages.h"
#include "model/order_item.h"
#include "model/trader_account_queue.h"

namespace razadur::testing {

class RecordingSender final : public OrderMessageContext {
 public:
  bool OptionMarginGranted() const override { return optionMargin; }
  double TotalProfitLoss(const TTraderAccountItem&) override { return profit; }
  // Notes the call as order ID and signed lots, so order 7 with -3 lots is kept as "7:-3"; the
  // answer is the same margin whatever the item.
  double MarginFigure(const TOrderItem&, std::string_view orderID, std::int32_t signedLots) override {
    marginCalls.push_back(std::string(orderID) + ":" + std::to_string(signedLots));
    return margin;
  }
  // The account's margin as set for it, else `margin`.
  double AccountMarginFigure(const TOrderItem& item) override {
    // The prefix tells these entries from those of MarginFigure, which go into the same list in
    // call order.
    marginCalls.push_back("account:" + item.ID);
    // The first entry with the account's name wins; an item without an account falls through to
    // the default margin.
    for (const auto& [name, figure] : accountMargins) {
      if (item.TraderAccount != nullptr && item.TraderAccount->TraderAccount == name) return figure;
    }
    return margin;
  }
  double OptionPremium(const TContractItem&, TPurchase, double price) override {
    premiumPrices.push_back(price);
    return 2.5;
  }
  // Handed out by reference, so what a caller changes in the throttle is still there at the next
  // call.
  TOrderThrottle& Throttle() override { return throttle; }
  ThrottleSettings CurrentThrottleSettings() const override { return settings; }
  platform::Event* ThrottleWake() override { return nullptr; }
  bool SendHostFrame(std::string_view frame) override {
    // The view is copied into a string, since its bytes need not outlive the call.
    frames.emplace_back(frame);
    return true;
  }

  bool optionMargin = false;
  double profit = -1234.5;
  double margin = 1500.125;
  std::vector<std::pair<std::string, double>> accountMargins;
  std::vector<std::string> marginCalls;
  std::vector<double> premiumPrices;
  TOrderThrottle throttle;
  ThrottleSettings settings;
  std::vector<std::string> frames;
};

}  // namespace razadur::testing
