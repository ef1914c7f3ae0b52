#include "base/price_step.h"

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include "base/host_numbers.h"
#include "base/number_text.h"

namespace razadur {
namespace {

constexpr int kTextDigits = 15;

// A value cut at the point of its 15-digit general text, the fraction with the value's sign.
// The whole part is read from the same text as the fraction, so that a value a hair below a
// whole number (0.29 x 100 is 28.999999999999996) counts as that number, not as one less
// with no fraction.
struct TTextParts {
  std::int64_t whole = 0;
  double fraction = 0;
};

std::optional<TTextParts> SplitAtPoint(double x) {
  if (!std::isfinite(x)) return std::nullopt;
  const std::string text = FloatToText(x, kTextDigits);
  if (const auto exponent = text.find('E'); exponent != std::string::npos) {
    // Scientific text: below 1 all of the value is fraction (the digits after the point of
    // "1.5E-6" are not its fraction); above, its 15 digits are all whole.
    const auto value = TextToFloat(text);
    if (!value) return std::nullopt;
    if (text[exponent + 1] == '-') return TTextParts{0, *value};
    const auto whole = TruncToInt64(*value);
    if (!whole) return std::nullopt;
    return TTextParts{*whole, 0};
  }
  const auto point = text.find('.');
  const auto whole = TextToInt64(text.substr(0, point));
  if (!whole) return std::nullopt;
  if (point == std::string::npos) return TTextParts{*whole, 0};
  const auto fraction = TextToFloat((x < 0 ? "-0." : "0.") + text.substr(point + 1));
  if (!fraction) return std::nullopt;
  return TTextParts{*whole, *fraction};
}

bool FitsIn32Bits(std::int64_t value) { return value >= INT32_MIN && value <= INT32_MAX; }

// Round(units) kept as a 32-bit integer, plus steps; nothing when either does not fit.
std::optional<std::int64_t> MovedUnits(double units, std::int64_t steps) {
  const auto rounded = RoundToInt64(units);
  if (!rounded || !FitsIn32Bits(*rounded)) return std::nullopt;
  const std::int64_t moved = *rounded + steps;
  if (!FitsIn32Bits(moved)) return std::nullopt;
  return moved;
}

bool IsPowerOfTen(std::int32_t value) { return value >= 1 && PowerOfTenAtLeast(value) == value; }

// Whole points, then the count of written tick units after the point.
std::optional<double> GeneralStep(double price, double tick, std::int64_t steps, std::int32_t ticksPerPoint) {
  const std::int64_t k = PowerOfTenAtLeast(std::int64_t{ticksPerPoint} + 1);
  if (tick < 0) {
    tick = -tick;
    steps = -steps;
  }
  const auto tickUnits = TruncToInt64(static_cast<double>(k) * tick);
  if (!tickUnits || *tickUnits == 0) return std::nullopt;
  // Written units per point; never wider than ticksPerPoint itself.
  const std::int64_t n = ticksPerPoint / *tickUnits;
  if (n == 0) return std::nullopt;
  const auto parts = SplitAtPoint(price);
  if (!parts) return std::nullopt;
  const auto units =
      MovedUnits(static_cast<double>(n) * static_cast<double>(parts->whole) + parts->fraction / tick, steps);
  if (!units) return std::nullopt;
  const std::int64_t whole = *units / n;
  return static_cast<double>(whole) + static_cast<double>(*units - n * whole) * tick;
}

// 32nds as two decimals and a third decimal for the quarter: 2, 5 and 7 are 1, 2 and 3
// quarters. A negative price mirrors a positive one, quarter included.
std::optional<double> Step128(double price, std::int64_t steps) {
  const auto parts = SplitAtPoint(price);
  if (!parts) return std::nullopt;
  const double hundredths = parts->fraction * 100;
  const auto thirtySeconds = SplitAtPoint(hundredths);
  if (!thirtySeconds) return std::nullopt;
  double units = 128.0 * static_cast<double>(parts->whole) + 4.0 * static_cast<double>(thirtySeconds->whole);
  const double tenths = thirtySeconds->fraction * 10;
  const auto digit = TruncToInt64(tenths);
  if (!digit) return std::nullopt;
  const int quarters = std::llabs(*digit) == 2 ? 1 : std::llabs(*digit) == 5 ? 2
                                                 : std::llabs(*digit) == 7   ? 3
                                                                             : 0;
  units += hundredths < 0 ? -quarters : quarters;

  const auto moved = MovedUnits(units, steps);
  if (!moved) return std::nullopt;
  const std::int64_t whole = *moved / 128;
  const std::int64_t rest = *moved - 128 * whole;
  double decimals = static_cast<double>(rest / 4) / 100;
  // The third decimal is added in extended precision, as the nearest values to 0.002, 0.005
  // and 0.007 of that precision.
  const long double quarterDigit[] = {0.0L, 0.002L, 0.005L, 0.007L};
  const long double written = quarterDigit[std::llabs(rest % 4)];
  decimals = static_cast<double>(rest < 0 ? static_cast<long double>(decimals) - written
                                          : written + static_cast<long double>(decimals));
  return static_cast<double>(whole) + decimals;
}

// 400 units a point: two decimals, the first worth 40 units and the second 4, then a count
// of ticks.
std::optional<double> Step800(double price, double tick, std::int64_t steps) {
  constexpr std::int64_t kUnitsPerPoint = 400;
  if (tick < 0) {
    tick = -tick;
    steps = -steps;
  }
  if (tick == 0) return std::nullopt;
  const auto parts = SplitAtPoint(price);
  if (!parts) return std::nullopt;
  double fraction = parts->fraction;
  double units = static_cast<double>(kUnitsPerPoint) * static_cast<double>(parts->whole);
  double scaledTick = tick;
  for (std::int64_t worth = kUnitsPerPoint; worth > 10;) {
    fraction = fraction * 10;
    worth /= 10;
    scaledTick = scaledTick * 10;
    const auto digit = SplitAtPoint(fraction);
    if (!digit) return std::nullopt;
    units = units + static_cast<double>(digit->whole * worth);
    fraction = digit->fraction;
  }
  const double ticks = fraction / scaledTick;
  if (!std::isfinite(ticks)) return std::nullopt;
  const auto moved = MovedUnits(units + ticks, steps);
  if (!moved) return std::nullopt;

  const std::int64_t whole = *moved / kUnitsPerPoint;
  std::int64_t rest = *moved - kUnitsPerPoint * whole;
  double decimals = 0;
  double scale = 1;
  for (std::int64_t worth = kUnitsPerPoint; worth > 10;) {
    worth /= 10;
    scale = scale * 10;
    decimals = decimals + static_cast<double>(rest / worth) / scale;
    rest -= (rest / worth) * worth;
  }
  decimals = decimals + static_cast<double>(rest) * tick;
  return static_cast<double>(whole) + decimals;
}

}  // namespace

double FracFromText(double x) {
  const auto parts = SplitAtPoint(x);
  return parts ? parts->fraction : 0;
}

double PriceStep(double price, double tick, std::int32_t steps, std::int32_t ticksPerPoint) {
  if (!std::isfinite(price)) return price;
  std::optional<double> moved;
  if (ticksPerPoint == 800) {
    moved = Step800(price, tick, steps);
  } else if (ticksPerPoint == 128) {
    moved = Step128(price, steps);
  } else if (IsPowerOfTen(ticksPerPoint)) {
    moved = price + static_cast<double>(steps) * tick;
  } else {
    moved = GeneralStep(price, tick, steps, ticksPerPoint);
  }
  return moved && std::isfinite(*moved) ? *moved : price;
}

}  // namespace razadur
