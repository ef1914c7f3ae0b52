// The order reports on arbitrary bytes: an input is a run of reports cut at the byte 0xFE,
// applied in turn to a model with one contract ("EXA", "WHEAT", "MAR27"), one account ("ACC")
// and one order type, emptied of orders before each input. Each report's first byte picks the
// form (bit 0: a host 3601 parsed from the rest, else the fixed-width form read as it is), the
// environment (bit 1: 'G', with its ORPI rule), a download (bit 2) and the UUID rights (bit
// 3). No read past a report; every order kept has a status within the enumeration, an ID of
// at most ten characters, a reference of at most 25 and finite prices, and the watch lists
// hold only live entries.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "base/callback_queue.h"
#include "link/order_message.h"
#include "link/tag_value_fields.h"
#include "model/commodity_queue.h"
#include "model/contract_queue.h"
#include "model/contract_template.h"
#include "model/exchange_queue.h"
#include "model/fill_queue.h"
#include "model/model_context.h"
#include "model/model_positions.h"
#include "model/order_queue.h"
#include "model/order_type_queue.h"
#include "model/trader_account_queue.h"
#include "model/user_message_queue.h"
#include "session/session.h"
#include "order_queue_checks.h"
#include "wheat_future.h"

namespace {

using namespace razadur;

struct OrderWorld {
  TClassAPI session;

  OrderWorld() {
    SetCurrentModel(&session);
    session.ExchangeQ = std::make_unique<TExchangeQ>();
    session.CommodityQ = std::make_unique<TCommodityQ>();
    session.ContractQ = std::make_unique<TContractQ>();
    session.FillQ = std::make_unique<TFillQ>(session.PositionModel.get());
    session.UserMessageQ = std::make_unique<TUserMessageQ>();
    AddWheatFuture(session);
    session.NotifyAllMessages = true;
  }

  // No orders, the one account and order type, nothing queued: each input starts alike.
  void Reset() {
    session.OrderQ = std::make_unique<TOrderQ>(session.OrderModel.get());
    session.UserMessageQ->Clear();
    ClearCallbacks();
    session.OrderTypeQ = std::make_unique<TOrderTypeQ>();
    auto limit = std::make_unique<TOrderTypeItem>();
    limit->SetExchangeName("EXA");
    limit->Name = "LIMIT";
    limit->OrderTypeID = 2;
    session.OrderTypeQ->AddItem(std::move(limit));
    session.TraderAccountQ = std::make_unique<TTraderAccountQ>();
    session.Downloading = true;
    session.TraderAccountQ->FindOrAdd("ACC");
    session.Downloading = false;
  }
};

void Apply(TClassAPI& session, const std::uint8_t* data, std::size_t size) {
  if (size == 0) return;
  session.Environment = (data[0] & 2) != 0 ? 'G' : 'C';
  session.Downloading = (data[0] & 4) != 0;
  session.VLOK = (data[0] & 8) != 0;
  // An exact copy, so that a read past the report's end is caught.
  const std::vector<std::uint8_t> message(data + 1, data + size);
  if ((data[0] & 1) != 0) {
    TFieldsList fields;
    fields.SetFieldsFromBuffer(reinterpret_cast<const char*>(message.data()), message.size());
    TMOrder(session).ReceiveFields(fields);
  } else {
    TMOrder(session).Receive(message.data(), static_cast<int>(message.size()));
  }
  CheckOrderQueue(*session.OrderQ);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static OrderWorld world;
  world.Reset();
  std::size_t start = 0;
  for (std::size_t i = 0; i <= size; ++i) {
    if (i == size || data[i] == 0xFE) {
      Apply(world.session, data + start, i - start);
      start = i + 1;
    }
  }
  return 0;
}
