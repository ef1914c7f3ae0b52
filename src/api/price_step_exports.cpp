// The price step export: a calculation only, with no session, lock or trace line.
#include "base/price_step.h"
#include "razadur.h"

NQ_EXPORT double NQ_CALL nqPriceStep(double price, double tick, int32_t steps, int32_t ticksPerPoint) {
  try {
    return razadur::PriceStep(price, tick, steps, ticksPerPoint);
  } catch (...) {
    return price;  // no failure reaches the caller
  }
}
