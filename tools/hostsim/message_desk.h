// The message desk of the simulated trading host and price feed: on demand it sends the texts
// for the trader and the report data to the newest client. The host sends user messages
// (3603), UUID status news (3701) and order details for the trade report (3601 with "Flg" 4);
// the price feed sends user messages (2), exchange broadcasts (314, 345) for the exchanges a
// client subscribed to, reports (48) and report types (54 add, 55 delete). The desk also reads
// the acknowledgements (3306) that the host received.
#pragma once

#include <string>
#include <vector>

#include "hostsim/price_feed.h"
#include "hostsim/sim_server.h"

namespace hostsim {

// A 3601 order detail of a trade date, for an order the client need not know.
struct DeskOrderDetail {
  std::string orderID;
  std::string exchange;
  std::string commodity;
  std::string contractDate;
  std::string account;
  std::string orderType = "LIMIT";
  int buySell = 1;
  int status = 10;
  int lots = 1;
  int filled = 0;
  std::string averagePrice;
  std::string tradeDate;  // yyyymmdd
  std::string filledAt;   // yyyymmddhhnnss
  std::string reference;
};

// The payloads themselves; fixed-width fields are blank-padded or cut to their width.
std::string HostUserMessagePayload(const std::string& seq, const std::string& text);
std::string FeedUserMessagePayload(const std::string& seq, char alert, const std::string& content, char status);
std::string BroadcastPayload(int code, const std::string& exchange, const std::string& text);
std::string ReportPayload(const std::string& type, const std::string& sequence, const std::string& text);
std::string ReportTypePayload(int code, const std::string& name);
std::string UUIDStatusPayload(const std::string& action, const std::string& uuids);
std::string OrderDetailPayload(const DeskOrderDetail& detail);

class MessageDesk {
 public:
  MessageDesk(SimServer& host, SimServer& price, const PriceFeed& feed) : host_(host), price_(price), feed_(feed) {}

  // Each sends one frame to the newest client; false when there is none or the write failed.
  bool SendHostUserMessage(const std::string& seq, const std::string& text);
  bool SendFeedUserMessage(const std::string& seq, char alert, const std::string& content, char status = ' ');
  // Only to a client that subscribed to the exchange's broadcasts (false otherwise).
  bool SendBroadcast(const std::string& exchange, const std::string& text, int code = 314);
  bool SendReport(const std::string& type, const std::string& sequence, const std::string& text);
  bool SendReportType(const std::string& name, bool add = true);
  bool SendUUIDStatus(const std::string& action, const std::string& uuids);
  bool SendOrderDetail(const DeskOrderDetail& detail);

  // The "Seq" of every acknowledgement the host received, in order.
  std::vector<std::string> Acknowledgements() const;

 private:
  SimServer& host_;
  SimServer& price_;
  const PriceFeed& feed_;
};

}  // namespace hostsim
