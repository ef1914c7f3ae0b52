// Reports by type (TReportItem in TReportQ, "Report"): the host's reports and the daily trade
// reports built from order details, with one section per trader account; and the known report
// types (TReportType in TReportTypeQ, "Report Type").
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "model/index_list.h"

namespace razadur {

class TOrderItem;

// One trader account's section of a trade report: one line per order and the lots bought and
// sold. An order reported again replaces its line and its lots, so a repeated order detail
// never counts twice.
class TTraderReportItem {
 public:
  explicit TTraderReportItem(std::string account) : Account(std::move(account)) {}

  // The name as first seen.
  std::string Account;
  std::int64_t Bought = 0;
  std::int64_t Sold = 0;

  // Only an order of this account (names compared with a-z taken as A-Z) is added.
  void AddOrder(const TOrderItem& order, std::string_view commodityText, std::string_view dateText);
  std::string GetText() const;
  std::size_t LineCount() const { return lines_.size(); }

 private:
  struct Line {
    std::string orderID;
    std::string text;
    std::int64_t filled = 0;
    bool bought = false;
  };
  std::vector<Line> lines_;
};

class TReportItem : public TStreamable {
 public:
  // 'yyyymmdd' of a trade report; empty for a host report.
  std::string ReportDate;
  std::string ReportType;
  std::int32_t Sequence = 0;
  std::string Text;
  // The trade report's sections in order of first appearance; not stored, so a report loaded
  // from the data file keeps its text and has none.
  std::vector<std::unique_ptr<TTraderReportItem>> TraderAccReportQ;

  std::size_t GetSize() const { return Text.size(); }
  // The section of the order's account (created at the end when missing) takes the order.
  void AddOrder(const TOrderItem& order, std::string_view commodityText, std::string_view dateText);
  // Text := the header, every section and the closing lines with the local time now.
  void BuildText();

  std::unique_ptr<TStreamable> Create() const override { return std::make_unique<TReportItem>(); }
  std::string_view ClassName() const override { return "TReportItem"; }
  const PropertyTable& Properties() const override;
};

class TReportQ : public TTypedIndexList<TReportItem> {
 public:
  TReportQ();
  ~TReportQ() override;

  // The trimmed type, 0x01 and the sequence as ten digits with leading zeros.
  static std::string MakeKey(std::string_view reportType, std::int32_t sequence);
  std::string GetKey(const TStreamable& item) const override;
  TReportItem* Find(std::string_view reportType, std::int32_t sequence) const;
  // The texts of every report of the type, in queue order; empty when there is none.
  std::string GetReport(std::string_view reportType) const;
  // The order goes to the trade report of its trade date ('yyyymmdd'), which is made when
  // missing; false, with nothing changed, for a text that names no date. `exchangeText` is not
  // used; `commodityText` and `dateText` name the contract of an order without one.
  bool AddOrderToReport(const TOrderItem& order, std::string_view reportDate, std::string_view exchangeText,
                        std::string_view commodityText, std::string_view dateText);
};

class TReportType : public TStreamable {
 public:
  std::string ReportType;

  std::unique_ptr<TStreamable> Create() const override { return std::make_unique<TReportType>(); }
  std::string_view ClassName() const override { return "TReportType"; }
  const PropertyTable& Properties() const override;
};

class TReportTypeQ : public TTypedIndexList<TReportType> {
 public:
  TReportTypeQ();
  ~TReportTypeQ() override;
  std::string GetKey(const TStreamable& item) const override;
  TReportType* FindType(std::string_view reportType) const { return ItemByKey(reportType); }
  // Adds the type unless the queue holds it; true when added.
  bool AddType(std::string_view reportType);
};

// The text of every trade report that has sections is built again, and every report's type
// becomes known. A report without sections (a host report, or one loaded from the data file)
// keeps its text.
void RebuildReportTypes(TReportQ& reports, TReportTypeQ& types);

}  // namespace razadur
