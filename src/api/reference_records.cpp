/*
 * Copies model items into the fixed-width records handed to callers. Each filler first zeroes the
 * whole record and then writes its fields, so unused leg entries and text fields keep nothing from
 * an earlier call. Fractional values such as prices and tick sizes go out as text through
 * WriteNumberText, which fits the digits to the field. The two contract records share one template
 * and differ in how many legs they can hold. No lock is taken here, so the caller must keep the
 * item from changing during the copy.
 */
#include "api/reference_records.h"

#include <cstring>
#include <string>

#include "base/number_text.h"
#include "base/record_text.h"
#include "model/commodity_queue.h"
#include "model/contract_item.h"
#include "model/exchange_queue.h"
#include "model/order_type_queue.h"
#include "model/trader_account_queue.h"

namespace razadur {
namespace {

// A number in a text field of `Width` bytes: as many digits as fit.
template <std::size_t Width>
void WriteNumberText(char (&field)[Width], double value) {
  // Width is deduced from the array itself, so a field can be resized in the record without a
  // change here. One byte is kept for the terminating null: a field of 21 bytes asks for at most
  // 20 characters.
  WriteRecordText(field, FloatToTextFitting(value, Width - 1));
}

// LegRoom must not exceed the length of the record's Legs array, because it is the only limit that
// keeps the leg loop inside that array.
template <class Record, std::size_t LegRoom>
void FillContractFields(const TContractItem& contract, Record& record) {
  std::memset(&record, 0, sizeof(record));
  WriteRecordText(record.ContractName, contract.CommodityStr());
  WriteRecordText(record.ContractDate, contract.ContractDateName);
  WriteRecordText(record.Exchange, contract.ExchangeStr());
  WriteRecordText(record.ExpiryDate, contract.ExpiryDate());
  WriteRecordText(record.LastTradeDate, contract.LastTradeDate());
  record.NumberOfLegs = contract.Legs();
  record.TicksPerPoint = contract.TicksPerPoint();
  WriteNumberText(record.TickSize, contract.TickSize());
  record.Tradable = YesNo(contract.IsTradable());
  record.Status = contract.Status;
  WriteNumberText(record.MarginRequired, contract.MarginRequired());
  record.ESATemplate = contract.ESATemplate();
  WriteRecordText(record.MarketRef, contract.MarketReference());
  WriteRecordText(record.lnExchange, contract.lnExchange());
  WriteRecordText(record.lnCommodity, contract.lnCommodity());
  WriteRecordText(record.lnContractDate, contract.lnContractDate());
  // A contract with 4 legs fills 2 entries when LegRoom is 2 and 4 entries when it is 16, yet
  // NumberOfLegs is 4 in both records. A reader of the record must therefore limit its own loop to
  // the array. With no legs the loop does not run and the entries stay zero.
  const std::int32_t legs = std::min<std::int32_t>(contract.Legs(), static_cast<std::int32_t>(LegRoom));
  for (std::int32_t leg = 1; leg <= legs; ++leg) {
    // The contract numbers its legs from 1 and the array starts at 0, so leg 1 goes to Legs[0].
    TContractLegRec& target = record.Legs[leg - 1];
    WriteRecordText(target.Field1, contract.GetLeg(leg, 1));
    WriteRecordText(target.Field2, contract.GetLeg(leg, 2));
    WriteRecordText(target.Field3, contract.GetLeg(leg, 3));
    WriteRecordText(target.Field4, contract.GetLeg(leg, 4));
    WriteRecordText(target.Field5, contract.GetLeg(leg, 5));
  }
}

}  // namespace

void FillExchangeRec(const TExchange& exchange, TExchangeRec& record) {
  std::memset(&record, 0, sizeof(record));
  WriteRecordText(record.Name, exchange.Name);
  record.QueryEnabled = YesNo(exchange.QueryEnabled);
  record.AmendEnabled = YesNo(exchange.AmendEnabled);
  // Passed on as its number, unlike the flags around it, which go through YesNo.
  record.StrategyCreator = static_cast<std::int32_t>(exchange.StrategyCreator);
  record.CustomDecimal = YesNo(exchange.CustomDecimal);
  record.Decimals = exchange.Decimals;
  record.TicketType = exchange.TicketType;
  record.RFQA = YesNo(exchange.RFQA);
  record.RFQT = YesNo(exchange.RFQT);
  record.EnableBlock = YesNo(exchange.EnableBlock);
  record.EnableBasis = YesNo(exchange.EnableBasis);
  record.EnableAA = YesNo(exchange.EnableAA);
  record.EnableCross = YesNo(exchange.EnableCross);
  record.Status = exchange.Status;
}

void FillTraderRec(const TTraderAccountItem& account, TTraderRec& record) {
  std::memset(&record, 0, sizeof(record));
  WriteRecordText(record.TraderAccount, account.TraderAccount);
  WriteRecordText(record.BackOfficeID, account.BackOfficeID);
  record.Tradable = YesNo(account.Tradable);
  record.LossLimit = account.LossLimit;
}

void FillOrderTypeRec(const TOrderTypeItem& orderType, TOrderTypeRec& record) {
  std::memset(&record, 0, sizeof(record));
  WriteRecordText(record.Name, orderType.Name);
  // The exchange name goes through the trimming writer, while the other texts of this record are
  // written as the item holds them.
  WriteTrimmedRecordText(record.Exchange, orderType.ExchangeName());
  record.OrderTypeID = orderType.OrderTypeID;
  record.PricesRequired = orderType.PricesRequired;
  record.VolumesRequired = orderType.VolumesRequired;
  record.DatesRequired = orderType.DatesRequired;
  record.AutoCreated = YesNo(orderType.AutoCreated);
  record.TimeTriggered = orderType.TimeTriggered;
  record.RealSynthetic = orderType.RealSynthetic;
  record.GTCFlag = orderType.GTCFlag;
  WriteRecordText(record.TicketType, orderType.TicketType);
}

void FillCommodityRec(const TCommodity& commodity, TCommodityRec& record) {
  std::memset(&record, 0, sizeof(record));
  WriteRecordText(record.Exchange, commodity.ExchangeName());
  WriteRecordText(record.Name, commodity.Name);
  WriteRecordText(record.Currency, commodity.Currency);
  WriteRecordText(record.Group, commodity.Group);
  // The point value and the tick size are texts, but the ticks per point stay an integer, so a
  // caller has to convert the two texts before calculating with them.
  WriteNumberText(record.OnePoint, commodity.OnePoint);
  record.TicksPerPoint = commodity.TicksPerPoint;
  WriteNumberText(record.TickSize, commodity.TickSize);
  record.Status = commodity.Status;
}

void FillContractRec(const TContractItem& contract, TContractRec& record) {
  // LegRoom cannot be deduced from the arguments, so both template arguments are spelled out.
  // Change the 2 together with the size of the record's Legs array.
  FillContractFields<TContractRec, 2>(contract, record);
}

void FillContractRec(const TContractItem& contract, TExtendedContractRec& record) {
  FillContractFields<TExtendedContractRec, 16>(contract, record);
}

void FillAtBestRec(const TAtBest& entry, TAtBestRec& record) {
  std::memset(&record, 0, sizeof(record));
  WriteRecordText(record.Code, entry.Code);
  record.Volume = entry.Volume;
  // The record has room for one character, so only the first is kept: "AB" would give 'A'. An
  // empty kind gives the null character.
  record.Kind = entry.Kind.empty() ? '\0' : entry.Kind[0];
}

void FillAtBestPricesRec(const TContractItem& contract, TAtBestPricesRec& record) {
  std::memset(&record, 0, sizeof(record));
  // Fetched once, so the best prices and the last buyer and seller come from the same market
  // object.
  const TContractMarket& market = contract.Market();
  WriteNumberText(record.Bid, market.AtBestBid);
  WriteNumberText(record.Offer, market.AtBestOffer);
  WriteRecordText(record.LastBuyer, market.LastBuyer);
  WriteRecordText(record.LastSeller, market.LastSeller);
}

void FillSubscriberDepthRec(const TSubscriberDepth& entry, TSubscriberDepthRec& record) {
  std::memset(&record, 0, sizeof(record));
  WriteNumberText(record.Price, entry.Price);
  record.Volume = entry.Volume;
  WriteRecordText(record.Code, entry.Code);
  // Shortened to its first character as in FillAtBestRec, with the null character for an empty
  // kind.
  record.Kind = entry.Kind.empty() ? '\0' : entry.Kind[0];
}

}  // namespace razadur
