#include "link/position_messages.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "base/callback_builders.h"
#include "base/date_text.h"
#include "base/host_numbers.h"
#include "base/number_text.h"
#include "base/trace.h"
#include "link/link_session.h"
#include "link/positional_subscription.h"
#include "link/reference_data/reference_common.h"
#include "model/contract_item.h"
#include "model/contract_queue.h"
#include "model/fill.h"
#include "model/fill_queue.h"
#include "model/margin_order_list.h"
#include "model/model_positions.h"
#include "model/netted_fill_list.h"
#include "model/trader_account_queue.h"
#include "model/trader_position.h"
#include "platform/clock.h"

namespace razadur {
namespace {

enum class Report { StartOfDay,
                    EndOfDay };

struct ReportNames {
  const char* routine;
  const char* traceSuffix;
};

ReportNames NamesOf(Report report) {
  return report == Report::StartOfDay ? ReportNames{"TMSODPosition.ReceiveFields", " for SOD Position"}
                                      : ReportNames{"TMEODPosition.ReceiveFields", " for EOD Position"};
}

std::string PositionFillID(const char* prefix, const std::string& account, const std::string& exchange,
                           const std::string& commodity, const std::string& date) {
  return "\xFF" + std::string(prefix) + account + "," + exchange + "," + commodity + "," + date;
}

std::string DebugBlock(Report report, const std::string& exchange, const std::string& commodity,
                       const std::string& date, const TSODPosition& position, const std::string& rawPrice) {
  const std::string price = report == Report::StartOfDay ? FloatToText(position.Price) : rawPrice;
  return std::string(NamesOf(report).routine) + ": " + "\r\n  Exchange Name  " + exchange +
         "\r\n  Contract Name  " + commodity + "\r\n  Contract Date  " + date + "\r\n  Trader Accnt   " +
         position.Account + "\r\n  Long Position  " + IntToText(position.LongLots) + "\r\n  ShortPosition  " +
         IntToText(position.ShortLots) + "\r\n  Option Premium " + FloatToText(position.OptionPremium) +
         "\r\n  Price          " + price;
}

// Both reports: the fill of the position is found by its key (the byte 255 in front of an ID
// that starts with one already) or made; a new one enters the queue and is netted into the
// account's margin orders once; the account's position is rebuilt from its fills.
void ReceivePositionReport(TLinkSession& session, const TFieldsList& fields, Report report) {
  const ReportNames names = NamesOf(report);
  RingScope ring(names.routine);
  if (!session.ContractQ || !session.FillQ || !session.TraderAccountQ) return;
  const std::string exchange = Trim(fields.GetFieldValue("Ex", 0));
  const std::string commodity = Trim(fields.GetFieldValue("C", 0));
  const std::string date = Trim(fields.GetFieldValue("CD", 0));
  std::lock_guard lock(session.ModelLock);
  TContractItem* contract = session.ContractQ->GetContractItem(exchange, commodity, date);
  if (contract == nullptr) {
    TraceLine("Cannot find Contract " + exchange + " \\ " + commodity + " \\ " + date + names.traceSuffix);
    return;
  }
  if (report == Report::StartOfDay) SubscribePositionalContract(session, *contract);

  TSODPosition position;
  position.Account = Trim(fields.GetFieldValue("TA", 0));
  position.LongLots = HostStrToInt(fields.GetFieldValue("Psl", 0), 0);
  position.LongLotsLeft = position.LongLots;
  position.ShortLots = HostStrToInt(fields.GetFieldValue("Pss", 0), 0);
  const std::string rawPrice = fields.GetFieldValue("Pr", 0);
  position.Price = HostStrToFloat(rawPrice, 0);
  position.OptionPremium = HostStrToFloat(fields.GetFieldValue("OPr", 0), 0);
  TraceDebugging(DebugBlock(report, exchange, commodity, date, position, rawPrice));

  const std::string fillID = report == Report::StartOfDay
                                 ? StartOfDayFillID(position.Account, exchange, commodity, date)
                                 : EndOfDayFillID(position.Account, exchange, commodity, date);
  std::unique_ptr<TFill> created;
  TFill* fill = nullptr;
  {
    TFill probe;
    probe.FillID = fillID;
    probe.FillType = TFillType::fltpNETTED;
    fill = session.FillQ->FindFill(probe.Key());
  }
  if (fill == nullptr) {
    created = std::make_unique<TFill>();
    created->FillID = fillID;
    fill = created.get();
  }
  const bool buy = position.LongLots >= 1;
  const std::string yesterday = FormatDateTime("yyyymmdd", platform::Now() - 1);
  {
    // A stored fill changes under the fill lock, which its readers take.
    FillQueueLock fillLock(*session.FillQ);
    fill->SetContract(contract);
    fill->BuySell = buy ? TPurchase::Buy : TPurchase::Sell;
    // A negative position reads as none.
    fill->Lots = std::max(0, buy ? position.LongLots : position.ShortLots);
    fill->Price = position.Price;
    fill->OrderID = "0";
    fill->SetDateFilled(yesterday);
    fill->SetDateHostReceived(yesterday);
    fill->SetTimeFilled("000000");
    fill->SetTimeHostReceived("000000");
    fill->ExchangeOrderID = "NETTED";
    fill->FillType = TFillType::fltpNETTED;
    fill->SetAccountName(position.Account);
    fill->UserName = session.UserName;
    if (report == Report::StartOfDay) fill->IsSODFill = true;
    else fill->IsEODFill = true;
  }

  const bool isNew = created != nullptr;
  if (isNew) {
    AddResult added;
    {
      FillQueueLock fillLock(*session.FillQ);
      added = session.FillQ->Add(std::move(created));
    }
    if (!added.inserted) {
      TraceLine("Fill " + fillID + " is in the fill queue already, dropped");
      return;
    }
  }
  TTraderAccountItem* account = session.TraderAccountQ->FindOrAdd(position.Account);
  if (ModelPositions* positions = session.PositionModel.get()) {
    // A repeated report's position replaces the earlier one as well.
    contract->Positions().ApplyPositionReport(*positions, *fill,
                                              report == Report::StartOfDay ? &position : nullptr);
    // The margin orders take the position once; a repeated report would net it again.
    if (isNew && account != nullptr) AddFillMargin(*positions, *fill);
  }
  // The position counts in the account's total, as it does once the fills are loaded again.
  if (account != nullptr) account->AddContractUnique(contract);
  if (!IsDownloading(session)) QueueFillCallback("NETTED", fillID);
}

}  // namespace

std::string StartOfDayFillID(const std::string& account, const std::string& exchange, const std::string& commodity,
                             const std::string& date) {
  return PositionFillID("OP,", account, exchange, commodity, date);
}

// The exchange is part of it, so that contracts of two exchanges with the same commodity and
// date names keep a position each.
std::string EndOfDayFillID(const std::string& account, const std::string& exchange, const std::string& commodity,
                           const std::string& date) {
  return PositionFillID("CL,", account, exchange, commodity, date);
}

void TMSODPosition::ReceiveFields(const TFieldsList& fields) {
  ReceivePositionReport(session_, fields, Report::StartOfDay);
}

void TMEODPosition::ReceiveFields(const TFieldsList& fields) {
  ReceivePositionReport(session_, fields, Report::EndOfDay);
}

}  // namespace razadur
