// The price step through its export: the worked examples of every notation, the inputs with no
// defined step (the price comes back unchanged), and the 15-digit fraction it reads prices by.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "base/price_step.h"
#include "razadur.h"

namespace razadur {
namespace {

// One call of nqPriceStep and its result. The fields are in a different order from the export's
// parameters, which are price, tick, steps and ticks per point.
struct Case {
  const char* name;
  std::int32_t ticksPerPoint;
  // Written in the notation of the price: with 32 ticks a point, 0.01 is one 32nd. The 128 rows
  // pass 0 and still move, by a quarter of a 32nd a step.
  double tick;
  double price;
  std::int32_t steps;
  double expected;
};

TEST(PriceStep, WorkedExamples) {
  // In 32nds, 101.30 and 3 steps make 33, one point and 1 over: 102.01. In 128 the third decimal
  // 2, 5 or 7 is a quarter, a half or three quarters, so -101.155 moved up goes to -101.152,
  // towards zero.
  const std::vector<Case> cases = {
      {"decimal", 100, 0.01, 101.25, 3, 101.28},
      {"decimal, tick 0", 100, 0, 101.25, 3, 101.25},
      {"decimal, 1000", 1000, 0.005, 5.125, 2, 5.135},
      {"32nds up across the point", 32, 0.01, 101.30, 3, 102.01},
      {"32nds down across the point", 32, 0.01, 102.01, -2, 101.31},
      {"32nds, a negative tick moves the other way", 32, -0.01, 102.01, 2, 101.31},
      {"8ths", 8, 0.1, 99.7, 1, 100},
      {"128: a half to three quarters", 128, 0, 101.155, 1, 101.157},
      {"128: three quarters to the next 32nd", 128, 0, 101.157, 1, 101.16},
      {"128: a third decimal of 3 counts as 0", 128, 0, 101.153, 0, 101.15},
      {"800", 800, 0.0025, 1.2375, 1, 1.24},
      {"800 across the point", 800, 0.0025, 1.2975, 1, 1.3},
      {"800, a negative tick moves the other way", 800, -0.0025, 1.24, 1, 1.2375},
      // Mended: these lost a quarter, a 32nd or ran into undefined arithmetic.
      {"128: a negative price keeps its quarter", 128, 0, -101.155, 0, -101.155},
      {"128: a negative price moves up by a quarter", 128, 0, -101.155, 1, -101.152},
      {"128: 0.29 x 100 is 28.999999999999996, still 29 32nds", 128, 0, 101.29, 0, 101.29},
      {"128: a quarter on 29 32nds", 128, 0, 101.29, 1, 101.292},
      {"32nds: a price a hair below the next point is that point", 32, 0.01, 101.99999999999999, 1, 102.01},
      {"decimal, 10^9 ticks a point", 1000000000, 0.5, 1, 2, 2},
      {"general, the largest ticks per point", 2147483647, 0.01, 1.05, 1, 1.06},
  };
  for (const Case& c : cases) {
    // Compares exactly: the result must be the very double the literal gives, so an error in the
    // last binary place fails.
    EXPECT_EQ(nqPriceStep(c.price, c.tick, c.steps, c.ticksPerPoint), c.expected) << c.name;
  }
}

TEST(PriceStep, UndefinedStepsGiveThePriceBack) {
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  // The limits worked out: 0.001 x 100 truncates to 0 units; a tick of 1 is 100 units, and 32 /
  // 100 gives n = 0; 1e8 x 32 = 3.2e9 exceeds 2147483647; 67108863 x 32 = 2147483616 fits, but 100
  // more does not. INT32_MIN has no positive counterpart in 32 bits.
  const std::vector<Case> cases = {
      {"32nds, tick 0", 32, 0, 101.31, 1, 101.31},
      {"32nds, a tick that truncates to 0 units", 32, 0.001, 101.31, 1, 101.31},
      {"32nds, a tick wider than the point: n = 0", 32, 1, 101.31, 1, 101.31},
      {"ticks per point 0", 0, 1, 7.5, 1, 7.5},
      {"800, tick 0", 800, 0, 1.2375, 1, 1.2375},
      {"800, a tick so small the count overflows", 800, 1e-300, 1.2375, 1, 1.2375},
      {"32nds, a price beyond 32 bits of units", 32, 0.01, 1e8, 1, 1e8},
      {"128, a price beyond 32 bits of units", 128, 0, 2e7, 1, 2e7},
      {"800, a price beyond 32 bits of units", 800, 0.0025, 6e6, 1, 6e6},
      {"32nds, steps carrying the count past 32 bits", 32, 0.01, 67108863, 100, 67108863},
      {"32nds, the lowest steps negated by a negative tick", 32, -0.01, 0, INT32_MIN, 0},
      {"decimal, an infinite result", 10, 1e308, 1, 1000000000, 1},
      {"decimal, an infinite tick", 10, kInfinity, 1, 1, 1},
      {"32nds, an infinite tick", 32, kInfinity, 101.31, 1, 101.31},
      {"800, an infinite tick", 800, kInfinity, 1.2375, 1, 1.2375},
      {"32nds, an infinite price", 32, 0.01, kInfinity, 1, kInfinity},
      {"128, an infinite price", 128, 0, -kInfinity, 1, -kInfinity},
      {"800, a huge price", 800, 0.0025, 1e300, 1, 1e300},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(nqPriceStep(c.price, c.tick, c.steps, c.ticksPerPoint), c.expected) << c.name;
  }
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (const std::int32_t ticksPerPoint : {10, 32, 128, 800}) {
    // NaN is unequal to itself, so the price given back can only be recognised with isnan.
    EXPECT_TRUE(std::isnan(nqPriceStep(nan, 0.01, 1, ticksPerPoint))) << ticksPerPoint;
    // 128 steps by its own quarters whatever the tick, so a NaN tick would not stop it; 32 stands
    // in for it here.
    EXPECT_EQ(nqPriceStep(1.25, nan, 1, ticksPerPoint == 128 ? 32 : ticksPerPoint), 1.25) << ticksPerPoint;
  }
}

TEST(PriceStep, FractionFromTheFifteenDigitText) {
  // Subtracting 15 from 15.700000000000001 would leave the stray last digit; fifteen digits read
  // 15.7 and give 0.7. The sign stays with the fraction, small values must survive a text with an
  // exponent, and 1e20 has no digits left for a fraction.
  const std::vector<std::pair<double, double>> cases = {
      {15.700000000000001, 0.7},
      {3.0000000000000004, 0},
      {-2.25, -0.25},
      {101.31, 0.31},
      {7, 0},
      {0.00012, 0.00012},
      {1.5e-5, 1.5e-5},
      {1.5e-6, 1.5e-6},
      {-2.5e-9, -2.5e-9},
      {1e20, 0},
  };
  for (const auto& [x, fraction] : cases) EXPECT_EQ(FracFromText(x), fraction) << x;
}

}  // namespace
}  // namespace razadur
