#include "base/time_conversion.h"

#include <cmath>

#include "base/unexpected_error.h"

namespace razadur {
namespace {

constexpr double kSecondsPerDay = 86400.0;
// The range of date-times: 0001-01-01 to 9999-12-31.
constexpr double kFirstDay = -693593.0;
constexpr double kLastDay = 2958466.0;

double OffsetDaysAt(platform::DateTime utc) {
  return platform::GetClock().UtcOffsetSecondsAt(utc) / kSecondsPerDay;
}

}  // namespace

platform::DateTime ConvertTime(bool toUtc, platform::DateTime when) {
  if (!std::isfinite(when) || when < kFirstDay || when > kLastDay) {
    HandleUnexpectedError("ConvertTime", "Invalid date-time", "EConvertError");
    return when;
  }
  if (!toUtc) return when + OffsetDaysAt(when);
  // The local time's own offset: guess the UTC moment with the offset at `when`, then take
  // the offset in force at that moment (right on both sides of a daylight-saving change,
  // except inside the hour that the change skips or repeats).
  const double guess = when - OffsetDaysAt(when);
  return when - OffsetDaysAt(guess);
}

}  // namespace razadur
