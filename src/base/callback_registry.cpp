/*
 * Keeps one atomic procedure pointer per callback number. Setting and reading both pass
 * IsDeliverableKind before they index the array, so an out-of-range number never reaches it. The
 * registered and required checks build on RegisteredProcedure and take no lock.
 */
#include "base/callback_registry.h"

#include <array>
#include <atomic>

#include "base/callback_kinds.h"
#include "platform/process_state.h"

namespace razadur {
namespace {

using Slots = std::array<std::atomic<nqCallbackProcedure>, kHighestCallbackKind + 1>;

// One registry for the life of the library: nqInitialise clears it, only the unload frees it.
constinit platform::ProcessState<Slots> registry;

Slots& Registry() { return registry.Get(); }

}  // namespace

bool SetCallbackProcedure(std::int32_t kind, nqCallbackProcedure procedure) {
  if (!IsDeliverableKind(kind)) return false;
  // The release store pairs with the acquire load in RegisteredProcedure: a thread that sees the
  // pointer also sees what the registering thread wrote before it.
  Registry()[kind].store(procedure, std::memory_order_release);
  return true;
}

nqCallbackProcedure RegisteredProcedure(std::int32_t kind) {
  if (!IsDeliverableKind(kind)) return nullptr;
  return Registry()[kind].load(std::memory_order_acquire);
}

bool IsCallbackRegistered(std::int32_t kind) { return RegisteredProcedure(kind) != nullptr; }

void ClearCallbackRegistry() {
  // Slots are cleared one by one, so a concurrent reader may find some procedures gone and others
  // still set.
  for (auto& slot : Registry()) slot.store(nullptr, std::memory_order_release);
}

void ReleaseCallbackRegistry() { registry.Release(); }

bool RequiredCallbacksRegistered() {
  return IsCallbackRegistered(nqHostLinkStateChange) && IsCallbackRegistered(nqLogonStatus) &&
         IsCallbackRegistered(nqForcedLogout);
}

}  // namespace razadur
