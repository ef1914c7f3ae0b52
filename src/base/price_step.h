// The price step: a price moved by whole ticks on a contract's grid, in the notation its
// prices are written in. Powers of ten per point are plain decimals; other contracts write
// whole points and, after the point, a count of ticks (101.31 is 101 and 31/32 with 32 ticks
// a point and a tick written 0.01); 128 and 800 ticks a point have notations of their own.
#pragma once

#include <cstdint>

namespace razadur {

// The digits after the point of x as its 15-digit general text shows them, with x's sign:
// 0.7 for 15.700000000000001, 0 for 3.0000000000000004, 1.5E-6 for 1.5E-6.
double FracFromText(double x);

// The price moved by `steps` ticks (negative: down) of `tick`, the tick size as written in
// the notation that `ticksPerPoint` selects: 800 and 128 their own, a power of ten from 1
// up Price + Steps x Tick, any other value the general fractional rule. Steps 0 puts the price
// back on its grid. A step without a defined result (a tick that is 0 or too small for the
// notation, a tick count per point of 0, a unit count beyond 32 bits, a price or tick that is
// not finite) gives the price back unchanged.
double PriceStep(double price, double tick, std::int32_t steps, std::int32_t ticksPerPoint);

}  // namespace razadur
