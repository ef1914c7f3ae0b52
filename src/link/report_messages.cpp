/*
 * Keeps the session's report types and report texts up to date from fixed-width messages. A report
 * is stored only if its type is already in ReportTypeQ, so the type messages decide which reports
 * are kept. Both handlers change the queues under ModelLock.
 */
#include "link/report_messages.h"

#include <memory>
#include <mutex>
#include <string>

#include "base/host_numbers.h"
#include "base/trace.h"
#include "link/fixed_width.h"
#include "link/link_session.h"
#include "link/reference_data/reference_common.h"
#include "model/report_queue.h"

namespace razadur {
namespace {

constexpr int kTypeAt = 4;
constexpr int kTypeWidth = 20;
// Follows the type directly: 4 + 20 = 24, and 24 + 10 = 34 is where the report text begins.
constexpr int kSequenceAt = 24;
constexpr int kSequenceWidth = 10;
constexpr std::int32_t kAddType = 54;
constexpr std::int32_t kDeleteType = 55;

}  // namespace

void TMReport::Receive(const std::uint8_t* buffer, int length) {
  RingScope ring("TMReport.Receive");
  const FixedReader reader(buffer, length);
  if (!session_.ReportQ || !session_.ReportTypeQ) return;
  const std::string type = reader.trimmed(kTypeAt, kTypeWidth);
  const std::string sequenceText = reader.trimmed(kSequenceAt, kSequenceWidth);
  // Every byte after the header as received, NUL bytes included.
  std::string text;
  // A message of 34 bytes or fewer leaves text empty; one of 40 bytes gives 6. An empty text still
  // replaces a stored one.
  if (reader.length() > kReportTextAt) {
    text.assign(reinterpret_cast<const char*>(buffer) + kReportTextAt,
                static_cast<std::size_t>(reader.length() - kReportTextAt));
  }
  std::lock_guard lock(session_.ModelLock);
  // A report of an unknown type is not stored, though the trace below still records it.
  if (session_.ReportTypeQ->FindType(type) != nullptr) {
    const std::int32_t sequence = HostStrToInt(sequenceText, 0);
    if (TReportItem* report = session_.ReportQ->Find(type, sequence)) {
      report->Text = text;
    } else {
      auto created = std::make_unique<TReportItem>();
      created->ReportType = type;
      created->Sequence = sequence;
      created->Text = text;
      session_.ReportQ->AddItem(std::move(created));
    }
  }
  TraceDebugging("Report: " + type + "(" + sequenceText + ") " + std::to_string(text.size()));
}

void TMReportType::Receive(const std::uint8_t* buffer, int length) {
  RingScope ring("TMReportType.Receive");
  const FixedReader reader(buffer, length);
  if (!session_.ReportTypeQ || !HasFixedLength(reader, kReportTypeLength, "TMReportType")) return;
  const std::int32_t code = FixedMessageCode(reader);
  const std::string name = reader.trimmed(kTypeAt, kTypeWidth);
  if (name.empty()) {
    TraceLine("Report type without a name, dropped");
    return;
  }
  std::lock_guard lock(session_.ModelLock);
  if (code == kAddType) {
    TraceDebugging("ReportType (add): " + name);
    // A repeated add leaves the existing type as it is.
    if (session_.ReportTypeQ->FindType(name) == nullptr) session_.ReportTypeQ->AddType(name);
  } else if (code == kDeleteType) {
    TraceDebugging("ReportType (del): " + name);
    session_.ReportTypeQ->DeleteKey(name);
  }
}

}  // namespace razadur
