// A contract date (TContractItem): reference values from its template unless its delta list
// overrides them, its legs, and the price cache of 80 slots plus 9 generic slots.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/callback_builders.h"
#include "model/contract_template.h"
#include "model/price_slot.h"
#include "model/streamable.h"

namespace razadur {

class TCommodity;
class TExchange;
class TTraderPosition;

// An entry of a contract's at-best list (codes of the best bidders and offerers).
struct TAtBest {
  std::string Code;
  std::int32_t Volume = 0;
  std::string Kind;
};

// An entry of a contract's subscriber-depth list.
struct TSubscriberDepth {
  double Price = 0;
  std::int32_t Volume = 0;
  std::string Code;
  std::string Kind;
};

// The tags of a contract-date message that a contract reads: its legs' five fields, then its
// own values.
enum class ContractTag : std::uint8_t { X1,
                                        X2,
                                        X3,
                                        X4,
                                        X5,
                                        XD,
                                        LT,
                                        Mar,
                                        ETe,
                                        MkR,
                                        TSz,
                                        TPP,
                                        CTy,
                                        lnEx,
                                        lnC,
                                        lnCD };
inline constexpr std::array<std::string_view, 16> kContractTagTexts = {
    "X1", "X2", "X3", "X4", "X5", "XD", "LT", "Mar", "ETe", "MkR", "TSz", "TPP", "CTy", "lnEx", "lnC", "lnCD"};
constexpr std::string_view ContractTagText(ContractTag tag) { return kContractTagTexts[static_cast<std::size_t>(tag)]; }

// The fields of a contract-date message: the values of a tag by occurrence (from 0).
class ContractFieldSource {
 public:
  virtual ~ContractFieldSource() = default;
  virtual std::int32_t FieldCount(ContractTag tag) const = 0;
  // Empty when absent; a view valid while the source is unchanged.
  virtual std::string_view FieldText(ContractTag tag, std::int32_t occurrence) const = 0;
};

// What the at-best, subscriber-depth and generic price messages keep for a contract: made
// with the first of them, so that the many contracts that never see one carry none of it.
struct TContractMarket {
  double AtBestBid = 0;
  double AtBestOffer = 0;
  std::string LastBuyer;
  std::string LastSeller;
  std::vector<TAtBest> AtBest;
  std::vector<TSubscriberDepth> SubscriberDepth;
  // All zero until a generic price arrives.
  std::array<TPriceSlot, kGenericSlotCount> GenericPrices{};
};

class TContractItem : public TUUIDStreamable {
 public:
  TContractItem();
  ~TContractItem() override;

  // A download makes them by the hundred thousand: they live in a pool of page blocks, so
  // that making one takes neither a page fault nor a growth of the heap of its own.
  static void* operator new(std::size_t bytes);
  static void operator delete(void* item, std::size_t bytes) noexcept;

  // The fields go by size, largest last, so that a hundred thousand contracts carry no
  // padding: the bytes fill the end of the item base.
  std::uint8_t PriceFlags = 0;
  bool FirstFillPriceEntered = false;
  bool LastFillPriceEntered = false;
  bool ForcedSubscription = false;
  PriceCallbackPending PriceUpdatePending;
  std::int32_t MarketStatus = -1;
  // The contract's own market subscriptions; like the commodity's, not carried across a
  // restart (the stored value is always 0).
  std::int32_t OwnMarketSubscriptionCount = 0;
  std::int32_t PriceStatus = 0;
  std::int32_t ExecutionDiff = 0;
  std::int32_t PriceSubscriptionCount = 0;
  std::string ContractDateName;
  double FirstFillPrice = 0;
  double LastFillPrice = 0;
  TContractTemplate* ContractTemplate = nullptr;

  // The market values (all empty while none arrived); EditMarket makes them on first use.
  const TContractMarket& Market() const;
  TContractMarket& EditMarket();
  bool HasMarket() const { return market_ != nullptr; }

  TContractDeltaList& DeltaList() { return deltaList_; }
  const TContractDeltaList& DeltaList() const { return deltaList_; }

