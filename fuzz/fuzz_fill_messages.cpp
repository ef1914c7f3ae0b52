// The fill and position messages on arbitrary bytes: the first byte picks the form (fixed-width
// 0080 read as it is, or a host message parsed from the rest: a start-of-day position for
// "Msg" 3676 or 3677, an end-of-day one for 3702 to 3704, a fill 3602 otherwise) against a
// model with one contract ("EXA", "WHEAT", "MAR27") and one account ("ACC"). No read past the
// message; every stored fill keeps its short texts within their widths and a finite price, a
// position's fill never has negative lots, no position record counts negative lots, and the
// fill queue never holds more fills than messages were given.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "base/callback_queue.h"
#include "base/number_text.h"
#include "link/fill_message.h"
#include "link/position_messages.h"
#include "link/tag_value_fields.h"
#include "model/commodity_queue.h"
#include "model/contract_queue.h"
#include "model/contract_template.h"
#include "model/exchange_queue.h"
#include "model/model_context.h"
#include "model/fill_queue.h"
#include "model/model_positions.h"
#include "model/trader_account_queue.h"
#include "model/trader_position.h"
#include "model/user_message_queue.h"
#include "session/session.h"
#include "wheat_future.h"

namespace {

using namespace razadur;

struct FillWorld {
  TClassAPI session;
  std::size_t messages = 0;

  FillWorld() {
    SetCurrentModel(&session);
    session.ExchangeQ = std::make_unique<TExchangeQ>();
    session.CommodityQ = std::make_unique<TCommodityQ>();
    session.TraderAccountQ = std::make_unique<TTraderAccountQ>();
    session.ContractQ = std::make_unique<TContractQ>();
    session.FillQ = std::make_unique<TFillQ>(session.PositionModel.get());
    session.UserMessageQ = std::make_unique<TUserMessageQ>();
    AddWheatFuture(session);
    session.Downloading = true;
    session.TraderAccountQ->FindOrAdd("ACC");
    session.Downloading = false;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static FillWorld world;
  const bool host = (data[0] & 1) != 0;
  // An exact copy, so that a read past the message's end is caught.
  const std::vector<std::uint8_t> message(data + 1, data + size);
  if (host) {
    TFieldsList fields;
    fields.SetFieldsFromBuffer(reinterpret_cast<const char*>(message.data()), message.size());
    const std::int32_t code = TextToInt(fields.GetFieldValue("Msg", 0)).value_or(0);
    if (code == 3676 || code == 3677) TMSODPosition(world.session).ReceiveFields(fields);
    else if (code >= 3702 && code <= 3704) TMEODPosition(world.session).ReceiveFields(fields);
    else TMFill(world.session).ReceiveFields(fields);
  } else {
    TMFill(world.session).Receive(message.data(), static_cast<int>(message.size()));
  }
  ++world.messages;
  TFillQ& fills = *world.session.FillQ;
  if (static_cast<std::size_t>(fills.Count()) > world.messages) std::abort();
  for (std::int32_t i = 0; i < fills.Count(); ++i) {
    const TFill* fill = fills.ItemAt(i);
    if (fill->DateFilled.size() > kFillDateLength || fill->TimeFilled.size() > kFillTimeLength) std::abort();
    if (!std::isfinite(fill->Price)) std::abort();
    if (fill->ExchangeOrderID == "NETTED" && fill->OrderID == "0" && fill->Lots < 0) std::abort();
    if (const TContractItem* contract = fill->Contract) {
      if (const TTraderPosition* positions = contract->FindPositions()) {
        for (const auto& record : positions->Records()) {
          if (record->Buys < 0 || record->Sells < 0 || record->Netted.TotalLots() < 0) std::abort();
        }
      }
    }
  }
  ClearCallbacks();
  if (world.session.UserMessageQ->Count() > 1000) world.session.UserMessageQ->Clear();
  // Every position report walks the whole fill queue: a long run keeps it small.
  if (fills.Count() > 500) fills.Clear();
  return 0;
}
