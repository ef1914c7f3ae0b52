// The strategy creation request sent to the trading host, in one of two forms: the tagged
// 3365, one message for the whole strategy, or the fixed-width 0094, one message per leg.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "link/host_message.h"
#include "link/norq_message.h"
#include "link/strategy_legs.h"

namespace razadur {

// What both forms carry.
struct TStrategyRequest {
  char Kind = ' ';
  std::string Exchange;
  std::string Commodity;
  // The contract fields of the legs joined without separators.
  std::string LegsText;
  // Of the underlying contract (the first leg's); empty without one.
  std::string ExpiryDate;
  std::string LastTradeDate;
  std::vector<TStrategyLegCodes> Legs;
};

// 3365: the strategy's fields, one group occurrence X1 to X5 per leg in leg order, the user.
class TMSQTVContractDateCreate : public TSendHostMessage {
 public:
  void SetFields(const TStrategyRequest& request, std::string_view userName);
  [[nodiscard]] bool FillBuffer(TFrameBuffer& buffer) override;
};

// 0094: one leg of the strategy in a 154-character body.
class TMContractDateCreate : public TNorqMessage {
 public:
  static constexpr int kBodySize = 154;

  TMContractDateCreate();
  // `legNumber` counts from 1.
  void SetFields(const TStrategyRequest& request, int legNumber);
  void FillBuffer(TDynamicBuffer& buffer) override;
  std::string_view Body() const { return {body_.data(), body_.size()}; }

 private:
  std::array<char, kBodySize> body_;
};

}  // namespace razadur
