// The strategy desk of the simulated trading host: it answers a strategy creation, the tagged
// 3365 or the fixed-width 0094 sent once per leg (the answer follows leg 1, which comes last),
// with 3628 naming the created contract date, or with 3629 and a reason while it is told to
// refuse. It records every request it answered.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "hostsim/sim_server.h"

namespace hostsim {

struct StrategyRequestLeg {
  std::string x1;
  std::string x2;
  std::string x3;
  std::string x4;
  // "X5" of the tagged form, or the ratio field of the fixed form, as sent.
  std::string ratio;
};

struct StrategyRequest {
  bool tagged = true;
  std::string exchange;
  std::string commodity;
  std::string legsText;
  std::string expiry;
  std::string lastTrade;
  std::string user;
  std::vector<StrategyRequestLeg> legs;  // in leg order
  // The fixed form's leg numbers in the order they came.
  std::vector<int> legNumbers;
};

class StrategyDesk {
 public:
  explicit StrategyDesk(SimServer& host);

  // Refuses every request with the reason, until ClearRefusal.
  void SetRefusal(std::string reason);
  void ClearRefusal();
  // The contract date the next creation names ("CDG").
  void SetCreatedName(std::string name);

  std::vector<StrategyRequest> Requests() const;

 private:
  void OnTagged(SimServer& server, const ReceivedFrame& frame);
  void OnFixed(SimServer& server, const ReceivedFrame& frame);
  void Answer(SimServer& server, StrategyRequest request);

  mutable std::mutex lock_;
  std::string refusal_;
  bool refusing_ = false;
  std::string createdName_ = "STRATEGY1";
  // The fixed form's legs gathered until leg 1 arrives.
  StrategyRequest pending_;
  std::vector<StrategyRequest> requests_;
};

}  // namespace hostsim
