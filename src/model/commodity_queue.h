// Commodities (TCommodity in TCommodityQ, keyed by the trimmed exchange and commodity names):
// each hangs below its exchange and carries its contract dates in its owner list.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "model/index_list.h"
#include "model/streamable.h"

namespace razadur {

class TExchange;
class TSubscriptions;

class TCommodity : public TUUIDStreamable {
 public:
  TExchange* Exchange = nullptr;
  std::string Name;
  std::string Currency;
  std::string Group;
  double OnePoint = 0;
  double TickSize = 0;
  std::int32_t TicksPerPoint = 0;
  // Live count of market subscriptions (kept by the subscriptions). It is not carried across
  // a restart, since the subscriptions themselves are not: the stored value is always 0.
  std::int32_t MarketSubscriptionCount = 0;

  std::string ExchangeName() const;
  // Looks the exchange up in the session's exchange queue, adding it when absent.
  void SetExchangeName(std::string_view name);

  std::unique_ptr<TStreamable> Create() const override { return std::make_unique<TCommodity>(); }
  std::string_view ClassName() const override { return "TCommodity"; }
  const PropertyTable& Properties() const override;

  void Activate(bool notify) override;
  void Deactivate(bool notify) override;
  void Expire() override;
  // Purges the contract dates; an expired commodity past the limit whose contract dates were
  // all purged then leaves every list and is freed (true).
  bool Purge(DateTime limit) override;

 private:
  // Deactivates the exchange when none of its commodities is active any more.
  void CheckExchangeDeactivation();
};

class TCommodityQ : public TTypedIndexList<TCommodity> {
 public:
  TCommodityQ();
  static std::string MakeKey(std::string_view exchange, std::string_view commodity);
  std::string GetKey(const TStreamable& item) const override;
  TCommodity* Find(std::string_view exchange, std::string_view commodity) const;
  // The subscriptions a leaving commodity is taken off.
  void SetSubscriptions(TSubscriptions* subscriptions) { subscriptions_ = subscriptions; }

 protected:
  // Owner links are not stored: every loaded commodity is put back under its exchange.
  void AfterLoad() override;
  // A commodity that leaves drops its exchange's link and its templates' references.
  void ItemLeaving(const TStreamable& item) override;

 private:
  TSubscriptions* subscriptions_ = nullptr;
};

}  // namespace razadur
