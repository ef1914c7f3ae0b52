/*
 * Builds the payloads of the message desk in plain functions and sends each through the server it
 * belongs to: the host for tag=value messages, the price feed for fixed-width ones. The class
 * stores nothing but its references; what a client subscribed to and what it acknowledged is read
 * from the feed and the host at the moment of the call.
 */
#include "hostsim/message_desk.h"

#include "hostsim/logon_host.h"
#include "hostsim/tag_value_writer.h"

namespace hostsim {
namespace {

std::string Code(int code) {
  // Three zeros in front and a cut to the last four characters give the code its width: 54 becomes
  // 00054, then 0054.
  std::string text = "000" + std::to_string(code);
  return text.substr(text.size() - 4);
}

}  // namespace

std::string HostUserMessagePayload(const std::string& seq, const std::string& text) {
  return TagValueWriter("3603").Add("Seq", seq).Add("Txt", text).Text();
}

std::string FeedUserMessagePayload(const std::string& seq, char alert, const std::string& content, char status) {
  // The parts sit at fixed offsets: code at 0, seq at 4, alert at 14, content at 15 and status at
  // 515, 516 characters in all.
  return "0002" + Field(seq, 10) + std::string(1, alert) + Field(content, 500) + std::string(1, status);
}

std::string BroadcastPayload(int code, const std::string& exchange, const std::string& text) {
  return Code(code) + Field(exchange, 10) + Field(text, 500);
}

std::string ReportPayload(const std::string& type, const std::string& sequence, const std::string& text) {
  // The text comes last, at offset 34, and is neither padded nor cut, so it takes up the rest of
  // the payload.
  return "0048" + Field(type, 20) + Field(sequence, 10) + text;
}

std::string ReportTypePayload(int code, const std::string& name) { return Code(code) + Field(name, 20); }

std::string UUIDStatusPayload(const std::string& action, const std::string& uuids) {
  return TagValueWriter("3701").Add("Act", action).Add("GUIDL", uuids).Text();
}

std::string OrderDetailPayload(const DeskOrderDetail& detail) {
  TagValueWriter writer("3601");
  writer.Add("OID", detail.orderID)
      .Add("Sts", std::to_string(detail.status))
      .Add("Fil", std::to_string(detail.filled))
      .Add("Flg", "4")
      .Add("TA", detail.account)
      .Add("Ex", detail.exchange)
      .Add("C", detail.commodity)
      .Add("CD", detail.contractDate)
      .Add("OTy", detail.orderType)
      .Add("BS", std::to_string(detail.buySell))
      .Add("TLt", std::to_string(detail.lots))
      .Add("ALt", std::to_string(detail.lots))
      .Add("TrD", detail.tradeDate)
      .Add("HRx", UtcStampText());
  // These three are left out when empty, rather than sent as blank fields.
  if (!detail.averagePrice.empty()) writer.Add("AvP", detail.averagePrice);
  if (!detail.filledAt.empty()) writer.Add("DF", detail.filledAt);
  if (!detail.reference.empty()) writer.Add("Ref", detail.reference);
  return writer.Text();
}

bool MessageDesk::SendHostUserMessage(const std::string& seq, const std::string& text) {
  return host_.SendFrame(HostUserMessagePayload(seq, text));
}

bool MessageDesk::SendFeedUserMessage(const std::string& seq, char alert, const std::string& content, char status) {
  return price_.SendFrame(FeedUserMessagePayload(seq, alert, content, status));
}

bool MessageDesk::SendBroadcast(const std::string& exchange, const std::string& text, int code) {
  // Checked on each call against the feed's current subscriptions; for an exchange that is not
  // among them nothing is written.
  if (feed_.Broadcasts().count(exchange) == 0) return false;
  return price_.SendFrame(BroadcastPayload(code, exchange, text));
}

bool MessageDesk::SendReport(const std::string& type, const std::string& sequence, const std::string& text) {
  return price_.SendFrame(ReportPayload(type, sequence, text));
}

bool MessageDesk::SendReportType(const std::string& name, bool add) {
  return price_.SendFrame(ReportTypePayload(add ? 54 : 55, name));
}

bool MessageDesk::SendUUIDStatus(const std::string& action, const std::string& uuids) {
  return host_.SendFrame(UUIDStatusPayload(action, uuids));
}

bool MessageDesk::SendOrderDetail(const DeskOrderDetail& detail) { return host_.SendFrame(OrderDetailPayload(detail)); }

std::vector<std::string> MessageDesk::Acknowledgements() const {
  std::vector<std::string> sequences;
  for (const ReceivedFrame& frame : host_.Frames()) {
    // An acknowledgement without a Seq still adds an empty entry, so the result has one entry per
    // 3306 frame.
    if (frame.code == "3306") sequences.push_back(FieldValue(frame.payload, "Seq"));
  }
  return sequences;
}

}  // namespace hostsim
