// Shifting a date-time between local time and UTC.
#pragma once

#include "platform/clock.h"

namespace razadur {

// toUtc: the local time `when` as UTC; else the UTC time `when` as local time. The offset is
// the one in force on the date converted. A value that cannot be converted is recorded as an
// unexpected error for "ConvertTime" and returned unchanged.
platform::DateTime ConvertTime(bool toUtc, platform::DateTime when);

}  // namespace razadur
