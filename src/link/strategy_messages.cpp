/*
 * Lays out a strategy creation request in its two wire forms. The tagged message adds named
 * fields, with the legs as occurrences of one group; the fixed-width message writes texts at set
 * offsets of a blank body, one leg per message. SetFields must run before FillBuffer, which puts
 * the content into the outgoing buffer.
 */
#include "link/strategy_messages.h"

#include <cstdio>
#include <utility>

#include "base/trace.h"
#include "link/fixed_width.h"

namespace razadur {
namespace {

constexpr std::int32_t kLegGroup = 1;

// At most `width` characters of `text` at `offset`; the rest of the field stays blank.
template <std::size_t N>
void PutField(std::array<char, N>& body, int offset, int width, std::string_view text) {
  // offset + width must stay within N. The last field of the 0094 body starts at 144 and is 10
  // wide, ending exactly at 154.
  MoveStrToBuf(body.data() + offset, width - 1, text);
}

std::string RightAligned(int number, int width) {
  char text[16];
  // snprintf returns the full length even when it has cut the text, so width must stay below 16
  // for the string built from it to lie inside the array.
  const int length = std::snprintf(text, sizeof text, "%*d", width, number);
  return std::string(text, static_cast<std::size_t>(length));
}

}  // namespace

void TMSQTVContractDateCreate::SetFields(const TStrategyRequest& request, std::string_view userName) {
  AddMessageCode("3365");
  // Fields outside the leg group pass -1 for both group and occurrence; the leg tags below pass
  // group 1 and the leg's number.
  Fields.AddField("Ex", request.Exchange, false, -1, -1);
  Fields.AddField("C", request.Commodity, false, -1, -1);
  Fields.AddField("CD", request.LegsText, false, -1, -1);
  Fields.AddField("XD", request.ExpiryDate, false, -1, -1);
  Fields.AddField("LT", request.LastTradeDate, false, -1, -1);
  Fields.AddField("Mar", "0", false, -1, -1);
  // Tag by tag, so that the group's tags keep their order in every occurrence even when an
  // earlier leg lacks one (the list orders its tags by their first value).
  using Code = std::string (*)(const TStrategyLegCodes&);
  constexpr std::pair<std::string_view, Code> kLegTags[] = {
      {"X1", [](const TStrategyLegCodes& leg) { return leg.X1; }},
      {"X2", [](const TStrategyLegCodes& leg) { return leg.X2; }},
      {"X3", [](const TStrategyLegCodes& leg) { return leg.X3; }},
      {"X4", [](const TStrategyLegCodes& leg) { return leg.X4; }},
      {"X5", [](const TStrategyLegCodes& leg) { return RatioCode(leg.Ratio); }},
  };
  for (const auto& [tag, code] : kLegTags) {
    for (std::size_t i = 0; i < request.Legs.size(); ++i) {
      // For two legs the calls run X1 of leg 1, X1 of leg 2, X2 of leg 1 and so on; occurrences
      // count from 1.
      Fields.AddField(tag, code(request.Legs[i]), false, kLegGroup, static_cast<std::int32_t>(i) + 1);
    }
  }
  Fields.AddField("Usr", userName, false, -1, -1);
}

bool TMSQTVContractDateCreate::FillBuffer(TFrameBuffer& buffer) {
  RingScope scope("TMSQTVContractDateCreate.FillBuffer");
  return TSendHostMessage::FillBuffer(buffer);
}

TMContractDateCreate::TMContractDateCreate() {
  MsgLength = kBodySize;
  // Blanks have to be there first, because SetFields leaves untouched whatever a text does not
  // fill.
  body_.fill(' ');
}

void TMContractDateCreate::SetFields(const TStrategyRequest& request, int legNumber) {
  MsgCode = FormatMsgCode(94);
  const TStrategyLegCodes* leg = legNumber >= 1 && static_cast<std::size_t>(legNumber) <= request.Legs.size()
                                     ? &request.Legs[static_cast<std::size_t>(legNumber) - 1]
                                     : nullptr;
  PutField(body_, 4, 10, request.Exchange);
  PutField(body_, 14, 10, request.Commodity);
  PutField(body_, 24, 50, request.LegsText);
  // Leg 3 goes out as "   3".
  PutField(body_, 74, 4, RightAligned(legNumber, 4));
  PutField(body_, 78, 8, request.ExpiryDate);
  PutField(body_, 86, 8, request.LastTradeDate);
  PutField(body_, 94, 10, "         0");
  // For a number outside 1 to the leg count, the strategy's fields are still written and the five
  // leg fields are left as they were.
  if (leg == nullptr) return;
  PutField(body_, 104, 10, leg->X1);
  PutField(body_, 114, 10, leg->X2);
  PutField(body_, 124, 10, leg->X3);
  PutField(body_, 134, 10, leg->X4);
  // Sent with its sign, so -2 stays "-2", where the tagged form sends "2 2".
  PutField(body_, 144, 10, std::to_string(leg->Ratio));
}

void TMContractDateCreate::FillBuffer(TDynamicBuffer& buffer) {
  RingScope scope("TMContractDateCreate.FillBuffer");
  TNorqMessage::FillBuffer(buffer);
  // The code enters the body here, not in SetFields, so Body() shows four blanks in front until
  // this has run. It must precede the Write below.
  PutField(body_, 0, 4, MsgCode);
  buffer.Write(body_.data(), kBodySize);
}

}  // namespace razadur
