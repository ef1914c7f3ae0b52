// The stream reader and section loader on arbitrary bytes: reference-data and contract
// sections in file order. Any outcome but a clean load or a StreamError is a fault.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "session/session.h"
#include "model/commodity_queue.h"
#include "model/contract_queue.h"
#include "model/exchange_queue.h"
#include "model/order_type_queue.h"
#include "model/trader_account_queue.h"

namespace {

// Installs a new session for each input, so nothing loaded by one run reaches the next.
// ContractTemplates is not set here, although the target loads it too.
razadur::TClassAPI& FreshSession() {
  auto session = std::make_unique<razadur::TClassAPI>();
  session->ExchangeQ = std::make_unique<razadur::TExchangeQ>();
  session->CommodityQ = std::make_unique<razadur::TCommodityQ>();
  session->OrderTypeQ = std::make_unique<razadur::TOrderTypeQ>();
  session->TraderAccountQ = std::make_unique<razadur::TTraderAccountQ>();
  session->ExchangeRateQ = std::make_unique<razadur::TExchangeRateQ>();
  session->ContractQ = std::make_unique<razadur::TContractQ>();
  // Ownership moves away here and leaves the local pointer empty, so the reference has to be
  // fetched through Session().
  razadur::ReplaceSession(std::move(session));
  return *razadur::Session();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace razadur;
  TClassAPI& s = FreshSession();
  TMemoryStream stream(std::string(reinterpret_cast<const char*>(data), size));
  // All seven lists read from one stream, each starting where the one before stopped; a changed
  // order would hand sections to the wrong list.
  TIndexList* lists[] = {s.ExchangeQ.get(), s.CommodityQ.get(), s.OrderTypeQ.get(), s.ContractTemplates.get(),
                         s.TraderAccountQ.get(), s.ExchangeRateQ.get(), s.ContractQ.get()};
  // A StreamError skips whatever steps remain; any other exception escapes and counts as a crash.
  try {
    bool first = true;
    for (TIndexList* list : lists) {
      list->LoadFromStream(stream, true, first ? SectionPlace::First : SectionPlace::Later);
      first = false;
    }
    // What was loaded must save and look up cleanly.
    TMemoryStream out;
    // The output is never read back, so only a crash or an escaping exception shows a fault.
    for (TIndexList* list : lists) list->SaveToStream(out, SectionPlace::Later);
    for (std::int32_t i = 0; i < s.ContractQ->Count(); ++i) {
      TContractItem* contract = s.ContractQ->ItemAt(i);
      s.ContractQ->FindByName(contract->ExchangeStr(), contract->CommodityStr(), contract->ContractDateName);
      // Writes slot 5, the last trade, then reads slot 29, the settlement, as loading left it.
      contract->SetPrice(5, "1", 1);
      contract->GetPrice(29);
    }
  } catch (const StreamError&) {
  }
  // Reached after a StreamError as well; s and the list pointers must not be used past this point.
  ReplaceSession(nullptr);
  return 0;
}
