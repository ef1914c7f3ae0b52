/*
 * Keeps the debug switches as bits of one atomic word, beside a flag that remembers that enabling
 * was requested. Accesses to the word during normal use are relaxed, so a switch orders no other
 * data between threads.
 */
#include "base/debug_switches.h"

#include <array>
#include <atomic>
#include <string>

#include "base/trace.h"

namespace razadur {
namespace {

std::atomic<std::uint32_t> switches{0};
std::atomic<bool> requested{false};

struct SwitchName {
  DebugSwitch bit;
  const char* name;
};
constexpr std::array<SwitchName, 8> kNames = {{
    {kDebugging, "Debugging"},
    {kGenerateHostLog, "GenerateHostLog"},
    {kGeneratePriceFeedLog, "GeneratePriceFeedLog"},
    {kGenerateDOMLog, "GenerateDOMLog"},
    {kGenerateOrderLog, "GenerateOrderLog"},
    {kFlushBugBuster, "FlushBugBuster"},
    {kTraceAppCalls, "TraceAppCalls"},
    {kDebugDebugging, "Debug Debugging"},
}};

}  // namespace

bool DebugOn(DebugSwitch which) { return (switches.load(std::memory_order_relaxed) & which) != 0; }

bool DebugRequested() { return requested.load(std::memory_order_relaxed); }

void EnableDebugSwitches(std::uint32_t mask) {
  // Tested before the loop, so this line appears only when debugging was already on before the
  // call.
  if (DebugOn(kDebugging)) TraceLine("Debug Level : " + std::to_string(static_cast<std::int32_t>(mask)));
  for (const auto& entry : kNames) {
    // Bits without a table entry are ignored and never reach the switch word.
    if ((mask & entry.bit) == 0) continue;
    switches.fetch_or(entry.bit, std::memory_order_relaxed);
    TraceLine(std::string(entry.name) + " enabled");
  }
  // Set even when the mask is 0.
  requested = true;
}

void DisableDebugSwitches(std::uint32_t mask) {
  switches.fetch_and(~mask, std::memory_order_relaxed);
}

void ResetDebugSwitches() {
  switches = 0;
  requested = false;
}

}  // namespace razadur
