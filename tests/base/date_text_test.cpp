#include "base/date_text.h"

#include <gtest/gtest.h>

#include <limits>

namespace razadur {
namespace {

// Every element keeps its width with leading zeros, from the first year to the last.
TEST(DateTextTest, ElementsArePaddedToTheirWidths) {
  struct Case {
    int year, month, day, hour, minute, second, millisecond;
    const char* format;
    const char* expected;
  };
  const Case cases[] = {
      {2026, 12, 26, 23, 5, 7, 89, "yyyymmdd", "20261226"},
      {2026, 12, 26, 23, 5, 7, 89, "hhnnss", "230507"},
      {2026, 12, 26, 23, 5, 7, 89, "hh:nn:ss.zzz", "23:05:07.089"},
      {2005, 3, 4, 0, 0, 9, 5, "dd/mm/yy hh:mm", "04/03/05 00:00"},
      {1, 1, 1, 0, 0, 0, 0, "yyyy-mm-dd", "0001-01-01"},
      {9999, 12, 31, 1, 2, 3, 4, "yyyy\"T\"hhnnsszzz", "9999T010203004"},
  };
  for (const Case& test : cases) {
    const auto date = EncodeDate(test.year, test.month, test.day);
    const auto time = EncodeTime(test.hour, test.minute, test.second, test.millisecond);
    ASSERT_TRUE(date && time) << test.expected;
    EXPECT_EQ(FormatDateTime(test.format, *date + *time), test.expected);
  }
}

// The order stamp's pair of texts is the general formatter's, from the first year to the
// last, for a moment that rounds into the next day, and for a value with no date.
TEST(DateTextTest, DateAndTimePairMatchesTheFormatter) {
  const DateTime values[] = {*EncodeDate(2026, 12, 26) + *EncodeTime(23, 5, 7, 89),
                             *EncodeDate(1, 1, 1),
                             *EncodeDate(9999, 12, 31) + *EncodeTime(23, 59, 59, 999),
                             *EncodeDate(2024, 2, 29) + 0.99999999999,
                             -1.25,
                             std::numeric_limits<double>::quiet_NaN()};
  for (const DateTime value : values) {
    const DateAndTimeTexts texts = FormatDateAndTime(value);
    EXPECT_EQ(texts.date, FormatDateTime("yyyymmdd", value)) << value;
    EXPECT_EQ(texts.time, FormatDateTime("hhnnss", value)) << value;
  }
}

}  // namespace
}  // namespace razadur
