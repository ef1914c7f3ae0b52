// The callback registry: one procedure per deliverable kind, for the life of the process.
// Slots are single atomic pointers, so the callback thread sees either the old or the new
// procedure while the caller registers.
#pragma once

#include <cstdint>

#include "razadur.h"

namespace razadur {

// Stores the procedure (nullptr removes it); false for a kind that cannot be registered.
bool SetCallbackProcedure(std::int32_t kind, nqCallbackProcedure procedure);
// The procedure registered for the kind, or nullptr.
nqCallbackProcedure RegisteredProcedure(std::int32_t kind);
bool IsCallbackRegistered(std::int32_t kind);
// Forgets every registration (nqInitialise). The registry itself is never freed.
void ClearCallbackRegistry();
// Unload only, after the callback thread has stopped.
void ReleaseCallbackRegistry();
// nqReady needs the host link-state, logon-status and forced-logout procedures.
bool RequiredCallbacksRegistered();

}  // namespace razadur
