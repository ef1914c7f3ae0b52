/*
 * Builds requests to the price feed as fixed-width character blocks and writes them into a
 * TDynamicBuffer. Each constructor blanks the body, sets the message length and formats the code;
 * values then go to set offsets, and FillBuffer writes the base message's part followed by the
 * body. The session request takes its values in SetFields, which has to run before FillBuffer. The
 * subscription requests take theirs in the constructor and place their code in FillBuffer.
 */
#include "link/price_requests.h"

#include "link/link_session.h"
#include "base/trace.h"
#include "link/fixed_width.h"
#include "model/commodity_queue.h"
#include "model/contract_item.h"
#include "platform/version_info.h"

namespace razadur {
namespace {

// Copies at most `width` characters of `text` to `offset`, without padding.
template <std::size_t N>
void PutField(std::array<char, N>& body, int offset, int width, std::string_view text) {
  // Text shorter than the field leaves the remaining bytes as they were, which is why the
  // constructors blank the body before anything is put.
  MoveStrToBuf(body.data() + offset, width - 1, text);
}

}  // namespace

TMPriceSynchronise::TMPriceSynchronise() {
  MsgLength = kBodySize;
  body_.fill(' ');
  MsgCode = FormatMsgCode(201);
}

void TMPriceSynchronise::SetFields(const TLinkSession& session, bool tickerRegistered) {
  // The code enters the body here and not in FillBuffer, so a request written without SetFields
  // would carry blanks in its first four bytes.
  PutField(body_, 0, 4, MsgCode);
  PutField(body_, 4, 4, "2   ");
  PutField(body_, 8, 4, "10  ");
  PutField(body_, 12, 8, tickerRegistered ? "PRICE   " : "RAZADUR ");
  TraceLine(tickerRegistered ? "Real Time Prices enabled" : "Throttled Prices Enabled");
  PutField(body_, 20, 6, session.TestEnvironment ? "TEST  " : "LIVE  ");
  PutField(body_, 26, 6, std::to_string(session.PriceHandShakeInterval));
  PutField(body_, 32, 1, session.DOMEnabled ? "Y" : "N");
  PutField(body_, 33, 1, "Y");
  PutField(body_, 34, 1, "N");
  PutField(body_, 35, 1, "2");
  // Bytes 36 to 41 belong to no field and stay blank from the constructor.
  PutField(body_, 42, 10, session.UserName);
  PutField(body_, 52, 25,
           std::string(platform::kProductVersion) + ":" + std::string(platform::kPrivateBuild));
  // The last field ends exactly with the body: 77 + 50 = 127 = kBodySize.
  PutField(body_, 77, 50, session.MDSToken);
}

void TMPriceSynchronise::FillBuffer(TDynamicBuffer& buffer) {
  TraceRoutine(RingLevel::Start, "TMPriceSynchronise.FillBuffer", "");
  TNorqMessage::FillBuffer(buffer);
  buffer.Write(body_.data(), kBodySize);
  TraceRoutine(RingLevel::Exit, "TMPriceSynchronise.FillBuffer", "");
}

TMPriceSubscription::TMPriceSubscription(int code, std::string_view exchange,
                                         std::string_view commodity,
                                         std::string_view contractDate) {
  MsgLength = kBodySize;
  body_.fill(' ');
  MsgCode = FormatMsgCode(code);
  PutField(body_, 4, 10, exchange);
  PutField(body_, 14, 10, commodity);
  PutField(body_, 24, 50, contractDate);
}

TMPriceSubscription TMPriceSubscription::CreateForContract(int code,
                                                           const TContractItem& contract) {
  const TCommodity* commodity = contract.Commodity();
  // Temporary strings made by the conditionals live to the end of this return expression, when the
  // constructor has already copied their characters.
  return TMPriceSubscription(code, commodity != nullptr ? commodity->ExchangeName() : "",
                             commodity != nullptr ? commodity->Name : "",
                             contract.ContractDateName);
}

TMPriceSubscription TMPriceSubscription::CreateForCommodity(int code, const TCommodity& commodity) {
  return TMPriceSubscription(code, commodity.ExchangeName(), commodity.Name, "");
}

void TMPriceSubscription::FillBuffer(TDynamicBuffer& buffer) {
  TraceRoutine(RingLevel::Start, "TMPriceSubscription.FillBuffer", "");
  TNorqMessage::FillBuffer(buffer);
  // Until this line the first four bytes are blank, so Body() shows the code after FillBuffer, not
  // before.
  PutField(body_, 0, 4, MsgCode);
  buffer.Write(body_.data(), kBodySize);
  TraceRoutine(RingLevel::Exit, "TMPriceSubscription.FillBuffer", "");
}

TMBroadcastSubscription::TMBroadcastSubscription(int code, std::string_view exchange) {
  MsgLength = kBodySize;
  body_.fill(' ');
  MsgCode = FormatMsgCode(code);
  PutField(body_, 4, 10, exchange);
}

void TMBroadcastSubscription::FillBuffer(TDynamicBuffer& buffer) {
  TraceRoutine(RingLevel::Start, "TMBroadcastSubscription.FillBuffer", "");
  TNorqMessage::FillBuffer(buffer);
  PutField(body_, 0, 4, MsgCode);
  buffer.Write(body_.data(), kBodySize);
  TraceRoutine(RingLevel::Exit, "TMBroadcastSubscription.FillBuffer", "");
}

}  // namespace razadur
