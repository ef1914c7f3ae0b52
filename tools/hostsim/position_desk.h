// The position desk of the simulated trading host: on demand it sends fills (3602) and the
// start- and end-of-day positions of trader accounts (3676, 3702), to the newest client or as
// payloads for a download, which go before its closing 3620. Beside the order desk, which
// fills the orders it is scripted to, this desk sends fills for any order ID a test names, and
// repeats of fills already sent.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "hostsim/sim_server.h"

namespace hostsim {

struct DeskFill {
  std::string fillID;
  std::string exchange;
  std::string commodity;
  std::string contractDate;
  int buySell = 1;  // 1 buy, 2 sell
  int lots = 0;
  std::string price;
  std::string orderID;
  std::string account;
  std::string user;
  // yyyymmddhhnnss; empty: now (UTC).
  std::string filled;
  int fillType = 1;
  std::string exchangeOrderID;
};

struct DeskPosition {
  std::string exchange;
  std::string commodity;
  std::string contractDate;
  std::string account;
  int longLots = 0;
  int shortLots = 0;
  std::string price;
  std::string premium = "0";
};

// The payloads themselves.
std::string FillPayload(const DeskFill& fill);
// A start-of-day report (code 3676 or 3677) or an end-of-day one (3702, 3703 or 3704).
std::string PositionPayload(const DeskPosition& position, int code);
// A download with the payloads put before its closing 3620 (at the end when it has none).
std::vector<std::string> WithPayloadsBeforeComplete(std::vector<std::string> download,
                                                    const std::vector<std::string>& payloads);

class PositionDesk {
 public:
  explicit PositionDesk(SimServer& host) : host_(host) {}

  // Each sends one frame to the newest client; false when there is none or the write failed.
  bool SendFill(const DeskFill& fill);
  bool SendStartOfDay(const DeskPosition& position, int code = 3676);
  bool SendEndOfDay(const DeskPosition& position, int code = 3702);
  // Every payload sent, in order.
  std::vector<std::string> Sent() const;

 private:
  bool Send(std::string payload);

  SimServer& host_;
  mutable std::mutex lock_;
  std::vector<std::string> sent_;
};

}  // namespace hostsim
