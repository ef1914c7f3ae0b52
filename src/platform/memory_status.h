// Physical and virtual memory load, for the heartbeat's low-memory warning.
#pragma once

#include <cstdint>
#include <functional>

namespace razadur::platform {

struct MemoryStatus {
  std::uint64_t totalPhysical = 0;
  std::uint64_t availablePhysical = 0;
  std::uint64_t totalSwap = 0;
  std::uint64_t availableSwap = 0;
};

MemoryStatus ReadMemoryStatus();
// Tests replace the reader; an empty function restores /proc/meminfo.
void SetMemoryStatusReader(std::function<MemoryStatus()> reader);

// Percentage of `total` in use, with its fraction; 0 when the total is 0.
double PercentInUse(std::uint64_t total, std::uint64_t available);

}  // namespace razadur::platform
