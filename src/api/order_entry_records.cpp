/*
 * Copies the caller's fixed-layout order and protection records into value objects with strings of
 * their own, and writes a new order's ID back. The order entry exports read the records first,
 * pass the values to the session's order entry, and write the ID only after success. Nothing is
 * judged on the way: numbers and flag characters are copied as they are, and prices stay text.
 * Once read, the values no longer depend on the caller's memory.
 */
#include "api/order_entry_records.h"

#include <algorithm>
#include <cstring>

#include "base/record_text.h"

namespace razadur {
namespace {

// The array reference lets the compiler supply the width, so a field resized in the record needs
// no change here. A plain pointer would not compile, which prevents a read with the wrong limit.
template <std::size_t Width>
std::string Text(const char (&field)[Width]) {
  return ReadRecordText(field, Width);
}

}  // namespace

// Fields are matched by hand, one line each, so a field added to the record reaches order entry
// only when a line is added here.
TNewOrderValues ReadNewOrderRecord(const TNewOrderRec& record) {
  TNewOrderValues order;
  order.TraderAccount = Text(record.TraderAccount);
  order.OrderType = Text(record.OrderType);
  order.Exchange = Text(record.Exchange);
  order.ContractName = Text(record.ContractName);
  order.ContractDate = Text(record.ContractDate);
  order.BuySell = record.BuySell;
  order.Price = Text(record.Price);
  order.Price2 = Text(record.Price2);
  order.Lots = record.Lots;
  order.LinkedOrder = Text(record.LinkedOrder);
  order.OpenOrClose = record.OpenOrClose;
  order.XRef = record.XRef;
  order.XRefP = record.XRefP;
  order.GoodTillDate = Text(record.GoodTillDate);
  order.TriggerNow = record.TriggerNow;
  order.Reference = Text(record.Reference);
  order.ESARef = Text(record.ESARef);
  order.Priority = record.Priority;
  order.TriggerDate = Text(record.TriggerDate);
  order.TriggerTime = Text(record.TriggerTime);
  order.BatchID = Text(record.BatchID);
  order.BatchType = Text(record.BatchType);
  order.BatchCount = record.BatchCount;
  order.BatchStatus = Text(record.BatchStatus);
  order.ParentID = Text(record.ParentID);
  order.DoneForDay = record.DoneForDay;
  order.BigRefField = Text(record.BigRefField);
  order.SenderLocationID = Text(record.SenderLocationID);
  order.Rawprice = Text(record.Rawprice);
  order.Rawprice2 = Text(record.Rawprice2);
  order.ExecutionID = Text(record.ExecutionID);
  order.ClientID = Text(record.ClientID);
  order.APIM = record.APIM;
  order.APIMUser = Text(record.APIMUser);
  order.YDSPAudit = Text(record.YDSPAudit);
  order.ICSNearLegPrice = Text(record.ICSNearLegPrice);
  order.ICSFarLegPrice = Text(record.ICSFarLegPrice);
  order.MinClipSize = record.MinClipSize;
  order.MaxClipSize = record.MaxClipSize;
  order.Randomise = record.Randomise;
  order.TicketType = Text(record.TicketType);
  order.TicketVersion = Text(record.TicketVersion);
  order.ExchangeField = Text(record.ExchangeField);
  order.BOFID = Text(record.BOFID);
  order.Badge = Text(record.Badge);
  order.LocalUserName = Text(record.LocalUserName);
  order.LocalTraderAccount = Text(record.LocalTraderAccount);
  order.LocalBOF = Text(record.LocalBOF);
  order.LocalOrderID = Text(record.LocalOrderID);
  order.LocalEAC = Text(record.LocalEAC);
  order.RoutingID1 = Text(record.RoutingID1);
  order.RoutingID2 = Text(record.RoutingID2);
  return order;
}

// Each level pairs a price as text with a volume as a number, and the stop's steps are text too.
// No level is checked for being empty or zero here.
TProtectionValues ReadProtectionRecord(const TProtectionRec& record) {
  TProtectionValues protection;
  protection.Pr1Price = Text(record.Pr1Price);
  protection.Pr1Volume = record.Pr1Volume;
  protection.Pr2Price = Text(record.Pr2Price);
  protection.Pr2Volume = record.Pr2Volume;
  protection.Pr3Price = Text(record.Pr3Price);
  protection.Pr3Volume = record.Pr3Volume;
  protection.StType = Text(record.StType);
  protection.StPrice = Text(record.StPrice);
  protection.StSteps1 = Text(record.StSteps1);
  protection.StSteps2 = Text(record.StSteps2);
  return protection;
}

void WriteOrderID(char* buffer, std::string_view id) {
  // A 12-character ID is cut to 10, and the NUL then lands at index 10, the last byte of the
  // buffer. A shorter ID ends right after its own characters, and the bytes behind the NUL are
  // left as they were.
  const std::size_t length = std::min(id.size(), kOrderIDLength);
  std::memcpy(buffer, id.data(), length);
  buffer[length] = '\0';
}

}  // namespace razadur
