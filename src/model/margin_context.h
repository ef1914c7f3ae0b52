// What the margin and risk calculations need of the session beyond the positions: the margin
// ratings and the order queue. The session's model implements it; tests give their own. Every
// call is made with the model lock held.
#pragma once

#include "model/position_context.h"

namespace razadur {

class TMarginRatingQ;
class TOrderQ;

class MarginContext : public PositionContext {
 public:
  // Each may be nullptr.
  virtual TMarginRatingQ* MarginRatings() = 0;
  virtual TOrderQ* Orders() = 0;
};

}  // namespace razadur
