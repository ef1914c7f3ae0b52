// Exports of the margin and risk figures: the margin of a prospective trade, the burn rate,
// the exposure, the buying power used and remaining, the order sequence counter and the option
// premium. Figures are worked out under the model lock; a figure that cannot be worked out (an
// exchange rate or a loss limit of 0, a margin that could not be valued) fails the call with
// 99 and leaves the result text "0", so no infinity or NaN reaches the caller.
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>

#include "api/reference_export_support.h"
#include "base/host_numbers.h"
#include "base/number_text.h"
#include "base/record_text.h"
#include "model/margin_calculation.h"
#include "model/model_positions.h"
#include "model/risk_figures.h"
#include "model/trader_account_queue.h"
#include "razadur.h"

using namespace razadur;

namespace {

// These widths count the terminator for the result: WriteResult asks for at most 20 characters and
// copies one byte more.
constexpr std::size_t kResultWidth = 21;
constexpr std::size_t kPriceWidth = 21;
constexpr std::size_t kOrderIDWidth = 11;

// A figure in the caller's char[21]: fewer digits when it is long, never a cut.
std::string WriteResult(char* out, double value) {
  const std::string text = FloatToTextFitting(value, kResultWidth - 1);
  std::memcpy(out, text.c_str(), text.size() + 1);
  return text;
}

// Two bytes are the digit and its terminator.
void WriteZero(char* out) { std::memcpy(out, "0", 2); }

// The call cannot give a figure: the export guard answers 99.
[[noreturn]] void NoFigure(std::string_view what) { throw std::domain_error(std::string(what)); }

// The blanks have to go here, because the names serve later both as lookup keys in FindContract
// and in the exact comparisons of OptionTradeMargin.
CallerContractNames ReadTrimmedNames(const char* exchange, const char* commodity, const char* date) {
  CallerContractNames names = ReadNames(exchange, commodity, date);
  names.exchange = Trim(names.exchange);
  names.commodity = Trim(names.commodity);
  names.date = Trim(names.date);
  return names;
}

// Gives nullptr when the session has no account queue, so callers handle a missing queue and an
// unknown name in the same way. It runs with ModelLock held.
TTraderAccountItem* FindAccount(TClassAPI& session, std::string_view name) {
  return session.TraderAccountQ ? session.TraderAccountQ->FindOrAdd(name) : nullptr;
}

// Like FindAccount, it joins a missing queue and an unknown contract into one nullptr. The names
// must already be trimmed and ModelLock held.
TContractItem* FindContract(TClassAPI& session, const CallerContractNames& names) {
  return session.ContractQ ? session.ContractQ->GetContractItem(names.exchange, names.commodity, names.date) : nullptr;
}

// What a figure function gets to work with. It refers to live model objects and is built and used
// while RiskPercentageExport holds ModelLock, so a figure must not keep it after returning.
struct RiskCall {
  TClassAPI& session;
  TTraderAccountItem& account;
  // Nullptr for the whole account.
  TContractItem* contract;
};

// The frame of the four percentage exports: "0" first, the session checks, the account (9)
// and the contract (an unknown one is 22, or, where `wholeAccount` allows it, nullptr: the
// figure of the whole account), then the figure.
template <class Figure>
int RiskPercentageExport(std::string_view routine, const char* exchange, const char* contractName,
                         const char* contractDate, const char* traderAccount, char* result, bool wholeAccount,
                         Figure figure) {
  return GuardedExport(routine, [&] {
    char* out = &OutArgument(result);
    // Written before the checks, so that each early return and each throw below leaves a readable
    // "0" in the caller's text.
    WriteZero(out);
    if (const int status = CheckAPIStatus(); status != NQ_SUCCESS) return status;
    const CallerContractNames names = ReadTrimmedNames(exchange, contractName, contractDate);
    const std::string accountName = Trim(CallerText(traderAccount, kAccountWidth));
    // Session() is dereferenced without a test of its own, so CheckAPIStatus has to succeed before
    // this line is reached.
    TClassAPI& session = *Session();
    // Held from the lookups until the result is written, so the account and contract found are
    // also valued under the same lock.
    std::lock_guard lock(session.ModelLock);
    TTraderAccountItem* account = FindAccount(session, accountName);
    if (account == nullptr) return NQ_TRADER_NOT_FOUND;
    TContractItem* contract = FindContract(session, names);
    // Past this line the contract can be nullptr only when wholeAccount is true. A figure passed
    // with false may therefore dereference it.
    if (contract == nullptr && !wholeAccount) return NQ_UNKNOWN_CONTRACT;
    // The figure gets the result text as well, which still holds "0" at this point. The open
    // position exposure export reads it for its trace lines.
    const std::optional<double> value = figure(RiskCall{session, *account, contract}, names, accountName, out);
    // An empty optional means no figure exists. Throwing here skips WriteResult, so the "0"
    // written at the start stays.
    if (!value) NoFigure(std::string(routine) + ": the figure has a divisor of 0 or a margin that could not be valued");
    WriteResult(out, *value);
    return NQ_SUCCESS;
  });
}

// Turns a missing position model into an exception, so that callers can use the reference without
// a test and the export guard handles the failure.
MarginContext& MarginOf(TClassAPI& session) {
  if (!session.PositionModel) throw std::logic_error("no position model");
  return *session.PositionModel;
}

// nqMarginForTrade without an account: what every account has left of its loss limit.
double LossLimitsLeft(TClassAPI& session, TMarginCalculation& calculation, std::int64_t lots) {
  double total = 0;
  // Without an account queue there is nothing to add up and the answer is 0, not an error.
  if (!session.TraderAccountQ) return total;
  for (std::int32_t i = 0; i < session.TraderAccountQ->Count(); ++i) {
    TTraderAccountItem& account = *session.TraderAccountQ->ItemAt(i);
    // No contract is named here, so each account is valued with nullptr and the lots alone. Two
    // accounts with limits of 1000 and 500 and margins of 300 and 200 give 700 + 300 = 1000.
    total += account.LossLimit - calculation.MarginForTrade(account, nullptr, lots);
  }
  return total;
}

// The trade being asked about, with its names already trimmed. The order ID and price are used
// only by the options method; the other two ways of MarginForTradeBody work from the lots and,
// where an account is given, the contract names.
struct MarginTrade {
  CallerContractNames names;
  std::int64_t lots = 0;
  std::string orderID;
  double price = 0;
};

// The options method: every contract of the account, the trade in its own; a contract the
// account holds nothing in yet is valued by the trade alone.
int OptionTradeMargin(TClassAPI& session, TMarginCalculation& calculation, TTraderAccountItem& account,
                      const MarginTrade& trade, double& total) {
  // Remembers whether a held contract has taken the trade, so that the step after the loop adds it
  // only if none did.
  bool placed = false;
  for (const auto& [key, contract] : account.ContractPositions) {
    // The total may already hold part of the sum here. That does no harm, as MarginForTradeBody
    // returns the code without using the total.
    if (contract == nullptr) return NQ_INVALID_INDEX;
    // All three parts must match exactly. A contract with the same commodity but another date is
    // valued without the trade.
    const bool named = contract->ExchangeStr() == trade.names.exchange &&
                       contract->CommodityStr() == trade.names.commodity &&
                       contract->ContractDateName == trade.names.date;
    // Contracts other than the named one are valued with 0 lots, so they add only what the account
    // already holds. The total is thus the margin of the whole account with the trade in it, not
    // the increase the trade causes.
    total += calculation.AcalcMargin(*contract, account, named ? trade.lots : 0, false, kMarginRisk, trade.orderID,
                                     trade.price);
    placed = placed || named;
  }
  // The loop visits only contracts in the account's positions, so without this step a trade in a
  // new contract would be missing from the total. A contract that cannot be found answers
  // NQ_INVALID_INDEX here, while the method without option margin answers NQ_UNKNOWN_CONTRACT.
  if (!placed) {
    TContractItem* contract = FindContract(session, trade.names);
    if (contract == nullptr) return NQ_INVALID_INDEX;
    total += calculation.TradeCalcs(*contract, trade.price, trade.lots, account);
  }
  return NQ_SUCCESS;
}

// Picks one of three methods. A blank account gives what is left of all loss limits; an account
// without option margin gives the extra margin of the trade; an account with option margin gives
// the margin of the whole account including the trade. The caller must hold ModelLock, and the
// result text is written only after every check has passed.
int MarginForTradeBody(TClassAPI& session, const std::string& accountName, const MarginTrade& trade, char* out) {
  // One calculation object serves the whole call, so the Failed() test further down covers each
  // valuation made on the way.
  TMarginCalculation calculation(MarginOf(session));
  double total = 0;
  TTraderAccountItem* account = FindAccount(session, accountName);
  if (account == nullptr) {
    // Only a blank account asks for every account; a name not known is an error.
    if (!accountName.empty()) return NQ_TRADER_NOT_FOUND;
    total = LossLimitsLeft(session, calculation, trade.lots);
  } else if (!session.OptionMarginGranted()) {
    TContractItem* contract = FindContract(session, trade.names);
    if (contract == nullptr) return NQ_UNKNOWN_CONTRACT;
    // The margin with the trade less the margin with 0 lots is what the trade itself adds. If the
    // account needs 1200 now and 1500 with the trade, the answer is 300.
    total = calculation.MarginForTrade(*account, contract, trade.lots) - calculation.MarginForTrade(*account, contract, 0);
  } else if (const int code = OptionTradeMargin(session, calculation, *account, trade, total); code != NQ_SUCCESS) {
    return code;
  }
  // This test has to stay ahead of WriteResult: the total may lack a part that could not be
  // valued, and such a figure must not reach the caller.
  if (calculation.Failed()) throw MarginFailure("a part of the margin could not be valued");
  WriteResult(out, total);
  return NQ_SUCCESS;
}

}  // namespace

