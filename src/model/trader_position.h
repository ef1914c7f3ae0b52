// TTraderPosition: the positions of one contract, one record per trader account, with the
// profit in price points accumulated at the fills, and the position and profit questions
// that the exports and the margin calculations ask of a contract.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/netted_fill_list.h"

namespace razadur {

class PositionContext;
class TContractItem;
class TFill;

// A count of lots with more lots added, held at the ends of the 32-bit range: lots come
// from the host, and a sum of them must not wrap.
inline std::int32_t AddLots(std::int32_t total, std::int64_t lots) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(total + lots, INT32_MIN, INT32_MAX));
}

// One trader account's position in a contract.
struct TPositionRecord {
  // The trimmed account name, whole: records are compared on it (a caller's record shows
  // it cut to its field).
  std::string Account;
  // 1 while the open lots are buys, 2 while they are sells.
  std::uint8_t Side = kSideBuy;
  TNettedFillList Netted;
  std::int32_t Buys = 0;
  std::int32_t Sells = 0;
  double LastFillPrice = 0;
  double PendingPrice = 0;
  // Profit accumulated at the fills, in price points.
  double TickPL = 0;
  double PendingPL = 0;
};

struct ContractPosition {
  double PL = 0;
  std::int32_t Buys = 0;
  std::int32_t Sells = 0;
};

struct OpenPosition {
  double PL = 0;
  std::int32_t Long = 0;
  std::int32_t Short = 0;
};

class TTraderPosition {
 public:
  explicit TTraderPosition(TContractItem& contract) : contract_(contract) {}
  TTraderPosition(const TTraderPosition&) = delete;
  TTraderPosition& operator=(const TTraderPosition&) = delete;

  TContractItem& Contract() const { return contract_; }

  // Applies one fill of this contract to its account's record (created when there is none).
  void AddFill(PositionContext& context, const TFill& fill);
  // Resets the account's record and applies the account's fills in this contract again, in
  // time order; creates the record when the account has fills but no record.
  void RecalcAccount(PositionContext& context, std::string_view account);
  // The same for the fill's account when it has a record, which also gives the reported
  // start-of-day long lots back; the start-of-day fill goes first.
  void RebuildAccount(PositionContext& context, const TFill& fill);
  // A start- or end-of-day position fill has been stored or overwritten: the account's record
  // is rebuilt from its fills in time order, the start-of-day fill first, as a load rebuilds
  // it. `reported`, when given, becomes the record's reported start-of-day position first
  // (the record is created for it when there is none).
  void ApplyPositionReport(PositionContext& context, const TFill& fill, const TSODPosition* reported);
  // After a load: the reported start-of-day position, which the data file does not keep, is
  // taken from the account's start-of-day fill until the host reports it again (the side the
  // fill does not carry reads 0).
  void RestoreReportedSOD(const TFill& fill);
  // The end-of-session roll-up's carried position replaces the account's record (when there
  // is one).
  void SetStartOfDay(std::string_view account, std::int32_t buys, std::int32_t sells, double price);
  // Every record as a rebuild starts it (ResetPositionRecord).
  void ResetRecords();

  const TPositionRecord* Find(std::string_view account) const;
  TPositionRecord* Find(std::string_view account);
  std::optional<TPositionRecord> GetTraderPosition(std::string_view account) const;
  const std::vector<std::unique_ptr<TPositionRecord>>& Records() const { return records_; }

  // Each 0 when the account has no record.
  double GetAveragePrice(std::string_view account) const;
  double GetLastFillPrice(std::string_view account) const;
  std::int32_t GetOpenLots(std::string_view account) const;
  std::int32_t GetSells(std::string_view account) const;
  std::uint8_t GetSide(std::string_view account) const;
  std::int32_t GetNetCount(std::string_view account) const;

  // Profit of the account in this contract (in money, by the commodity's point value) valued
  // at the last trade, or at the average open price without one.
  ContractPosition GetContractPos(const PositionContext& context, std::string_view account) const;
  // Profit of the open lots against their average price.
  OpenPosition GetOpenPositionPL(const PositionContext& context, std::string_view account, bool flag) const;

 private:
  enum class Replay { Recalc,
                      Rebuild };
  void ApplyAccountFills(PositionContext& context, std::string_view account, Replay replay);
  TPositionRecord& FindOrAddRecord(std::string_view account);
  bool OptionMode(const PositionContext& context) const;

  TContractItem& contract_;
  std::vector<std::unique_ptr<TPositionRecord>> records_;
};

// Resets a record as a rebuild starts it: no fills, no open lots; its start-of-day positions
// stay.
void ResetPositionRecord(TPositionRecord& record);

}  // namespace razadur
