// The fill and position exports: fills by index or ID under the fill lock, and an account's
// position, open-position profit, total, average price and start-of-day position in a
// contract. Each runs under the model lock, which the fill and position messages hold while
// they change what these read.
#include <cstring>
#include <string>

#include "api/fill_records.h"
#include "api/reference_export_support.h"
#include "base/number_text.h"
#include "base/record_helpers.h"
#include "base/record_text.h"
#include "model/contract_item.h"
#include "model/fill_queue.h"
#include "model/model_positions.h"
#include "model/netted_fill_list.h"
#include "model/position_totals.h"
#include "model/trader_account_queue.h"
#include "model/trader_position.h"
#include "razadur.h"

using namespace razadur;

namespace {

constexpr std::size_t kFillIDWidth = 71;
// Bytes nqGetAveragePrice writes through its bare char pointer; the caller's buffer must have at
// least this many.
constexpr std::size_t kAveragePriceWidth = 21;

PositionContext& PositionsOf(TClassAPI& session) {
  if (!session.PositionModel) throw std::logic_error("no position model");
  // Thrown so that the export guard ends the call, because the callers need the model for their
  // figures.
  return *session.PositionModel;
}

// Trims the name before the lookup; a session without an account queue counts as knowing no
// account, which the exports report as NQ_TRADER_NOT_FOUND.
bool AccountKnown(const TClassAPI& session, const std::string& account) {
  return session.TraderAccountQ && session.TraderAccountQ->ItemByKey(Trim(account)) != nullptr;
}

// The checks of the position exports after no contracts (10, answered before the contract
// is looked up): an unknown account 9, an unknown contract 22. Only the last zeroes the
// caller's output (`ZeroOnUnknownContract`).
int PositionChecks(const TClassAPI& session, const std::string& account, const TContractItem* contract) {
  // The account is tested first, so a call with both an unknown account and an unknown contract
  // gets NQ_TRADER_NOT_FOUND, and ZeroOnUnknownContract then leaves its output alone.
  if (!AccountKnown(session, account)) return NQ_TRADER_NOT_FOUND;
  if (contract == nullptr) return NQ_UNKNOWN_CONTRACT;
  return NQ_SUCCESS;
}

int ZeroOnUnknownContract(int status, void* output, std::size_t size) {
  if (status == NQ_UNKNOWN_CONTRACT) SafeZeroMemory(output, size);
  return status;
}

std::string ContractForTrace(const CallerContractNames& names) {
  return names.exchange + "\\" + names.commodity + "\\" + names.date;
}

void TraceDebugging(const std::string& text) {
  // The switch decides only whether the line is written; callers build the text either way.
  if (DebugOn(kDebugging)) TraceLine(text);
}

void WritePosition(double pl, std::int32_t buys, std::int32_t sells, TPositionRec& record) {
  WriteRecordText(record.Profit, RecordNumberText(pl));
  record.Buys = buys;
  record.Sells = sells;
}

// Toward zero to 4 decimals; a value too large to scale stays as it is.
double CutToFourDecimals(double pl) {
  if (pl == 0) return pl;
  // Scaling, truncating and dividing back drops the digits past the fourth: 1.23456 becomes
  // 12345.6, then 12345, then 1.2345, and -1.23456 becomes -1.2345. When TruncToInt64 gives no
  // value, pl is returned whole.
  const auto scaled = TruncToInt64(pl * 10000);
  return scaled ? static_cast<double>(*scaled) / 10000 : pl;
}

// The fill lock is taken after the model lock, as everywhere.
template <class Body>
int WithFills(Body&& body) {
  return WithLoggedOnSession([&](TClassAPI& session) {
    // Without a queue the body still runs, with a null pointer and no fill lock, so each body
    // decides its own answer: nqCountFills gives 0 and success, nqGetFill gives NQ_INVALID_INDEX.
    if (!session.FillQ) return body(session, static_cast<TFillQ*>(nullptr));
    // Held until the body returns, so the count, the index test and the read of a fill see the
    // same queue; a TFill pointer must not be kept past it.
    FillQueueLock lock(*session.FillQ);
    return body(session, session.FillQ.get());
  });
}

// A fill ID longer than the record's field reaches the caller cut to the field (a position's
// ID with long names does), and is read cut to the width: such a text finds the one fill whose
// ID it begins.
const TFill* FindCutFillID(TFillQ& fills, const std::string& id) {
  // The field leaves one byte for the NUL, so a shorter text cannot be the result of cutting an ID
  // to it and is not tried as a prefix.
  if (id.size() < sizeof(TFillRec::FillID) - 1) return nullptr;
  const TFill* found = nullptr;
  for (std::int32_t i = 0; i < fills.Count(); ++i) {
    const TFill* fill = fills.ItemAt(i);
    // Skips fills whose ID is no longer than the text, since nothing was cut from them, and those
    // that do not begin with it.
    if (fill->FillID.size() <= id.size() || fill->FillID.compare(0, id.size(), id) != 0) continue;
    // A second match makes the text ambiguous; no fill is returned rather than the first one
    // found.
    if (found != nullptr) return nullptr;
    found = fill;
  }
  return found;
}

void NoFill(TFillRec& record) {
  SafeZeroMemory(&record, sizeof record);
  // Marks the record as holding no fill, because 0 is the index of the first fill.
  record.Index = -1;
}

}  // namespace

