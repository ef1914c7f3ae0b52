// The texts of a daily trade report: the fixed-column line of one order and the date, time and
// side texts of its columns and headings.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "model/order_status.h"

namespace razadur {

class TContractItem;
class TOrderItem;

// Blanks appended (left aligned) or put in front (right aligned) up to `width`; a longer text
// keeps its first `width` characters.
std::string PadText(std::string_view text, std::size_t width, bool leftAligned);
// "Buy" for a buy, else "Sell".
std::string BuySellText(TPurchase buySell);
// "dd-mmm-yyyy" ("26-DEC-2026") of a 'yyyymmdd' date; empty for a text that names no date.
std::string FormatReportDate(std::string_view date);
// "hh:nn.ss" of an 'hhnnss' time.
std::string FormatReportTime(std::string_view time);
// The day's short name and a blank, then FormatReportDate ("Sat 26-DEC-2026"); nothing for a
// text that names no date.
std::optional<std::string> FormatDayDate(std::string_view date);
// Decimals of the average price column: from the tick size of the contract and the decimals
// of its exchange; 0 without a contract.
int AveragePriceDecimals(const TContractItem* contract);
// The order's 128-column line; commodityText and dateText stand in for the names of a missing
// contract.
std::string FormatOrderLine(const TOrderItem& order, std::string_view commodityText, std::string_view dateText);

}  // namespace razadur
