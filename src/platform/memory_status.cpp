/*
 * Reads the system's memory figures from /proc/meminfo, or from an installed replacement, and
 * turns a pair of them into a percentage. A figure that cannot be read stays 0, which PercentInUse
 * reports as no load.
 */
#include "platform/memory_status.h"

#include <fstream>
#include <mutex>
#include <sstream>
#include <string>

namespace razadur::platform {
namespace {

std::mutex readerLock;
std::function<MemoryStatus()> replacement;

MemoryStatus ReadProcMeminfo() {
  MemoryStatus status;
  std::ifstream file("/proc/meminfo");
  std::string line;
  while (std::getline(file, line)) {
    std::istringstream fields(line);
    std::string name;
    std::uint64_t kib = 0;
    // The unit after the number is ignored: "MemTotal: 2048 kB" becomes 2097152 bytes.
    fields >> name >> kib;
    const std::uint64_t bytes = kib * 1024;
    if (name == "MemTotal:") status.totalPhysical = bytes;
    else if (name == "MemAvailable:") status.availablePhysical = bytes;
    else if (name == "SwapTotal:") status.totalSwap = bytes;
    else if (name == "SwapFree:") status.availableSwap = bytes;
  }
  return status;
}

}  // namespace

MemoryStatus ReadMemoryStatus() {
  std::lock_guard lock(readerLock);
  // The replacement runs under the lock, so it must not call either of these two functions.
  return replacement ? replacement() : ReadProcMeminfo();
}

void SetMemoryStatusReader(std::function<MemoryStatus()> reader) {
  std::lock_guard lock(readerLock);
  replacement = std::move(reader);
}

double PercentInUse(std::uint64_t total, std::uint64_t available) {
  // The unsigned figures must be in order here; 8 total and 2 available give 75.
  if (total == 0 || available > total) return 0;
  return 100.0 - 100.0 * static_cast<double>(available) / static_cast<double>(total);
}

}  // namespace razadur::platform
