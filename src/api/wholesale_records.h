// The records of the wholesale order exports, read into the values of a wholesale request.
#pragma once

#include "link/wholesale_messages.h"
#include "razadur.h"

namespace razadur {

// Each leg price up to its first NUL or 21 characters; no record gives sixteen empty texts.
TLegPrices ReadLegPricesRecord(const TLegPricesRec* record);
TBasisDetail ReadBasisDetailRecord(const TBasisDetailRec& record);

}  // namespace razadur
