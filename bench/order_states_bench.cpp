// Order states received per second: each frame passes the message dispatch, becomes a
// snapshot reconciled into its order's history and queues its order callback. The host's
// tagged form (sent, working, part filled, filled for each order) and the price feed's fixed
// form (acknowledged, working, filled); the figure is the counter "states_per_second". Each
// run starts from an empty order queue and margin list and ends with 2000 orders in one
// contract, whose margin items the tagged form keeps.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/callback_queue.h"
#include "hostsim/tag_value_writer.h"
#include "link/message_dispatch.h"
#include "model/commodity_queue.h"
#include "model/contract_queue.h"
#include "model/contract_template.h"
#include "model/exchange_queue.h"
#include "model/fill_queue.h"
#include "model/model_positions.h"
#include "model/order_queue.h"
#include "model/order_type_queue.h"
#include "model/trader_account_queue.h"
#include "model/user_message_queue.h"
#include "session/session.h"

namespace razadur {
namespace {

// One pass replays 8000 tagged frames (four states an order) or 6000 fixed ones (three).
constexpr int kOrders = 2000;

// Fills with blanks up to the width, and cuts longer text to it, so a field that is too long can't
// shift the ones behind it.
std::string Pad(std::string text, std::size_t width) {
  text.resize(width, ' ');
  return text;
}

// Installs a fresh session holding one exchange, commodity, contract, order type and account, the
// names both frame builders use. The reference stays good after the move because only the owning
// pointer moves; it ends when Run replaces the session.
TClassAPI& BuildSession() {
  auto owned = std::make_unique<TClassAPI>();
  TClassAPI& s = *owned;
  ReplaceSession(std::move(owned));
  s.ExchangeQ = std::make_unique<TExchangeQ>();
  s.CommodityQ = std::make_unique<TCommodityQ>();
  s.OrderTypeQ = std::make_unique<TOrderTypeQ>();
  s.TraderAccountQ = std::make_unique<TTraderAccountQ>();
  s.ContractQ = std::make_unique<TContractQ>();
  s.FillQ = std::make_unique<TFillQ>(s.PositionModel.get());
  s.UserMessageQ = std::make_unique<TUserMessageQ>();
  s.OrderQ = std::make_unique<TOrderQ>(s.OrderModel.get());
  auto commodity = std::make_unique<TCommodity>();
  commodity->SetExchangeName("LME");
  commodity->Name = "CU";
  // The plain pointer is taken before the move, since the unique_ptr is empty afterwards; the
  // contract template and contract below still need it.
  TCommodity* copper = commodity.get();
  s.CommodityQ->AddItem(std::move(commodity));
  // Exchange isn't assigned here, only named, so this line has to follow both SetExchangeName and
  // AddItem.
  copper->Exchange->AddOwner(copper);
  auto futures = std::make_unique<TContractTemplate>();
  futures->commodity = copper;
  futures->ContractType = "F";
  TContractTemplate* futuresTemplate = futures.get();
  s.ContractTemplates->AddItem(std::move(futures));
  auto contract = std::make_unique<TContractItem>();
  contract->ContractTemplate = futuresTemplate;
  contract->ContractDateName = "MAR27";
  contract->DeltaList().SetLegs({{"F", "", "", "", ""}});
  TContractItem* added = contract.get();
  s.ContractQ->Add(std::move(contract));
  copper->AddOwner(added);
  auto limit = std::make_unique<TOrderTypeItem>();
  limit->SetExchangeName("LME");
  limit->Name = "LIMIT";
  limit->OrderTypeID = 2;
  s.OrderTypeQ->AddItem(std::move(limit));
  // The flag is up only while the account is added and is down again before the first frame is
  // dispatched.
  s.Downloading = true;
  s.TraderAccountQ->FindOrAdd("ACC1");
  s.Downloading = false;
  return s;
}

// Lays out each order's four states one after another, so an order is finished before the next
// begins. Seq counts through all frames, while OHSq starts again at 1 for each order: the second
// order's third state has Seq 7 and OHSq 3.
std::vector<std::string> TaggedStates() {
  std::vector<std::string> frames;
  int sequence = 0;
  for (int order = 0; order < kOrders; ++order) {
    const std::string id = std::to_string(100000 + order);
    // The filled lots are running totals, not the size of each fill: 2 and then 5 of the 5 lots
    // ordered.
    const struct {
      const char* status;
      const char* filled;
    } life[] = {{"2", "0"}, {"3", "0"}, {"7", "2"}, {"10", "5"}};
    int historySeq = 0;
    for (const auto& state : life) {
      frames.push_back(hostsim::TagValueWriter("3601")
                           .Add("OID", id)
                           .Add("Sts", state.status)
                           .Add("Fil", state.filled)
                           .Add("Seq", std::to_string(++sequence))
                           .Add("Flg", "1")
                           .Add("TA", "ACC1")
                           .Add("Ex", "LME")
                           .Add("C", "CU")
                           .Add("CD", "MAR27")
                           .Add("OTy", "LIMIT")
                           .Add("EID", "E" + id)
                           .Add("BS", "1")
                           .Add("Pr", "9000.5")
                           .Add("TLt", "5")
                           .Add("ALt", "5")
                           .Add("HRx", "20261226101500")
                           .Add("OHSq", std::to_string(++historySeq))
                           .Text());
    }
  }
  return frames;
}

// Fields have no names or separators here, so the order and width of each Pad call is the format.
// The status, for instance, starts at offset 198 and takes two characters, which is why one-digit
// codes carry a leading blank.
std::vector<std::string> FixedStates() {
  std::vector<std::string> frames;
  for (int order = 0; order < kOrders; ++order) {
    const std::string id = std::to_string(200000 + order);
    const struct {
      const char* code;
      const char* status;
      const char* filled;
    } life[] = {{"0074", " 2", "0"}, {"0072", " 3", "0"}, {"0077", "10", "5"}};
    for (const auto& state : life) {
      std::string text = state.code + Pad(id, 10) + Pad("E" + id, 30) + Pad("USR", 10) + Pad("ACC1", 20) +
                         Pad("LIMIT", 10) + Pad("", 3) + Pad("LME", 10) + Pad("CU", 10) + Pad("MAR27", 50) + "1" +
                         Pad("9000.5", 10) + Pad("0", 10) + Pad("5", 10) + Pad("5", 10) + state.status +
                         Pad(state.filled, 10) + Pad("9000.5", 10);
      // The fields end at 220 characters; blanks fill the rest of the 400.
      frames.push_back(Pad(text, 400));
    }
  }
  return frames;
}

// Dispatches the whole frame list once per iteration. The session is built once, so whatever a
// pass leaves in it must be taken out before the next.
void Run(benchmark::State& state, const std::vector<std::string>& frames, TPriceSource source) {
  TClassAPI& session = BuildSession();
  std::string code;
  for (auto _ : state) {
    for (const std::string& frame : frames) {
      ProcessMessage(session, reinterpret_cast<const std::uint8_t*>(frame.data()), source,
                     static_cast<int>(frame.size()), code);
    }
    // The same order IDs come round in every iteration. Without this clean-up, later passes would
    // meet the orders of earlier ones, and the clean-up itself mustn't count as receive time.
    state.PauseTiming();
    // Has to come before ClearCallbacks, which would empty the queue and make the check fail. It
    // shows that at least one callback was queued, not one for each order.
    if (TakeCallback() == std::nullopt) state.SkipWithError("no order callback was queued");
    ClearCallbacks();
    session.OrderQ->Clear();
    session.UserMessageQ->Clear();
    // The account outlives the iteration, so its margin list would otherwise grow with every pass.
    session.TraderAccountQ->FindOrAdd("ACC1")->MarginOrders.Clear();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(frames.size()));
  state.counters["states_per_second"] =
      benchmark::Counter(static_cast<double>(state.iterations() * frames.size()), benchmark::Counter::kIsRate);
  // The session reference must not be used after this.
  ReplaceSession(nullptr);
}

void BM_TaggedOrderStates(benchmark::State& state) {
  // Static, because the library may call the function several times while it settles the iteration
  // count; the frames are built once, outside the timed loop.
  static const std::vector<std::string> frames = TaggedStates();
  Run(state, frames, TPriceSource::psHost);
}
BENCHMARK(BM_TaggedOrderStates)->Unit(benchmark::kMillisecond);

void BM_FixedWidthOrderStates(benchmark::State& state) {
  static const std::vector<std::string> frames = FixedStates();
  Run(state, frames, TPriceSource::psPriceFeed);
}
BENCHMARK(BM_FixedWidthOrderStates)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace razadur
