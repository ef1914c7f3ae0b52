/*
 * Stores margin ratings, each identified by rating name, account, exchange, commodity, contract
 * and indicator, from fixed-width or tagged messages. Both forms look the rating up under the
 * model lock, build a linked one when it is missing, write the two margin numbers and only then
 * hand a new rating to the queue. A tagged update of a known rating also has the account's margin
 * per lot worked out again. No callback is queued from here.
 */
#include <mutex>

#include "base/host_numbers.h"
#include "link/link_session.h"
#include "base/trace.h"
#include "link/reference_data/reference_common.h"
#include "link/reference_data/reference_messages.h"
#include "model/commodity_queue.h"
#include "model/contract_queue.h"
#include "model/exchange_queue.h"
#include "model/margin_calculation.h"
#include "model/margin_rating_queue.h"
#include "model/model_positions.h"
#include "model/trader_account_queue.h"

namespace razadur {
namespace {

// Code 4, rating 20, account 20, exchange 10, commodity 10 and contract 50 end at 114; the two
// ten-character margin numbers bring it to 134.
constexpr int kMarginRatingLayoutLength = 134;

struct RatingNames {
  std::string rating;
  std::string account;
  std::string exchange;
  std::string commodity;
  std::string contract;
  std::string indicator;
};

// A new rating linked to every item its names ask for; nothing when one of them is unknown.
std::unique_ptr<TMarginRating> NewLinkedRating(TLinkSession& session, const RatingNames& names) {
  auto rating = std::make_unique<TMarginRating>();
  rating->Rating = names.rating;
  rating->CommodityIndicator = names.indicator;
  // An empty name leaves its link unset and is no error. An unknown account is added on the spot,
  // whereas exchange, commodity and contract must already exist.
  if (!names.account.empty()) {
    rating->TraderAccount = session.TraderAccountQ->FindOrAdd(names.account);
    if (rating->TraderAccount == nullptr) return nullptr;
  }
  // The links depend on each other: a commodity is looked up only within a named exchange, and a
  // contract only within a named commodity. A contract name without a commodity is therefore left
  // unlinked.
  if (!names.exchange.empty()) {
    rating->Exchange = session.ExchangeQ->ItemByKey(names.exchange);
    if (rating->Exchange == nullptr) return nullptr;
    if (!names.commodity.empty()) {
      rating->Commodity = session.CommodityQ->Find(names.exchange, names.commodity);
      if (rating->Commodity == nullptr) return nullptr;
      if (!names.contract.empty()) {
        rating->Contract = session.ContractQ->GetContractItem(names.exchange, names.commodity, names.contract);
        if (rating->Contract == nullptr) return nullptr;
      }
    }
  }
  return rating;
}

// NewLinkedRating uses these queues without testing them, so both receivers check all five before
// they start.
bool QueuesReady(const TLinkSession& session) {
  return session.MarginRatingQ && session.TraderAccountQ && session.ExchangeQ && session.CommodityQ &&
         session.ContractQ;
}

std::string RatingTrace(const RatingNames& names) {
  return "Rating Margin: " + names.rating + " " + names.account + " " + names.exchange + " " + names.commodity + " " +
         names.contract;
}

}  // namespace

void TMMarginRating::Receive(const std::uint8_t* buffer, int length) {
  RingScope ring("TMMarginRating.Receive");
  TLinkSession* session = &session_;
  const FixedReader reader(buffer, length);
  if (!QueuesReady(*session) ||
      !HasFixedLength(reader, kMarginRatingLayoutLength, "TMMarginRating")) {
    return;
  }
  // The fixed-width layout has no indicator, so that part of the key is empty.
  const RatingNames names{reader.trimmed(4, 20), reader.trimmed(24, 20), reader.trimmed(44, 10),
                          reader.trimmed(54, 10), reader.trimmed(64, 50), ""};
  std::lock_guard lock(session->ModelLock);
  TMarginRating* rating = session->MarginRatingQ->FindRating(names.rating, names.account, names.exchange,
                                                             names.commodity, names.contract, names.indicator);
  TraceDebugging(RatingTrace(names) + "\r\nMarginReq=" + reader.text(114, 10) + "\r\nMarginPC =" +
                 reader.text(124, 10));
  // Owns a new rating until it is complete; returning early frees it and leaves the rating queue
  // unchanged.
  std::unique_ptr<TMarginRating> created;
  if (rating == nullptr) {
    created = NewLinkedRating(*session, names);
    if (!created) return;
    rating = created.get();
  }
  // A known rating is changed in place. A number that cannot be read becomes 0 and replaces the
  // old value.
  rating->MarginReq = HostStrToInt(reader.trimmed(114, 10), 0);
  rating->MarginPC = HostStrToInt(reader.trimmed(124, 10), 0);
  if (created) session->MarginRatingQ->AddItem(std::move(created));
}

void TMMarginRating::ReceiveFields(const TFieldsList& fields) {
  RingScope ring("TMMarginRating.ReceiveFields");
  TLinkSession* session = &session_;
  if (!QueuesReady(*session)) return;
  const std::int32_t code = HostMessageCode(fields);
  RatingNames names{fields.GetFieldValue("Rat", 0), fields.GetFieldValue("TA", 0),
                    fields.GetFieldValue("Ex", 0), fields.GetFieldValue("C", 0),
                    fields.GetFieldValue("CD", 0), fields.GetFieldValue("CIR", 0)};
  // A missing indicator becomes one space before the lookup, so the search and a newly built
  // rating use the same key.
  if (names.indicator.empty()) names.indicator = " ";
  const std::string marginReq = fields.GetFieldValue("Mar", 0);
  const std::string marginPC = fields.GetFieldValue("Adj", 0);
  TraceDebugging(RatingTrace(names) + " MarginReq=" + marginReq + " MarginPC=" + marginPC +
                 " ComInd=" + names.indicator);
  // Only 3673 and 3674 go on. The trace comes first, so ignored messages show up in it too.
  if (code == 3675 || (code != 3673 && code != 3674)) return;
  std::lock_guard lock(session->ModelLock);
  TMarginRating* rating = session->MarginRatingQ->FindRating(names.rating, names.account, names.exchange,
                                                             names.commodity, names.contract, names.indicator);
  std::unique_ptr<TMarginRating> created;
  if (rating == nullptr) {
    // An update of an unknown rating is not kept.
    if (code == 3674) return;
    created = NewLinkedRating(*session, names);
    if (!created) return;
    rating = created.get();
  }
  // An insert of a rating that is already known also lands here and simply overwrites both
  // numbers.
  rating->MarginReq = HostStrToInt(marginReq, 0);
  rating->MarginPC = HostStrToInt(marginPC, 0);
  // A new rating ends here, without the recalculation that follows for updates.
  if (created) {
    session->MarginRatingQ->AddItem(std::move(created));
    return;
  }
  if (code == 3674) {
    // The account's margin per lot of that contract is worked out again from the new rating.
    if (TTraderAccountItem* account = session->TraderAccountQ->ItemByKey(names.account)) {
      // The contract's stored rating is removed before the margin is worked out again, which
      // happens only when the session has a position model.
      account->RemoveContractRating(names.exchange, names.commodity, names.contract);
      if (session->PositionModel) {
        MarginPerLot(*session->PositionModel, *account, names.exchange, names.contract, names.commodity);
      }
    }
  }
}

}  // namespace razadur
