// Whole random numbers, replaceable in tests so that the reconnect waits can be predicted.
#pragma once

#include <functional>

namespace razadur::platform {

// A whole number from `low` to `high`, both included.
int RandomBetween(int low, int high);
// Tests install their own source (given low and high, it returns the number); an empty one
// restores the default generator.
void SetRandomSource(std::function<int(int low, int high)> source);

}  // namespace razadur::platform
