// The reference-data and report messages on arbitrary bytes, through the dispatcher's tables:
// an input is a run of messages cut at the byte 0xFE, applied in turn to a model that starts
// with one contract ("EXA", "WHEAT", "MAR27") and one account ("ACC"). Each message's first
// byte picks the form (bit 0: a host message, else fixed width), a download (bit 1) and, by
// the rest of its bits, the code; the fixed-width form is the four-digit code and then the
// bytes as they are, the host form "Msg", the code and the bytes parsed as fields. No read
// past a message; a message adds at most a few items to any queue, every order type names an
// exchange, and every contract added by the host has its template.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "base/callback_queue.h"
#include "link/fixed_width.h"
#include "link/message_dispatch.h"
#include "link/tag_value_fields.h"
#include "model/commodity_queue.h"
#include "model/contract_queue.h"
#include "model/contract_template.h"
#include "model/exchange_queue.h"
#include "model/margin_rating_queue.h"
#include "model/model_context.h"
#include "model/order_type_queue.h"
#include "model/report_queue.h"
#include "model/trader_account_queue.h"
#include "model/user_message_queue.h"
#include "session/session.h"
#include "wheat_future.h"

namespace {

using namespace razadur;

constexpr int kPriceCodes[] = {23, 24, 25, 30, 31, 46, 47, 48, 52, 53, 54, 55, 58, 59, 60, 82, 83, 87};
constexpr int kHostCodes[] = {3655, 3656, 3657, 3658, 3659, 3660, 3661, 3662, 3663, 3664, 3665,
                              3666, 3667, 3668, 3669, 3673, 3674, 3675, 3679, 3680, 3681};
// Items one message may add to a queue: an exchange with its two automatic order types, a
// commodity, a contract and its template, an account, a rating.
constexpr std::int32_t kMostAddedPerMessage = 3;

struct ReferenceWorld {
  TClassAPI session;

  ReferenceWorld() {
    SetCurrentModel(&session);
    session.ExchangeQ = std::make_unique<TExchangeQ>();
    session.CommodityQ = std::make_unique<TCommodityQ>();
    session.ContractQ = std::make_unique<TContractQ>();
    session.OrderTypeQ = std::make_unique<TOrderTypeQ>();
    session.TraderAccountQ = std::make_unique<TTraderAccountQ>();
    session.ExchangeRateQ = std::make_unique<TExchangeRateQ>();
    session.MarginRatingQ = std::make_unique<TMarginRatingQ>();
    session.ReportQ = std::make_unique<TReportQ>();
    session.ReportTypeQ = std::make_unique<TReportTypeQ>();
    session.UserMessageQ = std::make_unique<TUserMessageQ>();
  }

  // The one contract and account, nothing else: the session's own reset empties the queues.
  void Reset() {
    session.ResetRepository();
    AddWheatFuture(session);
    session.Downloading = true;
    session.TraderAccountQ->FindOrAdd("ACC");
    session.Downloading = false;
    ClearCallbacks();
  }
};

struct Counts {
  std::int32_t exchanges, commodities, contracts, templates, orderTypes, accounts, rates, ratings, reports;
  std::int32_t contractsWithoutTemplate;
};

Counts CountsOf(const TClassAPI& s) {
  std::int32_t withoutTemplate = 0;
  for (std::int32_t i = 0; i < s.ContractQ->Count(); ++i) {
    if (s.ContractQ->ItemAt(i)->ContractTemplate == nullptr) ++withoutTemplate;
  }
  return {s.ExchangeQ->Count(), s.CommodityQ->Count(), s.ContractQ->Count(),
          s.ContractTemplates->Count(), s.OrderTypeQ->Count(), s.TraderAccountQ->Count(),
          s.ExchangeRateQ->Count(), s.MarginRatingQ->Count(), s.ReportQ->Count(),
          withoutTemplate};
}

bool GrewTooMuch(std::int32_t before, std::int32_t after) { return after - before > kMostAddedPerMessage; }

void Check(const TClassAPI& s, const Counts& before, bool host) {
  const Counts after = CountsOf(s);
  if (GrewTooMuch(before.exchanges, after.exchanges) || GrewTooMuch(before.commodities, after.commodities) ||
      GrewTooMuch(before.contracts, after.contracts) || GrewTooMuch(before.templates, after.templates) ||
      GrewTooMuch(before.orderTypes, after.orderTypes) || GrewTooMuch(before.accounts, after.accounts) ||
      GrewTooMuch(before.rates, after.rates) || GrewTooMuch(before.ratings, after.ratings) ||
      GrewTooMuch(before.reports, after.reports)) {
    std::abort();
  }
  for (std::int32_t i = 0; i < s.OrderTypeQ->Count(); ++i) {
    if (s.OrderTypeQ->ItemAt(i)->Exchange == nullptr) std::abort();
  }
  // Only the fixed-width form adds a contract without a template.
  if (host && after.contractsWithoutTemplate > before.contractsWithoutTemplate) std::abort();
}

void Apply(ReferenceWorld& world, const std::uint8_t* data, std::size_t size) {
  if (size == 0) return;
  TClassAPI& session = world.session;
  const bool host = (data[0] & 1) != 0;
  session.Downloading = (data[0] & 2) != 0;
  const std::size_t pick = data[0] >> 2;
  std::string text;
  if (host) {
    const int code = kHostCodes[pick % std::size(kHostCodes)];
    text = "Msg=" + std::to_string(code) + "\x01";
  } else {
    text = FormatMsgCode(kPriceCodes[pick % std::size(kPriceCodes)]);
  }
  text.append(reinterpret_cast<const char*>(data + 1), size - 1);
  // An exact copy, so that a read past the message's end is caught.
  const std::vector<std::uint8_t> message(text.begin(), text.end());
  const Counts before = CountsOf(session);
  try {
    if (host) {
      TFieldsList fields;
      fields.SetFieldsFromBuffer(reinterpret_cast<const char*>(message.data()), message.size());
      const int code = std::stoi(fields.GetFieldValue("Msg", 0));
      if (const HostReceiver receive = HostReceiverOf(code)) receive(session, fields);
    } else {
      const int code = std::stoi(text.substr(0, 4));
      if (const PriceReceiver receive = PriceReceiverOf(code)) {
        receive(session, message.data(), static_cast<int>(message.size()));
      }
    }
  } catch (const std::exception&) {
    // The dispatcher logs what a receiver raises and goes on with the next message.
  }
  Check(session, before, host);
  ClearCallbacks();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static ReferenceWorld world;
  world.Reset();
  std::size_t start = 0;
  for (std::size_t i = 0; i <= size; ++i) {
    if (i == size || data[i] == 0xFE) {
      Apply(world, data + start, i - start);
      start = i + 1;
    }
  }
  return 0;
}
