// The fill and position records of the fill and position exports.
#pragma once

#include <cstdint>
#include <string>

#include "razadur.h"

namespace razadur {

class TFill;
struct TSODPosition;

// The whole record of a fill at `index` of the fill queue. The caller holds the fill lock.
void BuildFillRecord(const TFill& fill, std::int32_t index, TFillRec& record);
// A profit or price as text in a 21-byte field: fewer digits until it fits, never cut.
std::string RecordNumberText(double value);
// The position's fields of a consolidated position: the contract's names, the side and lots
// of the difference between the long and short lots, and the price.
void WriteConsolidatedPosition(const std::string& exchange, const std::string& commodity,
                               const TSODPosition& position, TFillRec& record);

}  // namespace razadur