extern "C" {

NQ_EXPORT int32_t NQ_CALL nqCountFills(int32_t* count) {
  return GuardedExport("nqCountFills", [&] {
    std::int32_t& out = OutArgument(count);
    // Set before the logon test, so a refused call reports 0 fills and the trace below has a
    // defined number.
    out = 0;
    const int result = WithFills([&](TClassAPI&, TFillQ* fills) {
      out = fills != nullptr ? fills->Count() : 0;
      return NQ_SUCCESS;
    });
    TraceCall("nqCountFills " + std::to_string(out));
    return result;
  });
}

NQ_EXPORT int32_t NQ_CALL nqGetFill(int32_t index, TFillRec* fill) {
  return GuardedExportZeroing("nqGetFill", fill, sizeof(TFillRec), [&] {
    TFillRec& record = OutArgument(fill);
    const int result = WithFills([&](TClassAPI&, TFillQ* fills) {
      if (fills == nullptr || index < 0 || index >= fills->Count()) {
        NoFill(record);
        return NQ_INVALID_INDEX;
      }
      BuildFillRecord(*fills->ItemAt(index), index, record);
      return NQ_SUCCESS;
    });
    TraceCall("nqGetFill rec " + std::to_string(index) + "=" + std::to_string(result) + ": " +
              ReadRecordText(record.OrderID, sizeof record.OrderID) + " " +
              ReadRecordText(record.TimeFilled, sizeof record.TimeFilled));
    return result;
  });
}

NQ_EXPORT int32_t NQ_CALL nqGetFillByID(const char* fillID, TFillRec* fill) {
  return GuardedExportZeroing("nqGetFillByID", fill, sizeof(TFillRec), [&] {
    TFillRec& record = OutArgument(fill);
    const std::string id = Trim(CallerText(fillID, kFillIDWidth));
    return WithFills([&](TClassAPI&, TFillQ* fills) {
      const TFill* found = nullptr;
      // A blank ID is not looked up and ends as not found.
      if (fills != nullptr && !id.empty()) {
        // The lookups run from exact to loose: the ID as given, the ID as kept for netted and
        // retained fills, then the scan for a cut ID, so a prefix match cannot hide an exact one.
        found = fills->FindFill(id);
        // A netted or retained fill is kept under its ID with the byte 255 in front.
        if (found == nullptr) found = fills->FindFill("\xFF" + id);
        if (found == nullptr) found = FindCutFillID(*fills, id);
      }
      if (found == nullptr) {
        NoFill(record);
        return NQ_INVALID_INDEX;
      }
      // The index is looked up under the same fill lock as the record, so it fits the fill copied
      // beside it and works with nqGetFill while the queue stays unchanged.
      BuildFillRecord(*found, fills->IndexOfItem(found), record);
      return NQ_SUCCESS;
    });
  });
}

NQ_EXPORT int32_t NQ_CALL nqGetContractPosition(const char* exchange, const char* contractName,
                                                const char* contractDate, const char* traderAccount,
                                                TPositionRec* position) {
  return GuardedExportZeroing("nqGetContractPosition", position, sizeof(TPositionRec), [&] {
    TPositionRec& record = OutArgument(position);
    const CallerContractNames names = ReadNames(exchange, contractName, contractDate);
    const std::string account = CallerText(traderAccount, kAccountWidth);
    TraceDebugging("Start : nqGetContractPosition: " + ContractForTrace(names) + " Trader: " + account);
    return WithNamedContractOfQueue(names, [&](TClassAPI& session, TContractItem* contract) {
      if (const int status = PositionChecks(session, account, contract); status != NQ_SUCCESS) {
        return ZeroOnUnknownContract(status, &record, sizeof record);
      }
      PositionContext& context = PositionsOf(session);
      ContractPosition found;
      double pl = 0;
      // A contract without position data is no error: found and pl keep their initial values and
      // the call succeeds with them.
      if (const TTraderPosition* positions = contract->FindPositions()) {
        const bool granted = session.OptionMarginGranted();
        found = positions->GetContractPos(context, account);
        pl = found.PL;
        // With option margin granted, an option's open profit is applied by side. Take a profit of
        // 12.5 and an open profit of 2.5: an open short stays 12.5, an open long becomes 10, and
        // the remaining cases, such as no open lots, become 15.
        if (granted && contract->IsOption()) {
          const double open = positions->GetOpenPositionPL(context, account, granted).PL;
          const bool openLots = positions->GetOpenLots(account) > 0;
          const std::uint8_t side = positions->GetSide(account);
          if (side == kSideSell && openLots) {
            // A short option's profit stands as it is.
          } else if (side == kSideBuy && openLots) {
            pl -= open;
          } else {
            pl += open;
          }
        }
      }
      // The cut comes after the option adjustment, so it acts on the final sum. nqGetOpenPosition
      // and nqGetTotalPosition write their profit without it.
      WritePosition(CutToFourDecimals(pl), found.Buys, found.Sells, record);
      TraceCall("End : nqGetContractPosition " + names.commodity + " " + names.date + " " +
                ReadRecordText(record.Profit, sizeof record.Profit));
      return NQ_SUCCESS;
    });
  });
}

NQ_EXPORT int32_t NQ_CALL nqGetOpenPosition(const char* exchange, const char* contractName,
                                            const char* contractDate, const char* traderAccount,
                                            TPositionRec* position) {
  return GuardedExportZeroing("nqGetOpenPosition", position, sizeof(TPositionRec), [&] {
    TPositionRec& record = OutArgument(position);
    const CallerContractNames names = ReadNames(exchange, contractName, contractDate);
    const std::string account = CallerText(traderAccount, kAccountWidth);
    TraceDebugging("Start : nqGetOpenPosition: " + ContractForTrace(names) + " Trader: " + account);
    return WithNamedContractOfQueue(names, [&](TClassAPI& session, TContractItem* contract) {
      if (const int status = PositionChecks(session, account, contract); status != NQ_SUCCESS) {
        return ZeroOnUnknownContract(status, &record, sizeof record);
      }
      OpenPosition open;
      if (const TTraderPosition* positions = contract->FindPositions()) {
        // The flag is the reverse of the grant: false when option margin is granted.
        // nqGetContractPosition asks for the open profit with true in its granted case, so the two
        // calls are not interchangeable.
        open = positions->GetOpenPositionPL(PositionsOf(session), account, !session.OptionMarginGranted());
      }
      WritePosition(open.PL, open.Long, open.Short, record);
      TraceCall("End : nqGetOpenPosition " + names.commodity + " " + names.date);
      return NQ_SUCCESS;
    });
  });
}

NQ_EXPORT int32_t NQ_CALL nqGetTotalPosition(const char* traderAccount, TPositionRec* position) {
  return GuardedExportZeroing("nqGetTotalPosition", position, sizeof(TPositionRec), [&] {
    TPositionRec& record = OutArgument(position);
    const std::string account = CallerText(traderAccount, kAccountWidth);
    return WithLoggedOnSession([&](TClassAPI& session) {
      // Keeps the order of the contract exports: no contracts first, then the account. With no
      // contract named, NQ_UNKNOWN_CONTRACT does not arise from these checks.
      if (CountOf(session.ContractQ) == 0) return NQ_NO_DATA;
      if (!AccountKnown(session, account)) return NQ_TRADER_NOT_FOUND;
      const ContractPosition total = GetTotalPos(PositionsOf(session), account, true);
      WritePosition(total.PL, total.Buys, total.Sells, record);
      TraceCall("nqGetTotalPosition " + account + ReadRecordText(record.Profit, sizeof record.Profit));
      return NQ_SUCCESS;
    });
  });
}

NQ_EXPORT int32_t NQ_CALL nqGetAveragePrice(const char* exchange, const char* contractName,
                                            const char* contractDate, const char* traderAccount,
                                            char* price) {
  return GuardedExportZeroing("nqGetAveragePrice", price, kAveragePriceWidth, [&] {
    char& out = OutArgument(price);
    const CallerContractNames names = ReadNames(exchange, contractName, contractDate);
    const std::string account = CallerText(traderAccount, kAccountWidth);
    return WithNamedContractOfQueue(names, [&](TClassAPI& session, TContractItem* contract) {
      if (const int status = PositionChecks(session, account, contract); status != NQ_SUCCESS) {
        return ZeroOnUnknownContract(status, &out, kAveragePriceWidth);
      }
      const TTraderPosition* positions = contract->FindPositions();
      // The number is written into a local array of the exact width and then copied whole, because
      // the caller's pointer carries no array size; all 21 bytes of the buffer are overwritten.
      char text[kAveragePriceWidth];
      WriteRecordText(text, RecordNumberText(positions != nullptr ? positions->GetAveragePrice(account) : 0));
      std::memcpy(&out, text, sizeof text);
      TraceCall("nqGetAveragePrice " + names.commodity + " " + names.date + " " + ReadRecordText(text, sizeof text));
      return NQ_SUCCESS;
    });
  });
}

NQ_EXPORT int32_t NQ_CALL nqgetConsolidatedPosition(const char* exchange, const char* contractName,
                                                    const char* contractDate, const char* traderAccount,
                                                    int32_t type, TFillRec* fill) {
  return GuardedExportZeroing("nqgetConsolidatedPosition", fill, sizeof(TFillRec), [&] {
    TFillRec& record = OutArgument(fill);
    const CallerContractNames names = ReadNames(exchange, contractName, contractDate);
    const std::string account = CallerText(traderAccount, kAccountWidth);
    TraceDebugging("Start : nqGetConsolidatedPosition: " + names.commodity + "\\" + account);
    return WithNamedContract(names, [&](TClassAPI& session, TContractItem* contract) {
      // A contract that is not found gives NQ_NO_DATA here, where nqGetContractPosition gives
      // NQ_UNKNOWN_CONTRACT.
      if (contract == nullptr) return NQ_NO_DATA;
      if (!AccountKnown(session, account)) return NQ_TRADER_NOT_FOUND;
      // An account without a position record in the contract has a zero start-of-day
      // position.
      TSODPosition position;
      if (const TTraderPosition* positions = contract->FindPositions()) {
        if (const TPositionRecord* held = positions->Find(account)) {
          // Type 1 picks the carried position; every other value picks the reported one, though of
          // those only 0 goes on to be written below.
          position = type == 1 ? held->Netted.CarriedSOD : held->Netted.ReportedSOD;
        }
      }
      // For a type other than 0 and 1 the call still succeeds, with no position written to the
      // record.
      if (type == 0 || type == 1) {
        WriteConsolidatedPosition(contract->ExchangeStr(), contract->CommodityStr(), position, record);
      }
      TraceCall("End : nqGetConsolidatedPosition: " + names.commodity + "\\" + account);
      return NQ_SUCCESS;
    });
  });
}

}  // extern "C"
