/*
 * Builds the tagged requests for orders and sends them through the throttle. BuildOrder chooses
 * the fields by message code: a cancellation or status query carries little more than the order's
 * IDs, while a new order or an amendment also takes prices from the contract and figures from the
 * context. All values pass through the text helpers here into the message's own Fields. Send then
 * turns Fields into a frame, so BuildOrder has to run first.
 */
#include "link/order_messages.h"

#include <cmath>
#include <stdexcept>
#include <utility>

#include "base/debug_switches.h"
#include "base/host_numbers.h"
#include "base/number_text.h"
#include "base/trace.h"
#include "model/commodity_queue.h"
#include "model/contract_item.h"
#include "model/order_item.h"
#include "model/order_type_queue.h"
#include "model/trader_account_queue.h"

namespace razadur {
namespace {

// Indexes into the contract's prices. The bid and offer go out beside the order's own price, and
// the offer also stands in for a missing price in the premium.
constexpr std::size_t kBidSlot = 0;
constexpr std::size_t kOfferSlot = 1;

std::string DecimalText(std::int64_t value) { return IntToText(value); }

// The labels of the order dump, in the order of its lines.
constexpr std::pair<std::string_view, std::string_view> kDumpRows[] = {
    {"Msg", "  Message ID      "},
    {"OID", "  NORQ OrderID    "},
    {"TA", "  Trader Accnt    "},
    {"Usr", "  User Name       "},
    {"Ex", "  Exchange Name   "},
    {"C", "  Contract Name   "},
    {"CD", "  Contract Date   "},
    {"OTy", "  Order Type      "},
    {"TID", "  Order Type ID   "},
    {"BS", "  Buy/Sell        "},
    {"TLt", "  Target Lots     "},
    {"Pr", "  Price           "},
    {"Pr2", "  Price 2         "},
    {"PnL", "  Total PL        "},
    {"Mar", "  Margin Required "},
    {"LID", "  Linked Order    "},
    {"XR", "  Client X Ref P  "},
    {"CTX", "  Date ClientSent "},
    {"GTD", "  Good Till Date  "},
    {"Ref", "  Reference       "},
    {"sLoc", "  Sender Location "},
    {"rPr", "  Raw Price       "},
    {"rPr2", "  Raw Price 2     "},
    {"CID", "  Client ID       "},
    {"ERf", "  ESA Reference   "},
    {"MiCS", "  MinClip         "},
    {"MxCS", "  MaxClip         "},
    {"RAN", "  Randomise       "},
};

// Buys count up and sells down, so a sale of 5 lots reaches MarginFigure as -5. The TLt field
// keeps the unsigned count, with the side in BS.
std::int32_t SignedLots(const TOrderItem& item) {
  return item.BuySell == TPurchase::Sell ? -item.TargetLots : item.TargetLots;
}

// Writes straight into the message's field list. It holds only a reference, so it must not outlive
// that message.
class OrderFields {
 public:
  explicit OrderFields(TFieldsSendList& fields) : fields_(fields) {}
  // The tag as a literal's TFieldTag, so that its key is worked out by the compiler.
  void Add(TFieldTag tag, std::string_view value) { fields_.AddField(tag, value, false, -1, -1); }

