/*
 * Nets fills into a queue of open lots that all lie on one side, oldest at the front, and derives
 * their total and average price.
 */
#include "model/netted_fill_list.h"

#include <algorithm>

#include "base/host_numbers.h"

namespace razadur {

void TNettedFillList::AddFill(std::int32_t lots, double price, std::uint8_t buySell, std::int32_t ticksPerPoint,
                              std::uint8_t& side) {
  if (lots <= 0) return;
  TPosFill lot{lots, price, ticksPerPoint, buySell};
  MaxTicksPerPoint = std::max(MaxTicksPerPoint, ticksPerPoint);
  if (buySell == side || lots_.empty()) {
    lots_.push_back(lot);
    side = buySell;
    return;
  }
  // With 2 and 3 lots open, an opposite fill of 4 removes the 2 and leaves 1 of the 3. A fill of 8
  // clears both and opens 3 on its own side; one of 5 leaves nothing and the side unchanged.
  const std::int32_t open = TotalLots();
  if (open > lot.Lots) {
    // The fill closes the oldest open lots and is not kept itself.
    std::int32_t remaining = lot.Lots;
    while (remaining > 0 && !lots_.empty()) {
      TPosFill& front = lots_.front();
      if (front.Lots > remaining) {
        front.Lots -= remaining;
        break;
      }
      remaining -= front.Lots;
      lots_.pop_front();
    }
    return;
  }
  // The fill closes every open lot; what remains turns the position over.
  lot.Lots -= open;
  lots_.clear();
  if (lot.Lots > 0) {
    lots_.push_back(lot);
    side = buySell;
  }
}

std::int32_t TNettedFillList::TotalLots() const {
  // Summed in 64 bits and clamped, so a huge total cannot wrap to a negative one.
  std::int64_t total = 0;
  for (const TPosFill& lot : lots_) total += lot.Lots;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(total, INT32_MIN, INT32_MAX));
}

double TNettedFillList::AveragePrice() const {
  double weighted = 0;
  double lots = 0;
  for (const TPosFill& lot : lots_) {
    weighted += lot.Lots * FractionalToDecimal(lot.TicksPerPoint, lot.Price);
    lots += lot.Lots;
  }
  return lots == 0 ? 0 : weighted / lots;
}

}  // namespace razadur
