/*
 * Takes one received message, finds the receiver for its code and runs it. ProcessMessage is the
 * entry: price feed messages carry their code in the first four characters, host messages in the
 * "Msg" field, and each kind has its own route table. The receivers are small functions with one
 * common signature that build a message object, let it update the session and drop it. After a
 * host message has been applied, its sequence is stored in the session. Failures on the way end in
 * ReportFailure with the code text read so far, so one bad message does not stop the caller's
 * loop.
 */
#include "link/message_dispatch.h"

#include <algorithm>
#include <array>
#include <exception>
#include <mutex>
#include <stdexcept>

#include "base/date_text.h"
#include "base/unexpected_error.h"
#include "base/number_text.h"
#include "link/link_session.h"
#include "base/trace.h"
#include "link/download_complete.h"
#include "link/price_messages.h"
#include "link/fill_message.h"
#include "link/fixed_width.h"
#include "link/position_messages.h"
#include "link/order_message.h"
#include "link/reference_data/reference_messages.h"
#include "link/report_messages.h"
#include "link/session_receivers.h"
#include "link/strategy_replies.h"
#include "link/tag_value_fields.h"
#include "link/user_messages.h"
#include "link/uuid_status_message.h"
#include "link/session_price_context.h"
#include "platform/clock.h"

