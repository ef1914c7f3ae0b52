/*
 * Keeps margin ratings in a keyed list and carries their links to account, exchange, commodity and
 * contract across a stream. In memory a link is a plain pointer that the rating does not own; in
 * the stream it is a name, which reading resolves against the current model. The key is built from
 * the same names, once from a rating and once from search values, and both forms have to agree for
 * a lookup to succeed. Because the pointers are not owned, ratings have to be removed through the
 * RemoveLinkedTo methods before a linked item is freed.
 */
#include "model/margin_rating_queue.h"

#include "base/number_text.h"
#include "model/commodity_queue.h"
#include "model/contract_queue.h"
#include "model/exchange_queue.h"
#include "model/item_set.h"
#include "model/model_context.h"
#include "model/trader_account_queue.h"

namespace razadur {
namespace {

// A missing link is written as one blank, which ReadExtra trims back to an empty name.
std::string LinkName(const std::string& name) { return name.empty() ? std::string(" ") : name; }

}  // namespace

// A link that is not set gives an empty name, so it still fills its place in the key and in the
// stream.
std::string TMarginRating::AccountName() const { return TraderAccount != nullptr ? TraderAccount->TraderAccount : ""; }
std::string TMarginRating::ExchangeName() const { return Exchange != nullptr ? Exchange->Name : ""; }
std::string TMarginRating::CommodityName() const { return Commodity != nullptr ? Commodity->Name : ""; }
std::string TMarginRating::ContractName() const { return Contract != nullptr ? Contract->ContractDateName : ""; }

// The four links are only declared here; their values travel through WriteExtra and ReadExtra.
const PropertyTable& TMarginRating::Properties() const {
  static const PropertyTable table(&TStreamable::Properties(),
                                   {
                                       FieldProperty<&TMarginRating::Rating>("Rating"),
                                       UnstoredProperty("TraderAccount"),
                                       UnstoredProperty("Exchange"),
                                       UnstoredProperty("Commodity"),
                                       UnstoredProperty("Contract"),
                                       FieldProperty<&TMarginRating::MarginReq>("MarginReq"),
                                       FieldProperty<&TMarginRating::MarginPC>("MarginPC"),
                                       FieldProperty<&TMarginRating::CommodityIndicator>("CommodityIndicator"),
                                   });
  return table;
}

// The order of the four names is the stream format and has to match ReadExtra.
void TMarginRating::WriteExtra(TMemoryStream& stream) const {
  WriteStreamString(stream, LinkName(ExchangeName()));
  WriteStreamString(stream, LinkName(CommodityName()));
  WriteStreamString(stream, LinkName(ContractName()));
  WriteStreamString(stream, LinkName(AccountName()));
}

void TMarginRating::ReadExtra(TMemoryStream& stream) {
  std::string exchange;
  std::string commodity;
  std::string contract;
  std::string account;
  ReadStreamString(stream, exchange);
  ReadStreamString(stream, commodity);
  ReadStreamString(stream, contract);
  ReadStreamString(stream, account);
  exchange = Trim(exchange);
  commodity = Trim(commodity);
  contract = Trim(contract);
  account = Trim(account);
  // All four names are read before this check, so the stream stands behind the rating even when
  // there is no model to resolve them.
  TModelContext* model = CurrentModel();
  if (model == nullptr) return;
  if (!exchange.empty() && model->ExchangeQ) Exchange = model->ExchangeQ->FindOrAdd(exchange);
  // A commodity is looked up within its exchange and a contract within both, so a rating without
  // an exchange gets neither link. These two are only searched for, not added, so their queues
  // have to be filled before the ratings are read.
  if (Exchange != nullptr && model->CommodityQ) Commodity = model->CommodityQ->Find(exchange, commodity);
  if (Exchange != nullptr && Commodity != nullptr && model->ContractQ) {
    Contract = model->ContractQ->FindByName(exchange, commodity, contract);
  }
  if (!account.empty() && model->TraderAccountQ) TraderAccount = model->TraderAccountQ->FindOrAdd(account);
}

// The copy points at the same linked items as the source. The cast is unchecked, so the source has
// to be a TMarginRating.
void TMarginRating::CopyExtraFrom(const TStreamable& source) {
  const auto& other = static_cast<const TMarginRating&>(source);
  TraderAccount = other.TraderAccount;
  Exchange = other.Exchange;
  Commodity = other.Commodity;
  Contract = other.Contract;
}

TMarginRatingQ::TMarginRatingQ()
    : TTypedIndexList<TMarginRating>("MarginRating", "TMarginRatingQ", std::make_unique<TMarginRating>(), true) {
  SetSorted(true);
}

// Writing | for 0x01, rating A for exchange X with all else empty gives A||X|||. Empty parts keep
// their separators, so a name cannot slip into another field. The indicator is the one part that
// is not trimmed.
std::string TMarginRatingQ::MarginRatingKey(std::string_view rating, std::string_view account,
                                            std::string_view exchange, std::string_view commodity,
                                            std::string_view contract, std::string_view indicator) {
  std::string key(TrimView(rating));
  for (std::string_view part : {account, exchange, commodity, contract}) {
    key += '\x01';
    key += TrimView(part);
  }
  key += '\x01';
  key += indicator;
  return key;
}

// The fields have to stand in the same order as in MarginRatingKey. The key follows the linked
// items' names, so a changed link or name means a different key.
std::string TMarginRatingQ::GetKey(const TStreamable& item) const {
  const auto& rating = static_cast<const TMarginRating&>(item);
  std::string key = rating.Rating;
  for (const std::string& part : {rating.AccountName(), rating.ExchangeName(), rating.CommodityName(),
                                  rating.ContractName(), rating.CommodityIndicator}) {
    key += '\x01';
    key += part;
  }
  return key;
}

// Only an exact match counts: an empty argument finds a rating without that link, not a rating
// with any value there.
TMarginRating* TMarginRatingQ::FindRating(std::string_view rating, std::string_view account,
                                          std::string_view exchange, std::string_view commodity,
                                          std::string_view contract, std::string_view indicator) const {
  return ItemByKey(MarginRatingKey(rating, account, exchange, commodity, contract, indicator));
}

void TMarginRatingQ::RemoveLinkedTo(const void* item) {
  // Without this check a null argument would match every rating that has a link unset and delete
  // it.
  if (item == nullptr) return;
  // Walking from the end means a deletion shifts only entries that were already visited. The item
  // is compared by address alone, so one method serves all four kinds of link.
  for (std::int32_t i = Count() - 1; i >= 0; --i) {
    const TMarginRating* rating = ItemAt(i);
    if (rating->TraderAccount == item || rating->Exchange == item || rating->Commodity == item ||
        rating->Contract == item) {
      Delete(i);
    }
  }
}

// Takes a whole set of contracts in one walk over the ratings, instead of one walk for each
// contract.
void TMarginRatingQ::RemoveLinkedToContracts(const TItemSet& contracts) {
  if (contracts.Empty()) return;
  for (std::int32_t i = Count() - 1; i >= 0; --i) {
    if (contracts.Contains(ItemAt(i)->Contract)) Delete(i);
  }
}

}  // namespace razadur
