// The simulated trading host's record of the bandwidth reports (3364) a client sends; the host
// answers none of them.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "hostsim/sim_server.h"

namespace hostsim {

struct BandwidthReport {
  std::string user;
  std::string stamp;  // "TS", yyyymmddhhnnss
  std::string peakHost;
  std::string peakPrice;
  std::string averageHost;
  std::string averagePrice;
};

class BandwidthReports {
 public:
  explicit BandwidthReports(SimServer& host);

  std::vector<BandwidthReport> Reports() const;
  bool WaitForReports(std::size_t count, std::chrono::milliseconds limit) const;

 private:
  mutable std::mutex lock_;
  mutable std::condition_variable changed_;
  std::vector<BandwidthReport> reports_;
};

}  // namespace hostsim
