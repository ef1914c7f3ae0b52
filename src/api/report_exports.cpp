// Exports over the report types and the reports of each type.
#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

#include "api/reference_export_support.h"
#include "base/number_text.h"
#include "base/record_helpers.h"
#include "model/report_queue.h"
#include "razadur.h"

using namespace razadur;

namespace {

// A report type argument or result: 21 bytes.
constexpr std::size_t kReportTypeWidth = 21;
// What a bad index zeroes of the caller's report-type text.
constexpr std::size_t kZeroedOnBadIndex = 4;

}  // namespace

extern "C" {

// Takes the count through CountOf, the same figure nqGetReportType checks its index against, so
// valid indexes run from 0 to this count less one.
NQ_EXPORT int32_t NQ_CALL nqCountReportTypes(int32_t* count) {
  return GuardedExport("nqCountReportTypes", [&] {
    return WithLoggedOnSession([&](TClassAPI& session) {
      OutArgument(count) = CountOf(session.ReportTypeQ);
      TraceCall("nqCountReportTypes " + std::to_string(*count));
      return NQ_SUCCESS;
    });
  });
}

// The caller's buffer needs room for 21 bytes. A type name of 25 characters comes back as its
// first 20 and a terminator, and still counts as a success.
NQ_EXPORT int32_t NQ_CALL nqGetReportType(int32_t index, char* reportType) {
  return GuardedExportZeroing("nqGetReportType", reportType, kZeroedOnBadIndex, [&] {
    return WithLoggedOnSession([&](TClassAPI& session) {
      char& out = OutArgument(reportType);
      if (index < 0 || index >= CountOf(session.ReportTypeQ)) {
        // Only the first four bytes are cleared, which is enough to make the text read as empty.
        // The rest of the buffer keeps what it held.
        SafeZeroMemory(&out, kZeroedOnBadIndex);
        return NQ_INVALID_INDEX;
      }
      const std::string& name = session.ReportTypeQ->ItemAt(index)->ReportType;
      const std::size_t length = std::min(name.size(), kReportTypeWidth - 1);
      // The copy takes no terminator with it, so the assignment after it has to supply one.
      std::memcpy(&out, name.data(), length);
      (&out)[length] = '\0';
      TraceCall("nqGetReportType " + name.substr(0, length));
      return NQ_SUCCESS;
    });
  });
}

// An empty type list answers NQ_NO_DATA and a filled list without this type answers
// NQ_GENERIC_ERROR, so the caller can tell the two cases apart.
NQ_EXPORT int32_t NQ_CALL nqReportTypeExists(const char* reportType) {
  return GuardedExport("nqReportTypeExists", [&] {
    return WithLoggedOnSession([&](TClassAPI& session) {
      const std::string text = CallerText(reportType, kReportTypeWidth);
      int result = NQ_GENERIC_ERROR;
      if (CountOf(session.ReportTypeQ) == 0) result = NQ_NO_DATA;
      else if (session.ReportTypeQ->FindType(text) != nullptr) result = NQ_SUCCESS;
      TraceCall("nqReportTypeExists " + text + " " + std::to_string(result));
      return result;
    });
  });
}

NQ_EXPORT int32_t NQ_CALL nqGetReportSize(const char* reportType, int32_t* size) {
  return GuardedExport("nqGetReportSize", [&] {
    int32_t& out = OutArgument(size);
    // Set before the session checks, so a refused call leaves a size of 0.
    out = 0;
    return WithLoggedOnSession([&](TClassAPI& session) {
      if (CountOf(session.ReportTypeQ) == 0) return NQ_NO_DATA;
      const std::string type = Trim(CallerText(reportType, kReportTypeWidth));
      std::size_t total = 0;
      for (std::int32_t i = 0; i < CountOf(session.ReportQ); ++i) {
        const TReportItem* report = session.ReportQ->ItemAt(i);
        if (report->ReportType == type) total += report->GetSize();
      }
      // One byte more for the terminator, which nqGetReport also asks for: matching reports of 100
      // and 50 bytes give 151. With no match the total stays 0, which the return below turns into
      // NQ_NO_MATCHING_REPORT.
      if (total > 0) total += 1;
      // The sum is capped before the cast, because a total above the int32_t range would otherwise
      // reach the caller as a wrong or negative size.
      out = static_cast<int32_t>(std::min<std::size_t>(total, std::numeric_limits<int32_t>::max()));
      TraceCall("nqGetReportSize " + type + " " + std::to_string(out));
      return out == 0 ? NQ_NO_MATCHING_REPORT : NQ_SUCCESS;
    });
  });
}

NQ_EXPORT int32_t NQ_CALL nqGetReport(const char* reportType, int32_t bufferSize, char* buffer) {
  return GuardedExport("nqGetReport", [&] {
    return WithLoggedOnSession([&](TClassAPI& session) {
      if (CountOf(session.ReportQ) == 0) return NQ_NO_DATA;
      const std::string type = Trim(CallerText(reportType, kReportTypeWidth));
      const std::string text = session.ReportQ->GetReport(type);
      // Traced before the tests below, so a call refused for lack of room still logs the size it
      // needed.
      TraceCall("nqGetReport " + type + " Space used: " + std::to_string(text.size() + 1) + " out of " +
                std::to_string(bufferSize) + " bytes");
      if (text.empty()) return NQ_NO_MATCHING_REPORT;
      // The sign is tested first: a negative size cast to size_t would become huge and pass the
      // room test. A text of 150 characters needs a bufferSize of at least 151.
      if (bufferSize <= 0 || text.size() + 1 > static_cast<std::size_t>(bufferSize)) return NQ_NO_ROOM_FOR_REPORT;
      // The buffer is first used here, so the refusals above leave it untouched.
      char& out = OutArgument(buffer);
      std::memcpy(&out, text.c_str(), text.size() + 1);
      return NQ_SUCCESS;
    });
  });
}

}  // extern "C"
