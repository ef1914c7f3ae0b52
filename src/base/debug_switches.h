// The eight debug switches set by nqEnable and cleared by nqDisable, and DebugRequested.
#pragma once

#include <cstdint>

namespace razadur {

enum DebugSwitch : std::uint32_t {
  kDebugging = 1,
  kGenerateHostLog = 2,
  kGeneratePriceFeedLog = 4,
  kGenerateDOMLog = 8,
  kGenerateOrderLog = 16,
  kFlushBugBuster = 32,
  kTraceAppCalls = 64,
  kDebugDebugging = 128,
};

bool DebugOn(DebugSwitch which);
// Set by every nqEnable, never cleared.
bool DebugRequested();
// Sets the switches of the mask, tracing each by name as nqEnable does.
void EnableDebugSwitches(std::uint32_t mask);
void DisableDebugSwitches(std::uint32_t mask);
// Clears every switch and DebugRequested (tests only).
void ResetDebugSwitches();

}  // namespace razadur