 private:
  TFieldsSendList& fields_;
};

// Throws instead of passing on a null commodity, so that BuildOrder can use the reference without
// further checks.
const TCommodity& CommodityOf(const TContractItem& contract) {
  const TCommodity* commodity = contract.Commodity();
  if (commodity == nullptr) throw std::runtime_error("order contract has no commodity");
  return *commodity;
}

double SlotPrice(const TContractItem& contract, std::size_t slot) { return contract.GetPrice(slot).Price; }

// The fields from "Ref" to "rRID2" that the new order and the amendment share (the amendment
// leaves out the batch and big-reference fields, which stand between them in a new order).
void AddReferenceFields(OrderFields& out, const TOrderItem& item) {
  out.Add("Ref", item.Reference());
  out.Add("Pri", DecimalText(item.Priority));
  out.Add("TgD", item.TriggerDate + item.TriggerTime);
}

void AddTrailingFields(OrderFields& out, const TOrderItem& item, bool newOrder) {
  out.Add("sLoc", item.SenderLocationID);
  out.Add("rPr", item.Rawprice);
  out.Add("rPr2", item.Rawprice2);
  out.Add("CID", item.ClientID);
  out.Add("ERf", item.ESARef);
  // A new order has already added these two ahead of the batch's big reference block's end, so
  // adding them here as well would write them twice.
  if (!newOrder) {
    out.Add("POD", item.ParentID);
    out.Add("DFD", CharText(item.DoneForDay));
  }
  out.Add("APIM", CharText(item.APIM));
  out.Add("APUr", item.APIMUser);
  out.Add("YDSP", item.YDSPAudit);
  out.Add("INLg", item.ICSNearLegPrice);
  out.Add("IFLg", item.ICSFarLegPrice);
  out.Add("MiCS", DecimalText(item.MinClipSize));
  out.Add("MxCS", DecimalText(item.MaxClipSize));
  out.Add("RAN", CharText(item.Randomise));
  out.Add("TicT", item.TicketType);
  out.Add("TicV", item.TicketVersion);
  // The three price levels and the stop fields go out only when a protection order is first
  // placed; an amendment leaves them out even if the snapshot has them set.
  if (newOrder && item.IsProtectionOrder) {
    out.Add("L1Pr", item.Pr1Price);
    out.Add("L1Vo", DecimalText(item.Pr1Volume));
    out.Add("L2Pr", item.Pr2Price);
    out.Add("L2Vo", DecimalText(item.Pr2Volume));
    out.Add("L3Pr", item.Pr3Price);
    out.Add("L3Vo", DecimalText(item.Pr3Volume));
    out.Add("StOT", item.StType);
    out.Add("StS1", FloatToText(item.StSteps1));
    out.Add("StS2", FloatToText(item.StSteps2));
    out.Add("StLPr", item.StPrice);
  }
  out.Add("EAc", item.ExchangeField);
  out.Add("BOF", item.BOFID);
  out.Add("Bdg", item.Badge);
  out.Add("lUsr", item.LocalUserName);
  out.Add("lTA", item.LocalTraderAccount);
  out.Add("lBOF", item.LocalBOF);
  out.Add("lOID", item.LocalOrderID);
  out.Add("lEAc", item.LocalEAC);
  out.Add("rRID1", item.RoutingID1);
  out.Add("rRID2", item.RoutingID2);
}

// The premium of one lot at the order's price, or at the offer when its type takes no price.
// Only a new order converts that price out of the contract's notation.
double OptionPremiumFigure(const TOrderItem& item, const TContractItem& contract, bool newOrder,
                           OrderMessageContext& context) {
  double price = item.OrderType->PricesRequired >= 1 ? item.Price : SlotPrice(contract, kOfferSlot);
  if (newOrder) price = FractionalToDecimal(contract.TicksPerPoint(), price);
  return context.OptionPremium(contract, item.BuySell, price);
}

// Reads the values back from the finished field list, not from the snapshot, so the trace shows
// what was really added. The rows are the same for each message code.
void TraceOrderDump(const TFieldsSendList& fields) {
  std::string text = "Build Order: ";
  for (const auto& [tag, label] : kDumpRows) {
    text += "\r\n";
    text += label;
    text += fields.GetFieldValue(tag, 0);
  }
  TraceLine(text);
}

}  // namespace

std::string FixedText(double value, int decimals, int precision) {
  // Zero has no logarithm, and infinity or NaN has no digit count that fits an int, so these skip
  // the digit arithmetic below.
  if (!std::isfinite(value) || value == 0.0) return FormatFixed(value, decimals);
  // Digits before the point: 1234.5 has a logarithm of about 3.09, which gives 4. A value below 1
  // gives zero or less, 0.05 for instance -1, and the next steps count that as no digits.
  const int whole = static_cast<int>(std::floor(std::log10(std::fabs(value)))) + 1;
  if (whole > precision) return FloatToScientificText(value, precision);
  // The digits before the point use up the precision first. With 8 decimals and precision 10,
  // 1234.5 keeps 6 decimals and becomes "1234.500000".
  const int kept = std::min(decimals, std::max(0, precision - std::max(whole, 0)));
  std::string text = FormatFixed(value, kept);
  // Zeros fill the places the precision could not cover, so 1234.5 ends as "1234.50000000". With
  // no decimals kept, FormatFixed gives no point, and it has to be added before the zeros.
  if (kept < decimals) {
    if (kept == 0) text += '.';
    text.append(static_cast<std::size_t>(decimals - kept), '0');
  }
  return text;
}

std::string CharText(char value) {
  if (value == '\0' || value == ' ') return {};
  return std::string(1, value);
}

void TMSQTVSendOrder::BuildOrder(std::int32_t code, const TOrderItem& item, OrderMessageContext& context) {
  OrderFields out(Fields);
  out.Add("Msg", DecimalText(code));
  // These two need only the order's IDs, so they work on a snapshot without contract, order type
  // or account. A code outside the four known ones gets the Msg field alone.
  if (code == kCancelOrderCode || code == kOrderStatusCode) {
    out.Add("OID", item.ID);
    out.Add("EID", item.ExchangeID);
  } else if (code == kNewOrderCode || code == kAmendOrderCode) {
    const bool newOrder = code == kNewOrderCode;
    // The checks come before any pointer is followed and before the OID field is added. After a
    // throw the message holds Msg without the order, so it must not be sent.
    if (item.Contract == nullptr) throw std::runtime_error("order has no contract");
    if (item.OrderType == nullptr) throw std::runtime_error("order has no order type");
    if (item.TraderAccount == nullptr) throw std::runtime_error("order has no trader account");
    const TContractItem& contract = *item.Contract;
    const TCommodity& commodity = CommodityOf(contract);
    const std::string bid = FloatToText(SlotPrice(contract, kBidSlot));
    const std::string offer = FloatToText(SlotPrice(contract, kOfferSlot));
    // Rounded to whole units: 1234.6 goes out as "1235". More than 10 digits before the point
    // switch to scientific notation.
    const std::string profit = FixedText(context.TotalProfitLoss(*item.TraderAccount), 0, 10);
    const std::string margin =
        FixedText(context.MarginFigure(item, newOrder ? std::string_view() : item.ID, SignedLots(item)), 8, 10);
    // Without the option-margin right no premium is worked out and the text stays empty. With it,
    // a new order asks for the figure on any contract, an amendment only on an option.
    const bool premium = context.OptionMarginGranted() && (newOrder || contract.IsOption());
    const std::string premiumText =
        premium ? FixedText(OptionPremiumFigure(item, contract, newOrder, context), 8, 10) : std::string();

    out.Add("OID", item.ID);
    if (newOrder) {
      out.Add("Usr", item.UserName);
      out.Add("TA", item.TraderAccountName());
      out.Add("OTy", item.OrderType->Name);
      out.Add("TID", DecimalText(item.OrderType->OrderTypeID));
      out.Add("Ex", commodity.ExchangeName());
      out.Add("C", commodity.Name);
      out.Add("CD", contract.ContractDateName);
      out.Add("BS", DecimalText(static_cast<int>(item.BuySell)));
      // Eight decimals within 15 significant digits, so 101.25 is sent as "101.25000000". The
      // amendment branch writes its prices with FloatToText instead.
      out.Add("Pr", FixedText(item.Price, 8, 15));
      out.Add("Pr2", FixedText(item.Price2, 8, 15));
      out.Add("TLt", DecimalText(item.TargetLots));
      out.Add("CTX", item.DateClientSent + item.TimeClientSent);
      out.Add("PnL", profit);
      out.Add("Mar", margin);
      out.Add("OPr", premiumText);
      out.Add("OC", CharText(item.OpenOrClose));
      out.Add("LID", item.LinkedOrder);
      out.Add("XR", DecimalText(item.XRefP));
      out.Add("Bid", bid);
      out.Add("Ofr", offer);
      // Six zeros add midnight, giving the date and time shape that CTX has. Without the check, an
      // order with no such date would send the zeros alone.
      if (!item.GoodTillDate.empty()) out.Add("GTD", item.GoodTillDate + "000000");
      AddReferenceFields(out, item);
      out.Add("BtID", item.BatchID);
      out.Add("BtCt", DecimalText(item.BatchCount));
      out.Add("BtSt", item.BatchStatus);
      out.Add("BtTy", item.BatchType);
      out.Add("BgRf", item.BigRefField);
      out.Add("POD", item.ParentID);
      out.Add("DFD", CharText(item.DoneForDay));
      AddTrailingFields(out, item, true);
    } else {
      // An amendment names the order by both IDs. It sends no side, order type, contract date or
      // good-till date, so a change to those in the snapshot does not reach the host this way.
      out.Add("EID", item.ExchangeID);
      out.Add("TA", item.TraderAccountName());
      out.Add("Usr", item.UserName);
      out.Add("Pr", FloatToText(item.Price));
      out.Add("Pr2", FloatToText(item.Price2));
      out.Add("TLt", DecimalText(item.TargetLots));
      out.Add("Bid", bid);
      out.Add("Ofr", offer);
      out.Add("PnL", profit);
      out.Add("OC", CharText(item.OpenOrClose));
      out.Add("Mar", margin);
      out.Add("OPr", premiumText);
      AddReferenceFields(out, item);
      AddTrailingFields(out, item, false);
      out.Add("Ex", item.ExchangeName);
      out.Add("C", contract.CommodityStr());
    }
  }
  if (DebugOn(kDebugging)) TraceOrderDump(Fields);
}

bool TMSQTVSendOrder::Send(OrderMessageContext& context, ThrottleWait wait) {
  // Pass may block the calling thread when waiting is allowed. It records the send before the
  // frame is built, so a message that then fails still counts towards the rate.
  context.Throttle().Pass(context.CurrentThrottleSettings(), wait, context.ThrottleWake());
  TFrameBuffer frame;
  if (!FillBuffer(frame)) return false;
  return context.SendHostFrame(frame);
}

}  // namespace razadur
