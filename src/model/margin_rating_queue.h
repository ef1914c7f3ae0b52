// Margin ratings received from the host (TMarginRating in TMarginRatingQ, "MarginRating"):
// a margin per lot and a percentage for a rating code, narrowed by account, exchange,
// commodity, contract date and the commodity indicator.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "model/index_list.h"
#include "model/streamable.h"

namespace razadur {

class TCommodity;
class TContractItem;
class TItemSet;
class TExchange;
class TTraderAccountItem;

class TMarginRating : public TStreamable {
 public:
  std::string Rating;
  // Nil links widen the rating: it then applies to every account, exchange and so on.
  TTraderAccountItem* TraderAccount = nullptr;
  TExchange* Exchange = nullptr;
  TCommodity* Commodity = nullptr;
  TContractItem* Contract = nullptr;
  std::int32_t MarginReq = 0;
  std::int32_t MarginPC = 0;
  // "O" for a rating of options, " " otherwise.
  std::string CommodityIndicator;

  std::string AccountName() const;
  std::string ExchangeName() const;
  std::string CommodityName() const;
  std::string ContractName() const;

  std::unique_ptr<TStreamable> Create() const override { return std::make_unique<TMarginRating>(); }
  std::string_view ClassName() const override { return "TMarginRating"; }
  const PropertyTable& Properties() const override;
  // The four link names (" " for a nil link): exchange, commodity, contract date, account.
  void WriteExtra(TMemoryStream& stream) const override;
  void ReadExtra(TMemoryStream& stream) override;

 protected:
  void CopyExtraFrom(const TStreamable& source) override;
};

class TMarginRatingQ : public TTypedIndexList<TMarginRating> {
 public:
  TMarginRatingQ();
  // Rating, account, exchange, commodity and contract date trimmed, the indicator as given,
  // joined by 0x01.
  static std::string MarginRatingKey(std::string_view rating, std::string_view account, std::string_view exchange,
                                     std::string_view commodity, std::string_view contract,
                                     std::string_view indicator);
  std::string GetKey(const TStreamable& item) const override;
  TMarginRating* FindRating(std::string_view rating, std::string_view account, std::string_view exchange,
                            std::string_view commodity, std::string_view contract, std::string_view indicator) const;
  // Frees every rating linked to an item that is about to be freed (its key would change).
  void RemoveLinkedTo(const void* item);
  // Frees every rating linked to contracts that are about to be freed.
  void RemoveLinkedToContracts(const TItemSet& contracts);
};

}  // namespace razadur
