// Exchanges (TExchange in TExchangeQ, keyed by the untrimmed name): the top of the reference
// data. An exchange's owner list holds its commodities.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "model/index_list.h"
#include "model/streamable.h"

namespace razadur {

enum class TStrategyCreator : std::uint8_t { scNone = 0,
                                             scNORQ = 1,
                                             scStrategyCreator = 2 };

class TExchange : public TUUIDStreamable {
 public:
  std::string Name;
  bool QueryEnabled = false;
  bool AmendEnabled = false;
  TStrategyCreator StrategyCreator = TStrategyCreator::scNone;
  bool EnableBlock = false;
  bool EnableBasis = false;
  bool EnableAA = false;
  bool EnableCross = false;
  bool CustomDecimal = false;
  std::int32_t Decimals = 0;
  char TicketType = '\0';
  bool RFQA = false;
  bool RFQT = false;
  std::string ISO;

  std::unique_ptr<TStreamable> Create() const override { return std::make_unique<TExchange>(); }
  std::string_view ClassName() const override { return "TExchange"; }
  const PropertyTable& Properties() const override;

  void Activate(bool notify) override;
  void Deactivate(bool notify) override;
  void Expire() override;
  // Only an expired exchange whose deleted time has passed purges its commodities; the
  // exchange itself stays in its queue.
  bool Purge(DateTime limit) override;
};

class TExchangeQ : public TTypedIndexList<TExchange> {
 public:
  TExchangeQ();
  std::string GetKey(const TStreamable& item) const override;
  // The exchange of that exact name, created and added when absent.
  TExchange* FindOrAdd(std::string_view name);
};

}  // namespace razadur