namespace razadur {
namespace {

// A code that is accepted and does nothing.
void IgnoreHost(TLinkSession&, const TFieldsList&) {}
// Codes that need no action still get a row, because a code without one is reported as a failure.
void IgnorePrice(TLinkSession&, const std::uint8_t*, int) {}

// A message class made for the one message and freed after it.
template <class Message>
void ReceiveHostFields(TLinkSession& session, const TFieldsList& fields) {
  // The object lives only for this call, so what must outlast the message has to be stored in the
  // session or elsewhere outside it.
  Message message(session);
  message.ReceiveFields(fields);
}

template <class Message>
void ReceiveFixedWidth(TLinkSession& session, const std::uint8_t* buffer, int length) {
  Message message(session);
  message.Receive(buffer, length);
}

// A price message made with the session's price context for the one message.
template <class Message>
void ReceivePriceMessage(TLinkSession& session, const std::uint8_t* buffer, int length) {
  // The context must outlive the message that refers to it, so it is a local of its own declared
  // before the message.
  SessionPriceContext context(session);
  Message(context).Receive(buffer, length);
}

// A reply made for the one message and freed after it.
template <class Reply>
void ReceiveReply(TLinkSession&, const TFieldsList& fields) {
  Reply().ReceiveFields(fields);
}

// Every contract-date message is traced by what changed before it is applied.
void ReceiveContractDate(TLinkSession& session, const TFieldsList& fields) {
  // The names are taken from the fields once and serve both the prefetch and the processing. Log
  // has to run before ProcessFields, while the session still holds the old values to compare with.
  const TMContractDate::Names names(fields);
  TMContractDate::Prefetch(session, names);
  session.ContractDateDelta.Log(fields);
  TMContractDate(session).ProcessFields(fields, names);
}

// This class is built without a session, so ReceiveFixedWidth, which passes one to the
// constructor, does not fit it.
void ReceiveConnectivity(TLinkSession&, const std::uint8_t* buffer, int length) {
  TMConnectivityStatus().Receive(buffer, length);
}

// The settlement price is built on a price context even when it comes from the host, so
// ReceiveHostFields cannot serve it.
void ReceiveHostSettlement(TLinkSession& session, const TFieldsList& fields) {
  SessionPriceContext context(session);
  TMSettlementPrice(context).ReceiveFields(fields);
}

// The status news are queued, then the UUID message thread applies them.
void ReceiveUUIDStatus(TLinkSession& session, const TFieldsList& fields) {
  TUUIDMsg(session).ReceiveFields(fields);
  // Started after the news are queued, so the thread finds them there.
  session.StartUUIDMessageThread();
}

void OlderFormComplete(TLinkSession& session, const std::uint8_t* message, int length) {
  OlderDownloadComplete(session, message, length);
}

// One row per code or run of codes. A row whose receiver is nullptr names the class that
// will handle it; until that class is built its codes are unhandled.
template <class Receiver>
struct Route {
  // Both ends belong to the row; a single code has `first` equal to `last`.
  int first;
  int last;
  std::string_view handling;
  Receiver receive;
};

using HostRoute = Route<HostReceiver>;
using PriceRoute = Route<PriceReceiver>;

// The ranges must not overlap, because the search takes the first row that matches and a second
// one would never be reached. Codes in the gaps, such as 3671 or 3682, are unhandled and raise
// EUnhandledMessage. A new host code needs a row here, and also an entry in IsRefDataSeqMessage or
// IsTradeSeqMessage if its "Seq" is to be kept.
constexpr std::array kHostTable = {
    HostRoute{3002, 3002, "ignored", &IgnoreHost},
    HostRoute{3601, 3601, "TMOrder", &ReceiveHostFields<TMOrder>},
    HostRoute{3602, 3602, "TMFill", &ReceiveHostFields<TMFill>},
    HostRoute{3603, 3603, "TMUserMessage", &ReceiveHostFields<TMUserMessage>},
    HostRoute{3620, 3620, "download complete", &DownloadComplete},
    HostRoute{3621, 3621, "client report download complete", &ClientReportDownloadComplete},
    HostRoute{3622, 3622, "TMPreAllocatedOrderIDs", &ReceivePreAllocatedOrderIDs},
    HostRoute{3623, 3623, "TLinkSession.ClearNewOrderIDs", &ReceiveOrderIDsWithdrawn},
    HostRoute{3624, 3624, "TMHostHandshakeReply", &ReceiveHostHandshakeReply},
    HostRoute{3625, 3626, "TMLoginStatus", &ReceiveLogonStatus},
    HostRoute{3627, 3627, "TMForcedLogout", &ReceiveForcedLogout},
    HostRoute{3628, 3628, "TStrategyCreateSuccess", &ReceiveReply<TStrategyCreateSuccess>},
    HostRoute{3629, 3629, "TStrategyCreateFailure", &ReceiveReply<TStrategyCreateFailure>},
    HostRoute{3655, 3657, "TMCommodity", &ReceiveHostFields<TMCommodity>},
    HostRoute{3658, 3660, "LogContractDateDelta, TMContractDate", &ReceiveContractDate},
    HostRoute{3661, 3663, "TMExchangeRate", &ReceiveHostFields<TMExchangeRate>},
    HostRoute{3664, 3666, "TMExchange", &ReceiveHostFields<TMExchange>},
    HostRoute{3667, 3669, "TMOrderType", &ReceiveHostFields<TMOrderType>},
    HostRoute{3670, 3670, "ignored", &IgnoreHost},
    HostRoute{3673, 3675, "TMMarginRating", &ReceiveHostFields<TMMarginRating>},
    HostRoute{3676, 3677, "TMSODPosition", &ReceiveHostFields<TMSODPosition>},
    HostRoute{3678, 3678, "ignored", &IgnoreHost},
    HostRoute{3679, 3681, "TMTraderAccount", &ReceiveHostFields<TMTraderAccount>},
    HostRoute{3688, 3688, "TMSettlementPrice", &ReceiveHostSettlement},
    HostRoute{3701, 3701, "TUUIDMsg, TLinkSession.StartUUIDMessageThread", &ReceiveUUIDStatus},
    HostRoute{3702, 3704, "TMEODPosition", &ReceiveHostFields<TMEODPosition>},
};

// The codes are the numeric values of the four-character texts, so "0069" is found as 69. Several
// classes also stand in the host table, there reading tagged fields and here reading fixed
// positions. The ranges must not overlap here either.
constexpr std::array kPriceTable = {
    PriceRoute{2, 2, "TMUserMessage", &ReceiveFixedWidth<TMUserMessage>},
    PriceRoute{23, 25, "TMCommodity", &ReceiveFixedWidth<TMCommodity>},
    PriceRoute{30, 31, "TMTraderAccount", &ReceiveFixedWidth<TMTraderAccount>},
    PriceRoute{39, 39, "ignored", &IgnorePrice},
    PriceRoute{40, 40, "download complete (older form)", &OlderFormComplete},
    PriceRoute{41, 41, "ignored", &IgnorePrice},
    PriceRoute{46, 47, "TMExchange", &ReceiveFixedWidth<TMExchange>},
    PriceRoute{48, 48, "TMReport", &ReceiveFixedWidth<TMReport>},
    PriceRoute{52, 53, "TMExchangeRate", &ReceiveFixedWidth<TMExchangeRate>},
    PriceRoute{54, 55, "TMReportType", &ReceiveFixedWidth<TMReportType>},
    PriceRoute{56, 56, "TMDOM", &ReceivePriceMessage<TMDOM>},
    PriceRoute{57, 57, "TMAtBest", &ReceivePriceMessage<TMAtBest>},
    PriceRoute{58, 60, "TMOrderType", &ReceiveFixedWidth<TMOrderType>},
    PriceRoute{65, 65, "TMVarDOM", &ReceivePriceMessage<TMVarDOM>},
    PriceRoute{67, 67, "TMHandshake", &ReceivePriceHandshakeReply},
    PriceRoute{69, 69, "TMLoginStatus", &ReceivePriceLogonStatus},
    PriceRoute{70, 79, "TMOrder", &ReceiveFixedWidth<TMOrder>},
    PriceRoute{80, 80, "TMFill", &ReceiveFixedWidth<TMFill>},
    PriceRoute{82, 83, "TMContractDate", &ReceiveFixedWidth<TMContractDate>},
    PriceRoute{84, 84, "TMPriceArray", &ReceivePriceMessage<TMPriceArray>},
    PriceRoute{85, 86, "TMSettlementPrice", &ReceivePriceMessage<TMSettlementPrice>},
    PriceRoute{87, 87, "TMMarginRating", &ReceiveFixedWidth<TMMarginRating>},
    PriceRoute{314, 314, "TMBroadcastMsg", &ReceiveFixedWidth<TMBroadcastMsg>},
    PriceRoute{340, 340, "TMConnectivityStatus", &ReceiveConnectivity},
    PriceRoute{345, 345, "TMBroadcastMsg", &ReceiveFixedWidth<TMBroadcastMsg>},
    PriceRoute{806, 806, "TMBlankPrices", &ReceivePriceMessage<TMBlankPrices>},
    PriceRoute{807, 807, "TMSubscriberDepth", &ReceivePriceMessage<TMSubscriberDepth>},
    PriceRoute{810, 810, "TMGenericPrice", &ReceivePriceMessage<TMGenericPrice>},
};

// A linear search that returns the first row whose range holds the code: 3659 finds the row 3658
// to 3660. It gives the table's end when there is none.
template <class Table>
auto RouteOf(const Table& table, int code) {
  return std::find_if(table.begin(), table.end(),
                      [code](const auto& route) { return route.first <= code && code <= route.last; });
}

// Gives nullptr both for a code without a row and for a row whose receiver is nullptr; a caller
// that must tell these apart uses RouteOf.
template <class Table>
auto ReceiverIn(const Table& table, int code) -> decltype(table[0].receive) {
  const auto found = RouteOf(table, code);
  return found == table.end() ? nullptr : found->receive;
}

// A type of its own lets ProcessMessage tell an unknown code from a failure inside a receiver and
// report it under a fixed class name.
class EUnhandledMessage : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

void ProcessPriceMessage(TLinkSession& session, const std::uint8_t* buffer, int length,
                         std::string& codeText) {
  // Stored before it is parsed, so that the failure report can show a text that is no number.
  codeText = CopyBytesToStr(buffer, length, 0, 4);
  const auto code = TextToInt(Trim(codeText));
  if (!code) throw std::invalid_argument("'" + codeText + "' is not a valid integer value");
  // While the session ends only the handshake reply is still read.
  if (session.Ending && *code != 67) return;
  // RouteOf is used here and not PriceReceiverOf, because an unknown code throws while a row
  // without a receiver is only traced.
  const auto route = RouteOf(kPriceTable, *code);
  if (route == kPriceTable.end()) {
    throw EUnhandledMessage("Unhandled Message Code " + std::to_string(*code));
  }
  if (route->receive == nullptr) {
    // A price code whose class is not built yet comes at the feed's rate: it goes into the
    // call ring as a failure would, without an exception or an error log per frame.
    TraceRoutine(RingLevel::Step, "ProcessMessage", "Unhandled Message Code " + std::to_string(*code));
    return;
  }
  route->receive(session, buffer, length);
}

// Moves the session's position forward after a message has been applied. Reference data and trades
// have separate sequences, RSq and Seq, and a message that belongs to neither changes nothing.
void KeepSequences(TLinkSession& session, int code, const TFieldsList& fields) {
  const std::string_view seq = fields.FieldView("Seq", 0);
  const std::string_view trimmed = TrimView(seq);
  // A blank or "0" sequence is no position, and storing it would overwrite the last good one. The
  // test uses the trimmed text, so " 0 " is dropped as well.
  if (code <= 0 || trimmed.empty() || trimmed == "0") return;
  if (IsRefDataSeqMessage(code)) {
    // The text is passed on as received; trimming served only the test above.
    session.SetRSq(seq);
  } else if (IsTradeSeqMessage(code, fields)) {
    // The logon message reads it under the model lock.
    std::lock_guard lock(session.ModelLock);
    session.Seq = seq;
  }
}

void ProcessHostMessage(TLinkSession& session, const std::uint8_t* buffer, int length,
                        std::string& codeText, std::string& orderID) {
  TFieldsList fields;
  fields.SetFieldsFromBuffer(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(length));
  // Both texts are taken before anything can be rejected, so a failure report names the message
  // and its order.
  codeText.assign(TrimView(fields.FieldView("Msg", 0)));
  orderID.assign(TrimView(fields.FieldView("OID", 0)));
  // An absent or unreadable "Msg" becomes 0, which no row covers, so it ends as an unhandled code
  // and not as a parse error.
  const int code = TextToInt(codeText).value_or(0);
  // While the session ends only 3624, the handshake reply, still gets through. Other codes are
  // dropped before the table is searched, so unknown ones raise no error then.
  if (session.Ending && code != 3624) return;
  const HostReceiver receive = HostReceiverOf(code);
  if (receive == nullptr) {
    throw EUnhandledMessage("Unhandled Host Message Code " + std::to_string(code));
  }
  // An exception thrown here skips KeepSequences, which leaves the stored sequence at the last
  // message that was applied.
  receive(session, fields);
  // Kept only once the message has been applied, so a failed one is asked for again.
  KeepSequences(session, code, fields);
}

// Writes the full context to the error log, a short line to the message error log and a step to
// the trace. The order ID is empty for price feed messages, since only the host path fills it.
void ReportFailure(const std::exception& error, std::string_view className, TPriceSource source,
                   const std::string& codeText, const std::string& orderID) {
  AppendErrorLog("EXCEPTION error in ProcessMessage\r\nWhen: " +
                 FormatDateTime("dd/mm/yyyy hh:nn:ss.zzz", platform::Now()) +
                 " Message no: " + codeText + " Order ID: \"" + orderID + "\" E.msg: " +
                 error.what() + " Source: " + PriceSourceName(source) +
                 " E.Classname: " + std::string(className));
  WriteMsgErrorLog(std::string("Error: Message: ") + error.what() + "\r\n");
  TraceRoutine(RingLevel::Step, "ProcessMessage", std::string("Exception: ") + error.what());
}

}  // namespace

// Says whether the "Seq" of this code counts for RSq. Of the runs 3667 to 3669, 3673 to 3675 and
// 3679 to 3681 only the first code does, so a 3668 leaves RSq unchanged.
bool IsRefDataSeqMessage(int code) {
  return (code >= 3655 && code <= 3667) || code == 3670 || code == 3673 || code == 3676 ||
         code == 3677 || code == 3679 || code == 3688;
}

// Fills always count for Seq, orders unless their "Flg" is exactly 4. The value is compared whole
// and not as a bit, so 5 or 6 still counts, and so does an absent flag, which reads as 0.
bool IsTradeSeqMessage(int code, const TFieldsList& fields) {
  if (code == 3602) return true;
  if (code != 3601) return false;
  return TextToInt(Trim(fields.GetFieldValue("Flg", 0))).value_or(0) != 4;
}

// The result is nullptr when the code has no receiver, so it must be tested before it is called.
HostReceiver HostReceiverOf(int code) { return ReceiverIn(kHostTable, code); }

PriceReceiver PriceReceiverOf(int code) { return ReceiverIn(kPriceTable, code); }

// On return `codeText` holds the code as it was read, also after a failure. It is left untouched
// when the buffer is null or the length negative.
void ProcessMessage(TLinkSession& session, const std::uint8_t* buffer, TPriceSource source,
                    int length, std::string& codeText) {
  // Declared outside the try block so that the handlers below can still report it.
  std::string orderID;
  try {
    if (buffer == nullptr || length < 0) return;
    if (source == TPriceSource::psPriceFeed) {
      ProcessPriceMessage(session, buffer, length, codeText);
    } else {
      ProcessHostMessage(session, buffer, length, codeText, orderID);
    }
  } catch (const EUnhandledMessage& error) {
    // This handler has to stand before the one for std::exception, which would also match, as
    // EUnhandledMessage derives from it.
    ReportFailure(error, "Exception", source, codeText, orderID);
  } catch (const std::exception& error) {
    ReportFailure(error, ExceptionClassName(error), source, codeText, orderID);
  } catch (...) {
    // Something thrown that is no std::exception carries no text, so a substitute error is made to
    // give ReportFailure one.
    const std::runtime_error unknown("Unknown exception");
    ReportFailure(unknown, "Unknown", source, codeText, orderID);
  }
}

}  // namespace razadur
