/*
 * Turns a caller's strategy record into a request to the trading host. CreateStrategy checks the
 * leg count, and BuildRequest then gathers texts, dates and leg codes while holding the model
 * lock. The sending follows with the lock released, as one tagged message or as one fixed-width
 * message per leg. A failure while building returns its code before anything is sent.
 */
#include "link/strategy_creation.h"

#include <memory>
#include <mutex>
#include <vector>

#include "base/number_text.h"
#include "base/trace.h"
#include "link/connection.h"
#include "link/link_session.h"
#include "link/strategy_messages.h"
#include "model/contract_item.h"
#include "model/contract_queue.h"
#include "razadur.h"

namespace razadur {
namespace {

struct TBuiltRequest {
  int code = NQ_SUCCESS;
  TStrategyRequest request;
  std::string userName;
};

// The codes of the strategy's legs; without a contract queue no leg is known.
TStrategyLegLookup LookUpLegs(TContractQ* contracts, const TStrategyCreation& creation, const TStrategyRequest& request,
                              TStrategyForm form) {
  // Relies on CreateStrategy having checked NoOfLegs; a count outside 0 to 16 would take the
  // iterators out of the array.
  const std::vector<TStrategyLegValues> legs(creation.Legs.begin(), creation.Legs.begin() + creation.NoOfLegs);
  if (contracts == nullptr) return {{}, legs.empty() ? 0 : 1};
  return LookUpStrategyLegs(*contracts, request.Exchange, request.Commodity, creation.Kind, legs, form);
}

// The request with every leg's codes, under the model lock.
TBuiltRequest BuildRequest(TLinkSession& session, const TStrategyCreation& creation, TStrategyForm form) {
  TBuiltRequest built;
  TStrategyRequest& request = built.request;
  request.Kind = creation.Kind;
  request.Exchange = Trim(creation.Exchange);
  request.Commodity = Trim(creation.ContractName);
  request.LegsText = StrategyLegsText(creation);
  // Held until the return, as the contract pointers belong to the session's queue. What the
  // request needs is copied out of them, so sending can do without the lock.
  std::lock_guard lock(session.ModelLock);
  built.userName = session.UserName;
  TContractQ* const contracts = session.ContractQ.get();
  const TStrategyLegValues& first = creation.Legs[0];
  const TContractItem* underlying =
      contracts != nullptr ? contracts->GetContractItem(request.Exchange, request.Commodity, Trim(first.LegContract))
                           : nullptr;
  // An unknown first contract ends the request only when leg 1 has a blank LegCommodity. With one
  // given, the dates stay empty and the leg lookup below decides.
  if (underlying == nullptr && Trim(first.LegCommodity).empty()) {
    built.code = NQ_NO_UNDERLYING_CONTRACT;
    return built;
  }
  if (underlying != nullptr) {
    request.ExpiryDate = underlying->ExpiryDate();
    request.LastTradeDate = underlying->LastTradeDate();
  }
  TStrategyLegLookup lookup = LookUpLegs(contracts, creation, request, form);
  if (lookup.unknownLeg != 0) {
    TraceLine("nqCreateStrategy: the contract of leg " + std::to_string(lookup.unknownLeg) +
              " is unknown; nothing sent");
    built.code = NQ_UNKNOWN_CONTRACT;
    return built;
  }
  request.Legs = std::move(lookup.codes);
  return built;
}

}  // namespace

std::string StrategyLegsText(const TStrategyCreation& request) {
  std::string text;
  // Bounded by the array as well, since the count may come here unchecked; a negative one gives an
  // empty text. Legs "MAR" and "JUN" give "MARJUN".
  for (int i = 0; i < request.NoOfLegs && i < kMaxStrategyLegs; ++i) text += request.Legs[static_cast<std::size_t>(i)].LegContract;
  return text;
}

int CreateStrategy(TLinkSession& session, const TStrategyCreation& creation) {
  if (creation.NoOfLegs < 0 || creation.NoOfLegs > kMaxStrategyLegs) return NQ_INVALID_INDEX;
  const TStrategyForm form = session.SuperQTV ? TStrategyForm::Tagged : TStrategyForm::FixedWidth;
  const TBuiltRequest built = BuildRequest(session, creation, form);
  if (built.code != NQ_SUCCESS) return built.code;
  // The fixed-width form has one message per leg, so without legs there is nothing to send and no
  // host is needed. The tagged form still sends its one message.
  if (form == TStrategyForm::FixedWidth && built.request.Legs.empty()) return NQ_SUCCESS;
  // Sent outside the model lock; a request that does not go out whole is reported.
  const std::shared_ptr<TConnection> host = ConnectionOf(session, TPriceSource::psHost);
  if (!host) return NQ_UNKNOWN_CONTRACT;
  if (form == TStrategyForm::Tagged) {
    TMSQTVContractDateCreate message;
    message.SetFields(built.request, built.userName);
    return host->Send(message) == TSendResult::Sent ? NQ_SUCCESS : NQ_UNKNOWN_CONTRACT;
  }
  // Sent from the last leg down to the first: 3, 2, 1 for three legs. When one fails, the
  // higher-numbered legs before it have already gone out.
  for (int leg = static_cast<int>(built.request.Legs.size()); leg >= 1; --leg) {
    TMContractDateCreate message;
    message.SetFields(built.request, leg);
    if (host->Send(message) != TSendResult::Sent) return NQ_UNKNOWN_CONTRACT;
  }
  return NQ_SUCCESS;
}

}  // namespace razadur
