/*
 * Gathers orders into one trade report per trade date, renders those reports as text and lists the
 * report types in use. An order passes from the queue to the report of its date, then to the
 * section of its account, which keeps its line and lots. Adding an order leaves the report's Text
 * as it was: GetReport shows the new lines only after BuildText has run, which RebuildReportTypes
 * does for each report with sections.
 */
#include "model/report_queue.h"

#include <algorithm>

#include "base/date_text.h"
#include "base/number_text.h"
#include "base/trace.h"
#include "model/order_item.h"
#include "model/trade_report_text.h"

namespace razadur {
namespace {

constexpr std::string_view kCRLF = "\r\n";
// Ten digits hold the largest 32-bit sequence, 2147483647.
constexpr std::size_t kSequenceDigits = 10;
constexpr std::string_view kColumnHeading =
    "Order ID  Exchange  Contract Maturity            Side      Fills  Average Price    Date Fill Time Fill Reference";
constexpr std::size_t kLineWidth = 128;

// Names compared with a-z taken as A-Z.
bool SameName(std::string_view a, std::string_view b) { return ToUpper(a) == ToUpper(b); }

// Two-sided and cross orders count as bought; any other value falls to the sold side.
bool IsBought(TPurchase buySell) {
  return buySell == TPurchase::Buy || buySell == TPurchase::TwoSided || buySell == TPurchase::Cross;
}

std::string Separator() { return std::string(100, '='); }

}  // namespace

// Totals are kept by difference. An order first seen with 3 lots bought and then with 5 takes
// Bought from 3 to 0 and then to 5; if its side changed, the 3 leave Bought and the 5 go to Sold.
void TTraderReportItem::AddOrder(const TOrderItem& order, std::string_view commodityText, std::string_view dateText) {
  if (!SameName(order.TraderAccountName(), Account)) return;
  Line line{order.ID, FormatOrderLine(order, commodityText, dateText), order.Filled, IsBought(order.BuySell)};
  auto same = std::find_if(lines_.begin(), lines_.end(), [&](const Line& held) { return held.orderID == order.ID; });
  Line* held = nullptr;
  // The old lots come off before the line is overwritten, because that line is the sole record of
  // the side and amount counted earlier.
  if (same != lines_.end()) {
    (same->bought ? Bought : Sold) -= same->filled;
    *same = std::move(line);
    held = &*same;
  } else {
    // The pointer is taken from the new element, since growing the vector may move the lines.
    held = &lines_.emplace_back(std::move(line));
  }
  (held->bought ? Bought : Sold) += held->filled;
}

std::string TTraderReportItem::GetText() const {
  std::vector<std::string> sorted;
  sorted.reserve(lines_.size());
  for (const Line& line : lines_) sorted.push_back(line.text);
  // Sorts copies of the texts without regard to case; lines_ itself stays in order of arrival.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const std::string& a, const std::string& b) { return ToUpper(a) < ToUpper(b); });
  std::string text = "TRADER ACCOUNT: " + ToUpper(Account) + std::string(kCRLF) + std::string(kCRLF) +
                     PadText(kColumnHeading, kLineWidth, true) + std::string(kCRLF) + std::string(kCRLF);
  for (const std::string& line : sorted) text += line + std::string(kCRLF);
  // The position is negative when more was sold: 3 bought and 5 sold give -2.
  text += std::string(kCRLF) + "Total Bought = " + std::to_string(Bought) + "  Total Sold = " + std::to_string(Sold) +
          "  Todays Position = " + std::to_string(Bought - Sold) + std::string(kCRLF);
  return text;
}

// The base table is named with its class, because a plain virtual call would come back here while
// the static is still being built.
const PropertyTable& TReportItem::Properties() const {
  static const PropertyTable table(&TStreamable::Properties(),
                                   {
                                       FieldProperty<&TReportItem::ReportDate>("ReportDate"),
                                       FieldProperty<&TReportItem::ReportType>("ReportType"),
                                       FieldProperty<&TReportItem::Sequence>("Sequence"),
                                       FieldProperty<&TReportItem::Text>("Text"),
                                       UnstoredProperty("TraderAccReportQ"),
                                   });
  return table;
}

void TReportItem::AddOrder(const TOrderItem& order, std::string_view commodityText, std::string_view dateText) {
  const std::string account = order.TraderAccountName();
  auto section = std::find_if(TraderAccReportQ.begin(), TraderAccReportQ.end(),
                              [&](const auto& held) { return SameName(held->Account, account); });
  // push_back may invalidate the iterator, so it is taken again from the end.
  if (section == TraderAccReportQ.end()) {
    TraderAccReportQ.push_back(std::make_unique<TTraderReportItem>(account));
    section = TraderAccReportQ.end() - 1;
  }
  (*section)->AddOrder(order, commodityText, dateText);
}

// Builds everything afresh from the sections. Without sections the result would be a bare header
// and footer, so callers must not run it on a report whose text came from elsewhere.
void TReportItem::BuildText() {
  const std::string separator = Separator();
  const std::string crlf(kCRLF);
  std::string text = separator + crlf + "Trade Report for " + ReportType + " " + FormatReportDate(ReportDate) + crlf +
                     separator + crlf + crlf;
  for (const auto& section : TraderAccReportQ) text += section->GetText() + crlf + separator + crlf + crlf;
  text += "==== End of Report ====" + crlf + crlf + "==== Produced: " +
          FormatDateTime("dd-MMM-yyyy hh:nn.ss ", platform::Now()) + "====" + crlf;
  Text = std::move(text);
}

TReportQ::TReportQ() : TTypedIndexList<TReportItem>("Report", "TReportQ", std::make_unique<TReportItem>(), true) {
  SetSorted(true);
}

// Clears here because in the base destructor virtual calls no longer reach this class's overrides.
TReportQ::~TReportQ() { Clear(); }

// Sequence 42 gives ten zeros plus "42", of which the last ten characters are "0000000042". The
// padding makes text order match number order for sequences from 0 up, and 0x01 sorts below
// printable characters, so type "A" comes before "AB".
std::string TReportQ::MakeKey(std::string_view reportType, std::int32_t sequence) {
  const std::string digits = std::string(kSequenceDigits, '0') + std::to_string(sequence);
  return std::string(TrimView(reportType)) + '\x01' + digits.substr(digits.size() - kSequenceDigits);
}

std::string TReportQ::GetKey(const TStreamable& item) const {
  const auto& report = static_cast<const TReportItem&>(item);
  return MakeKey(report.ReportType, report.Sequence);
}

TReportItem* TReportQ::Find(std::string_view reportType, std::int32_t sequence) const {
  return ItemByKey(MakeKey(reportType, sequence));
}

// Compares the type exactly as stored, without the trimming that MakeKey does, and joins the texts
// with nothing between them.
std::string TReportQ::GetReport(std::string_view reportType) const {
  std::string text;
  for (std::int32_t i = 0; i < Count(); ++i) {
    const TReportItem* report = ItemAt(i);
    if (report->ReportType == reportType) text += report->Text;
  }
  return text;
}

bool TReportQ::AddOrderToReport(const TOrderItem& order, std::string_view reportDate, std::string_view,
                                std::string_view commodityText, std::string_view dateText) {
  try {
    // A host report has no date: an order without a readable trade date never joins one.
    const std::optional<std::string> dayDate = FormatDayDate(reportDate);
    if (!dayDate) {
      TraceLine("Order " + order.ID + " has no trade date for the trade report: '" + std::string(reportDate) + "'");
      return false;
    }
    TReportItem* report = nullptr;
    // The date is not part of the key, so the reports are searched one by one.
    for (std::int32_t i = 0; i < Count() && report == nullptr; ++i) {
      if (ItemAt(i)->ReportDate == reportDate) report = ItemAt(i);
    }
    if (report == nullptr) {
      // The formatted day becomes the type and Sequence stays 0, so a report already held under
      // that same key makes the insertion fail and the order is not added.
      auto created = std::make_unique<TReportItem>();
      created->ReportType = *dayDate;
      created->ReportDate = std::string(reportDate);
      // The raw pointer is taken before ownership moves to the queue, and is used only if the
      // insertion succeeded.
      report = created.get();
      if (!AddItem(std::move(created)).inserted) return false;
    }
    report->AddOrder(order, commodityText, dateText);
    return true;
  } catch (const std::exception& error) {
    // An exception ends as a trace line and false; a report inserted just before it stays in the
    // queue.
    TraceLine(std::string("AddOrderToReport failed: ") + error.what());
    return false;
  }
}

const PropertyTable& TReportType::Properties() const {
  static const PropertyTable table(&TStreamable::Properties(),
                                   {
                                       FieldProperty<&TReportType::ReportType>("ReportType"),
                                   });
  return table;
}

TReportTypeQ::TReportTypeQ()
    : TTypedIndexList<TReportType>("Report Type", "TReportTypeQ", std::make_unique<TReportType>(), true) {
  SetSorted(true);
}

TReportTypeQ::~TReportTypeQ() { Clear(); }

// The type text is the whole key, which is why FindType can pass its argument straight on.
std::string TReportTypeQ::GetKey(const TStreamable& item) const { return static_cast<const TReportType&>(item).ReportType; }

bool TReportTypeQ::AddType(std::string_view reportType) {
  auto type = std::make_unique<TReportType>();
  type->ReportType = std::string(reportType);
  return AddItem(std::move(type)).inserted;
}

void RebuildReportTypes(TReportQ& reports, TReportTypeQ& types) {
  for (std::int32_t i = 0; i < reports.Count(); ++i) {
    TReportItem* report = reports.ItemAt(i);
    // Rebuilding a report without sections would replace its text with an empty frame.
    if (!report->TraderAccReportQ.empty()) report->BuildText();
    // Several reports may share a type, so the look-up keeps later ones from adding it again.
    // Types are not removed here when their reports are gone.
    if (types.FindType(report->ReportType) == nullptr) types.AddType(report->ReportType);
  }
}

}  // namespace razadur
