#include "model/trade_report_text.h"

#include <algorithm>
#include <array>

#include "base/date_text.h"
#include "base/number_text.h"
#include "base/trace.h"
#include "model/commodity_queue.h"
#include "model/contract_item.h"
#include "model/exchange_queue.h"
#include "model/order_item.h"

namespace razadur {
namespace {

// The column holds 15 characters: more decimals than that never show.
constexpr int kMaxPriceDecimals = 15;
// Columns 1 to 64: the order up to its fills, which the trace shows of each line.
constexpr std::size_t kTracedPart = 64;
constexpr std::size_t kFillColumnsWidth = 39;

std::optional<DateTime> ReportDateValue(std::string_view date) { return ParseYyyymmdd(date); }

// Decimals that the general text of a tick size shows: the digits after its point, and in the
// exponent form those of the mantissa less the exponent ("2.5E-5" has six).
int TickDecimals(const std::string& tick) {
  const std::size_t exponentAt = tick.find('E');
  const std::string_view mantissa = std::string_view(tick).substr(0, exponentAt);
  const std::size_t point = mantissa.find('.');
  int decimals = point == std::string_view::npos ? 0 : static_cast<int>(mantissa.size() - point - 1);
  if (exponentAt != std::string::npos) {
    decimals -= TextToInt(std::string_view(tick).substr(exponentAt + 1)).value_or(0);
  }
  return decimals;
}

}  // namespace

std::string PadText(std::string_view text, std::size_t width, bool leftAligned) {
  if (text.size() >= width) return std::string(text.substr(0, width));
  const std::string blanks(width - text.size(), ' ');
  return leftAligned ? std::string(text) + blanks : blanks + std::string(text);
}

std::string BuySellText(TPurchase buySell) { return buySell == TPurchase::Buy ? "Buy" : "Sell"; }

std::string FormatReportDate(std::string_view date) {
  const std::optional<DateTime> value = ReportDateValue(date);
  return value ? FormatDateTime("dd-MMM-yyyy", *value) : std::string();
}

std::string FormatReportTime(std::string_view time) {
  auto part = [time](std::size_t at) { return at < time.size() ? time.substr(at, 2) : std::string_view(); };
  return std::string(part(0)) + ":" + std::string(part(2)) + "." + std::string(part(4));
}

std::optional<std::string> FormatDayDate(std::string_view date) {
  static constexpr std::array<const char*, 7> kDays = {"Sun ", "Mon ", "Tue ", "Wed ", "Thu ", "Fri ", "Sat "};
  const std::optional<DateTime> value = ReportDateValue(date);
  if (!value) return std::nullopt;
  // Day 0, 30 December 1899, was a Saturday.
  const auto days = static_cast<long long>(*value);
  return std::string(kDays[static_cast<std::size_t>(((days % 7) + 13) % 7)]) + FormatReportDate(date);
}

int AveragePriceDecimals(const TContractItem* contract) {
  if (contract == nullptr) return 0;
  const TExchange* exchange = contract->Exchange();
  const int exchangeDecimals = exchange != nullptr ? exchange->Decimals : 0;
  const std::string tick = FloatToText(contract->TickSize());
  int decimals = 0;
  if (static_cast<int>(tick.size()) >= exchangeDecimals) {
    // The plain text's length less the "0." it is taken to start with ("12.5" gives two, "100"
    // one); the exponent form counts the decimals it shows.
    decimals = tick.find('E') == std::string::npos ? static_cast<int>(tick.size()) - 2 : TickDecimals(tick);
  } else {
    // Zeros are added to "0." while the picture is no longer than the exchange's decimals.
    decimals = std::max(exchangeDecimals - 1, 0);
  }
  return std::clamp(decimals, 0, kMaxPriceDecimals);
}

std::string FormatOrderLine(const TOrderItem& order, std::string_view commodityText, std::string_view dateText) {
  const TContractItem* contract = order.Contract;
  const TCommodity* commodity = contract != nullptr ? contract->Commodity() : nullptr;
  const std::string commodityName =
      contract != nullptr ? (commodity != nullptr ? commodity->Name : std::string()) : std::string(commodityText);
  const std::string dateName = contract != nullptr ? contract->ContractDateName : std::string(dateText);
  std::string line = PadText(order.ID, 9, true) + " " + PadText(order.ExchangeName, 10, true) +
                     PadText(commodityName, 9, true) + PadText(dateName, 20, true) +
                     PadText(BuySellText(order.BuySell), 6, true) + PadText(std::to_string(order.Filled), 9, false);
  TraceLine("    " + line.substr(0, kTracedPart));
  if (order.Filled > 0) {
    line += PadText(FormatFixed(order.AveragePrice, AveragePriceDecimals(contract)), 15, false) + "  " +
            PadText(FormatReportDate(order.DateFilled), 12, true) + PadText(FormatReportTime(order.TimeFilled), 10, true);
  } else {
    line += std::string(kFillColumnsWidth, ' ');
  }
  return line + PadText(order.Reference(), 25, true);
}

}  // namespace razadur