extern "C" {

// The lots come in through a pointer but are only read; the answer goes to the margin text. The
// session is checked before any argument is looked at.
NQ_EXPORT int32_t NQ_CALL nqMarginForTrade(const char* exchange, const char* commodity, const char* contractDate,
                                           const char* traderAccount, int32_t* lots, const char* orderID,
                                           const char* price, char* margin) {
  return GuardedExport("nqMarginForTrade", [&] {
    if (const int status = CheckSession(); status != NQ_SUCCESS) return status;
    char* out = &OutArgument(margin);
    MarginTrade trade;
    trade.names = ReadTrimmedNames(exchange, commodity, contractDate);
    trade.lots = OutArgument(lots);
    trade.orderID = Trim(CallerText(orderID, kOrderIDWidth));
    trade.price = HostStrToFloat(CallerText(price, kPriceWidth), 0);
    const std::string accountName = Trim(CallerText(traderAccount, kAccountWidth));
    TClassAPI& session = *Session();
    // Taken after the caller's texts are read, so the lock covers only the work on the model.
    std::lock_guard lock(session.ModelLock);
    try {
      return MarginForTradeBody(session, accountName, trade, out);
    } catch (const std::exception&) {
      // Adds a trace line and passes the same exception on, so the export guard still decides the
      // answer. Refusals that come back as codes, such as an unknown account, do not pass through
      // here.
      TraceLine("ORM method failed in margincalcs method");
      throw;
    }
  });
}

// A contract is required: wholeAccount is false, so an unknown contract is refused before the
// figure dereferences the pointer.
NQ_EXPORT int32_t NQ_CALL nqPLBurnRate(const char* exchange, const char* contractName, const char* contractDate,
                                       const char* traderAccount, char* result) {
  return RiskPercentageExport("nqPLBurnRate", exchange, contractName, contractDate, traderAccount, result, false,
                              [](const RiskCall& call, const CallerContractNames&, const std::string&, char*) {
                                return PLBurnRate(MarginOf(call.session), call.account, *call.contract);
                              });
}

// A contract that is not found does not fail the call but gives the exposure of the whole account,
// so a mistyped name yields the account's figure.
NQ_EXPORT int32_t NQ_CALL nqOpenPositionExposure(const char* exchange, const char* contractName,
                                                 const char* contractDate, const char* traderAccount, char* result) {
  return RiskPercentageExport(
      "nqOpenPositionExposure", exchange, contractName, contractDate, traderAccount, result, true,
      [](const RiskCall& call, const CallerContractNames& names, const std::string& account, char* out) {
        // Tests the debug switch before the line is put together, so the text is built only when
        // debugging is on.
        const auto trace = [&](std::string_view stage, std::string_view exposure) {
          if (!DebugOn(kDebugging)) return;
          TraceLine(std::string(stage) + " : nqOpenPositionExposure: " + names.exchange + "\\" + names.commodity +
                    "\\" + names.date + " Trader: " + account + " Exposure " + std::string(exposure));
        };
        // The result text holds the "0" written by RiskPercentageExport at this point, so the
        // start line shows that and not an earlier figure of the caller.
        trace("Start", ReadRecordText(out, kResultWidth));
        const std::optional<double> exposure =
            OpenPositionExposure(MarginOf(call.session), call.account, call.contract);
        // The figure is formatted here because RiskPercentageExport writes it to the caller's text
        // only after this function returns. With no figure, the line shows the "0" still in the
        // text.
        trace("End", exposure ? FloatToTextFitting(*exposure, kResultWidth - 1) : ReadRecordText(out, kResultWidth));
        return exposure;
      });
}

// A contract that is not found reaches the figure as nullptr and stands for the whole account.
NQ_EXPORT int32_t NQ_CALL nqBuyingPowerUsed(const char* exchange, const char* contractName, const char* contractDate,
                                            const char* traderAccount, char* result) {
  return RiskPercentageExport("nqBuyingPowerUsed", exchange, contractName, contractDate, traderAccount, result, true,
                              [](const RiskCall& call, const CallerContractNames&, const std::string&, char*) {
                                return BuyingPowerUsed(MarginOf(call.session), call.account, call.contract);
                              });
}

// Follows the same contract rule as nqBuyingPowerUsed, so both calls with the same arguments speak
// of the same contract or the whole account.
NQ_EXPORT int32_t NQ_CALL nqBuyingPowerRemaining(const char* exchange, const char* contractName,
                                                 const char* contractDate, const char* traderAccount, char* result) {
  return RiskPercentageExport("nqBuyingPowerRemaining", exchange, contractName, contractDate, traderAccount, result,
                              true, [](const RiskCall& call, const CallerContractNames&, const std::string&, char*) {
                                return BuyingPowerRemaining(MarginOf(call.session), call.account, call.contract);
                              });
}

NQ_EXPORT int32_t NQ_CALL nqNextOrderSequence(int32_t* sequence) {
  return GuardedExport("nqNextOrderSequence", [&] {
    std::int32_t& out = OutArgument(sequence);
    // A failed status check leaves 0 here, so the caller does not mistake an old value for a new
    // number.
    out = 0;
    if (const int status = CheckAPIStatus(); status != NQ_SUCCESS) return status;
    out = Session()->NextRequestID();
    TraceCall("nqNextOrderSequence " + IntToText(out));
    return NQ_SUCCESS;
  });
}

NQ_EXPORT int32_t NQ_CALL nqGetOptionPremium(const char* exchange, const char* contractName, const char* contractDate,
                                             char buySell, const char* price, int32_t lots, char* premium) {
  return GuardedExport("nqGetOptionPremium", [&] {
    char* out = &OutArgument(premium);
    // Comes before the contract lookup, so an unknown contract also leaves "0".
    WriteZero(out);
    return WithNamedContract(ReadTrimmedNames(exchange, contractName, contractDate),
                             [&](TClassAPI& session, TContractItem* contract) {
                               if (contract == nullptr) return NQ_UNKNOWN_CONTRACT;
                               // Only a capital 'B' buys; every other letter, a small 'b'
                               // included, is taken as a sell.
                               const TPurchase side = buySell == 'B' ? TPurchase::Buy : TPurchase::Sell;
                               // The conversion needs the contract's ticks per point, so the price
                               // can be read only after the contract is known.
                               const double decimal = FractionalToDecimal(
                                   contract->TicksPerPoint(), HostStrToFloat(CallerText(price, kPriceWidth), 0));
                               const double value = CalcOptionPremium(MarginOf(session), *contract, lots, side, decimal);
                               const std::string text = WriteResult(out, value);
                               TraceCall("nqGetOptionPremium " + text);
                               return NQ_SUCCESS;
                             });
  });
}

}  // extern "C"
