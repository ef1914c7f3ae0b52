// TFill: one execution that the host reported for an order, or a start- or end-of-day
// position carried as a netted fill.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "model/contract_key.h"
#include "model/order_status.h"
#include "model/streamable.h"

namespace razadur {

class TContractItem;
class TFillQ;

enum class TFillType : std::uint8_t {
  fltpIllegal = 0,
  fltpFILL = 1,
  fltpEXTERNAL = 2,
  fltpNETTED = 3,
  fltpUNDEFINED = 4,
  fltpRETAINED = 5,
};
inline constexpr std::int32_t kMaxFillType = 5;

enum class TFillStatus : std::uint8_t { flIllegal = 0,
                                        flNORMAL = 1,
                                        flORPI = 2 };
inline constexpr std::int32_t kMaxFillStatus = 2;

inline constexpr std::size_t kFillDateLength = 8;
inline constexpr std::size_t kFillTimeLength = 6;

class TFill : public TUUIDStreamable {
 public:
  TFill() = default;
  ~TFill() override;

  // The trader account's name, trimmed; the account is looked up where it is needed.
  std::string AccountName;
  TPurchase BuySell = TPurchase::Illegal;
  std::string CounterParty;
  std::string DateFilled;
  std::string DateHostReceived;
  std::string ExchangeFillID;
  std::string ExchangeOrderID;
  std::string ExchangeRawPrice;
  std::string ExecutionID;
  std::string FillID;
  std::int32_t FillSubType = 0;
  TFillType FillType = TFillType::fltpIllegal;
  bool IsEODFill = false;
  bool IsSODFill = false;
  std::int32_t Lots = 0;
  std::string OrderID;
  double Price = 0;
  // The stored property "Status"; TUUIDStreamable::Status is the life-cycle status.
  TFillStatus FillStatus = TFillStatus::flIllegal;
  std::string TimeFilled;
  std::string TimeHostReceived;
  std::string UserName;

  // Not owned; nullptr when the contract is unknown.
  TContractItem* Contract = nullptr;

  void SetAccountName(std::string_view name);
  // At most 8 and 6 characters, as the stored short texts hold.
  void SetDateFilled(std::string_view text);
  void SetTimeFilled(std::string_view text);
  void SetDateHostReceived(std::string_view text);
  void SetTimeHostReceived(std::string_view text);

  // The contract and the names that the data file keeps for it; the names stay with the fill
  // while the contract is not known, so that a save writes them back unchanged.
  void SetContract(TContractItem* contract);
  StoredContractKey ContractNames() const;
  const StoredContractKey& StoredContractNames() const { return storedNames_; }

  // The fill's key in the fill queue: the fill ID, with the byte 255 in front for netted and
  // retained fills.
  std::string Key() const;
  // The order ID of the fill callback: "EXTERNAL", "NETTED", the fill's order ID, or
  // "ILLEGAL" for a type that gets no callback.
  std::string CallbackOrderID() const;

  std::unique_ptr<TStreamable> Create() const override { return std::make_unique<TFill>(); }
  std::string_view ClassName() const override { return "TFill"; }
  const PropertyTable& Properties() const override;
  void WriteExtra(TMemoryStream& stream) const override;
  // Reads the contract's names only; the fill queue resolves them once the whole section is
  // read and checked.
  void ReadExtra(TMemoryStream& stream) override;

  void Activate(bool notify) override;
  void Deactivate(bool notify) override;
  void Expire() override;
  // Takes the fill out of its queue and frees it when purgeable; true then, and the fill must
  // not be touched again.
  bool Purge(DateTime limit) override;

 protected:
  void CopyExtraFrom(const TStreamable& source) override;

 private:
  friend class TFillQ;
  TFillQ* queue_ = nullptr;
  StoredContractKey storedNames_;
};

}  // namespace razadur
