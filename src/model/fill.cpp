/*
 * Keeps a fill's stored properties, its link to a contract and its life cycle. The contract is
 * held as a pointer plus a set of names: reading fills in only the names, SetContract supplies the
 * pointer, and writing takes the names from the contract when there is one. Status changes queue a
 * callback, and purging takes the fill out of its queue, which ends its life.
 */
#include "model/fill.h"

#include "base/callback_builders.h"
#include "base/number_text.h"
#include "model/contract_item.h"
#include "model/fill_queue.h"

namespace razadur {
namespace {

// A text shorter than the width comes back whole; with width 8, "123456789" becomes "12345678".
std::string Cut(std::string_view text, std::size_t width) {
  return std::string(text.substr(0, width));
}

// A stored short text: longer values (from a damaged or foreign file) are cut to the width.
template <auto Member, std::size_t Width>
PropertyInfo ShortTextProperty(std::string_view name) {
  // Only the setter of the plain property is replaced, so a loaded text meets the same limit as
  // one set through the SetDate and SetTime methods.
  PropertyInfo info = FieldProperty<Member>(name);
  info.setString = [](TStreamable& item, std::string value) {
    static_cast<TFill&>(item).*Member = Cut(value, Width);
  };
  return info;
}

// Loading goes through SetAccountName, so a stored name is trimmed like one set in code.
PropertyInfo AccountNameProperty() {
  PropertyInfo info = FieldProperty<&TFill::AccountName>("AccountName");
  info.setString = [](TStreamable& item, std::string value) { static_cast<TFill&>(item).SetAccountName(value); };
  return info;
}

}  // namespace

TFill::~TFill() = default;

const PropertyTable& TFill::Properties() const {
  static const PropertyTable table(
      &TUUIDStreamable::Properties(),
      {
          AccountNameProperty(),
          FieldProperty<&TFill::BuySell, 0, kMaxPurchase>("BuySell"),
          FieldProperty<&TFill::CounterParty>("CounterParty"),
          ShortTextProperty<&TFill::DateFilled, kFillDateLength>("DateFilled"),
          ShortTextProperty<&TFill::DateHostReceived, kFillDateLength>("DateHostReceived"),
          FieldProperty<&TFill::ExchangeFillID>("ExchangeFillID"),
          FieldProperty<&TFill::ExchangeOrderID>("ExchangeOrderID"),
          FieldProperty<&TFill::ExchangeRawPrice>("ExchangeRawPrice"),
          FieldProperty<&TFill::ExecutionID>("ExecutionID"),
          FieldProperty<&TFill::FillID>("FillID"),
          FieldProperty<&TFill::FillSubType>("FillSubType"),
          FieldProperty<&TFill::FillType, 0, kMaxFillType>("FillType"),
          FieldProperty<&TFill::IsEODFill>("IsEODFill"),
          FieldProperty<&TFill::IsSODFill>("IsSODFill"),
          FieldProperty<&TFill::Lots>("Lots"),
          FieldProperty<&TFill::OrderID>("OrderID"),
          FieldProperty<&TFill::Price>("Price"),
          FieldProperty<&TFill::FillStatus, 0, kMaxFillStatus>("Status"),
          ShortTextProperty<&TFill::TimeFilled, kFillTimeLength>("TimeFilled"),
          ShortTextProperty<&TFill::TimeHostReceived, kFillTimeLength>("TimeHostReceived"),
          FieldProperty<&TFill::UserName>("UserName"),
      });
  return table;
}

void TFill::SetAccountName(std::string_view name) { AccountName = Trim(name); }
void TFill::SetDateFilled(std::string_view text) { DateFilled = Cut(text, kFillDateLength); }
void TFill::SetTimeFilled(std::string_view text) { TimeFilled = Cut(text, kFillTimeLength); }
void TFill::SetDateHostReceived(std::string_view text) { DateHostReceived = Cut(text, kFillDateLength); }
void TFill::SetTimeHostReceived(std::string_view text) { TimeHostReceived = Cut(text, kFillTimeLength); }

void TFill::SetContract(TContractItem* contract) {
  Contract = contract;
  // The pointer must be set first, because ContractNames reads it; a null contract leaves the
  // earlier names in place.
  if (contract != nullptr) storedNames_ = ContractNames();
}

// A known contract wins over the stored names, so these count only while the pointer is null.
StoredContractKey TFill::ContractNames() const {
  return Contract != nullptr ? ContractKeyOf(Contract) : storedNames_;
}

std::string TFill::Key() const {
  // The prefix keeps a netted fill with ID "17" apart from an ordinary fill with ID "17" in the
  // same queue.
  if (FillType == TFillType::fltpNETTED || FillType == TFillType::fltpRETAINED) return "\xFF" + FillID;
  return FillID;
}

// Retained fills report their order ID like ordinary ones, although Key groups them with the
// netted fills.
std::string TFill::CallbackOrderID() const {
  switch (FillType) {
    case TFillType::fltpFILL:
    case TFillType::fltpRETAINED: return OrderID;
    case TFillType::fltpEXTERNAL: return "EXTERNAL";
    case TFillType::fltpNETTED: return "NETTED";
    default: return "ILLEGAL";
  }
}

void TFill::WriteExtra(TMemoryStream& stream) const { WriteContractKey(stream, ContractNames()); }

void TFill::ReadExtra(TMemoryStream& stream) {
  storedNames_ = ReadContractKey(stream);
  // A pointer left from before would outrank the names just read in ContractNames.
  Contract = nullptr;
}

// `queue_` is not copied: being in a queue belongs to the one object, not to its contents.
void TFill::CopyExtraFrom(const TStreamable& source) {
  const auto& other = static_cast<const TFill&>(source);
  Contract = other.Contract;
  storedNames_ = other.storedNames_;
}

void TFill::Activate(bool /*notify*/) {
  Status = kStatusActive;
  QueueFillCallback(OrderID, FillID);
}

void TFill::Deactivate(bool /*notify*/) {
  Status = kStatusInactive;
  QueueFillCallback(OrderID, FillID);
}

void TFill::Expire() {
  SetTimeStamp(kStampDeleted);
  Status = kStatusExpired;
  QueueFillCallback(OrderID, FillID);
}

bool TFill::Purge(DateTime limit) {
  // A fill that is in no queue has nothing to be taken from, so it reports false even when its
  // time has come.
  if (!IsPurgeable(limit) || queue_ == nullptr) return false;
  // The queue hands the fill over; it is freed when `self` goes.
  std::unique_ptr<TFill> self = queue_->Take(this);
  // The result is worked out before `self` frees this object on return, so no member may be used
  // after Take.
  return self != nullptr;
}

}  // namespace razadur
