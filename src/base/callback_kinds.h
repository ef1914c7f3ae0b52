// Callback kinds: their names and which of them carry no argument.
#pragma once

#include <cstdint>
#include <string>

#include "razadur.h"

namespace razadur {

// A record that carries nothing to deliver (the stop record, or one dropped at delivery).
inline constexpr std::int32_t kNoCallback = -1;
// Kinds 1 to 38 index the registry; 34 and 35 are unnamed.
inline constexpr std::int32_t kHighestCallbackKind = nqOrderTypeUpdate;

// The kind's name, "Invalid" for every number outside the table (-1 included).
std::string CallbackKindName(std::int32_t kind);
// Named kinds other than nqVTSUpdate: the ones that can be registered and delivered.
bool IsDeliverableKind(std::int32_t kind);
// Kinds whose procedure is called with no argument.
bool IsNotifyKind(std::int32_t kind);
// Order and fill records go ahead of every other waiting record.
bool IsPriorityKind(std::int32_t kind);

}  // namespace razadur