  // Price cache.
  // A message that sets several prices reads the clock once (PriceStampNow) and stamps every
  // slot it sets with that time; the forms without a stamp read the clock themselves.
  static TPriceStamp PriceStampNow();
  bool SetPrice(std::size_t slot, std::string_view priceText, std::int32_t volume);
  bool SetPrice(std::size_t slot, std::string_view priceText, std::int32_t volume, const TPriceStamp& stamp);
  // The same with the price read already; `blank` when the text was empty.
  bool SetPriceValue(std::size_t slot, double price, bool blank, std::int32_t volume);
  bool SetPriceValue(std::size_t slot, double price, bool blank, std::int32_t volume, const TPriceStamp& stamp);
  // Slots first to last (inclusive) hold no price; their mask bits are set. Nothing while
  // there is no price array.
  void BlankPriceSlots(std::size_t first, std::size_t last);
  TPriceSlot GetPrice(std::size_t slot) const;
  void ResetPrices(bool notify);
  bool AgePrices();
  void FreePrices();
  bool HasPriceArray() const { return prices_ != nullptr; }
  void SetGenericPrice(std::size_t slot, std::int32_t volume, double price);
  void SetGenericPrice(std::size_t slot, std::int32_t volume, double price, const TPriceStamp& stamp);
  // An all-zero slot while no generic price has arrived.
  TPriceSlot GetGenericPrice(std::size_t slot) const;
  std::uint32_t ChangeMask() const { return changeMask_.load(); }
  // Reads and clears the mask in one step, so no bit set meanwhile is lost.
  std::uint32_t TakeChangeMask() { return changeMask_.exchange(0); }

  // Template values with the delta list's overrides; defaults without a template.
  std::int32_t TicksPerPoint() const;
  double TickSize() const;
  std::string ExpiryDate() const;
  std::string LastTradeDate() const;
  std::string Margin() const;
  double MarginRequired() const;
  char ESATemplate() const;
  std::string MarketReference() const;
  std::string lnExchange() const;
  std::string lnCommodity() const;
  std::string lnContractDate() const;
  std::int32_t Legs() const { return deltaList_.LegCount(); }
  std::string ExchangeStr() const;
  std::string CommodityStr() const;
  TCommodity* Commodity() const;
  TExchange* Exchange() const;
  std::string GetLeg(std::int32_t leg, std::int32_t field) const { return deltaList_.Leg(leg, field); }
  // Exchange 0x01 commodity 0x01 the contract type (field 1 of leg 1).
  std::string TemplateKey() const;
  std::string GetDisplayName() const;
  // Queues a contract record of its exchange, commodity and contract date names.
  void QueueCallback(std::int32_t kind) const;

  // The positions of the trader accounts in this contract, created on first use.
  TTraderPosition& Positions();
  const TTraderPosition* FindPositions() const { return positions_.get(); }
  TTraderPosition* FindPositions() { return positions_.get(); }

  bool IsOption() const;
  bool IsTradable() const;
  bool IsSubscribed() const;
  TContractItem* FindLegContract(std::int32_t leg);
  void SetDeltas(const ContractFieldSource& fields, TContractTemplate* givenTemplate);

  std::unique_ptr<TStreamable> Create() const override { return std::make_unique<TContractItem>(); }
  std::string_view ClassName() const override { return "TContractItem"; }
  const PropertyTable& Properties() const override;
  void WriteExtra(TMemoryStream& stream) const override;
  void ReadExtra(TMemoryStream& stream) override;
  bool SkipExtra(TMemoryStream& stream) const override;
  void Prefetch(bool parts) const override;

  void Activate(bool notify) override;
  void Deactivate(bool notify) override;
  void Expire() override;
  // Purges the orders and fills that hang here; true when the contract itself is purgeable,
  // so that its commodity drops the link. The contract stays in its queue.
  bool Purge(DateTime limit) override;

 protected:
  void CopyExtraFrom(const TStreamable& source) override;

 private:
  static void StampSlot(TPriceSlot& slot, const TPriceStamp& stamp);

  TPriceSlot settlement_ = BlankPriceSlot();
  std::atomic<std::uint32_t> changeMask_{0};
  std::unique_ptr<std::array<TPriceSlot, kPriceSlotCount>> prices_;
  std::unique_ptr<TContractMarket> market_;
  TContractDeltaList deltaList_;
  std::unique_ptr<TTraderPosition> positions_;
};

// Gives the contract pool's spare block back once no contract is left (the library's unload).
void ReleaseContractItemPool();

// Rank of a contract type in the main key: F 4; C and P 10; EF 15; any other 16.
std::int32_t ContractTypeRank(std::string_view type);

}  // namespace razadur
