/*
 * Pins how numeric text from the host is read and how numbers are turned back into text. The
 * larger tests walk a table and stream the failing input, so one run reports several broken cases.
 * Unreadable text shows up as a value, either the caller's default or zero, and not as an
 * exception. The later tests cover the rounding and text formatting that sit beside the readers.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/host_numbers.h"
#include "base/number_text.h"

namespace razadur {
namespace {

// One minus may lead and one may trail, and each flips the sign, so "-5-" reads as 5. The range is
// checked after the sign: "2147483648" gives the default, while "2147483648-" is the smallest
// 32-bit value. The default here is -1, so a table row expecting -1 means the text was refused.
TEST(HostNumbers, IntegersReadWithLeadingOrTrailingMinus) {
  struct Case {
    const char* text;
    std::int32_t expected;
  };
  const Case cases[] = {
      {" 42- ", -42},
      {"-42", -42},
      {"42", 42},
      {"+7", 7},
      {"\t 9\r\n", 9},
      {"4-2", -1},
      {"", -1},
      {"-", -1},
      {"4.0", -1},
      {"2147483647", 2147483647},
      {"2147483648", -1},
      {"2147483648-", -2147483647 - 1},
      {"99999999999", -1},
      {"1,000", -1},
      {"-5-", 5},
  };
  for (const auto& c : cases) EXPECT_EQ(HostStrToInt(c.text, -1), c.expected) << '"' << c.text << '"';
}

// The default is 7, a value no accepted row produces. A decimal comma is refused instead of being
// read as 1, and so are infinities, NaN and an exponent too large for a double.
TEST(HostNumbers, FloatsReadLocaleFreeOrGiveTheDefault) {
  struct Case {
    const char* text;
    double expected;
  };
  const Case cases[] = {
      {"12.5-", -12.5},
      {"-12.5", -12.5},
      {"1e2", 100},
      {" 0.25 ", 0.25},
      {"1,5", 7},
      {"", 7},
      {"abc", 7},
      {"1e", 7},
      {"inf", 7},
      {"nan", 7},
      {"1e999", 7},
      {".5", 0.5},
      {"1.5E-3-", -0.0015},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(HostStrToFloat(c.text, 7), c.expected) << '"' << c.text << '"';
}

// Ticks per point choose a count of decimals, not a tick grid: 101.257 at 32 becomes 101.26,
// though the nearest 1/32 is 101.25. Base 8 keeps one decimal, and zero or a negative base keeps
// none. Ties go to the even digit, so 0.125 gives 0.12 and 0.135 gives 0.14.
TEST(HostNumbers, PriceTextSnapsToTheDecimalGrid) {
  struct Case {
    const char* text;
    std::int32_t ticksPerPoint;
    double expected;
  };
  const Case cases[] = {
      {"101.257*x", 100, 101.26},
      {"101.257*x", 1, 101},
      {"101.257", 32, 101.26},
      {"101.257", 8, 101.3},
      {"*", 100, 0},
      {"", 100, 0},
      {"junk", 100, 0},
      {"0.125", 100, 0.12},
      {"0.135", 100, 0.14},
      {"2.5", 1, 2},
      {"3.5", 1, 4},
      {"1.5-", 10, -1.5},
      {"-0.004", 100, 0},
      {"1e300", 100, 0},
      {"99999999999999999999", 1, 0},
      {"12.34", 0, 12},
      {"12.34", -5, 12},
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(PriceTextToValue(c.text, c.ticksPerPoint), c.expected)
        << '"' << c.text << "\" at " << c.ticksPerPoint;
  }
}

// The digits after the point count parts of the base: 99.16 in base 32 is 99 + 16/32 = 99.5.
// Powers of ten are already decimal and pass through. In base 800 a last digit of 2, 4 or 6 stands
// for 2.5, 5 or 7.5, so .162 is 162.5/800 = 0.203125, while .165 stays 165/800.
TEST(HostNumbers, FractionalNotationsConvertAndMirror) {
  struct Case {
    std::int32_t base;
    double value;
    double expected;
  };
  const Case cases[] = {
      {32, 99.16, 99.5},
      {32, -1.16, -1.5},
      {4, 2.3, 2.75},
      {100, 99.16, 99.16},
      {1, 3.7, 3.7},
      {0, 3.7, 3.7},
      {1000000, 1.23, 1.23},
      {64, 1.32, 1.5},
      {8, 1.4, 1.5},
      {800, 99.162, 99.203125},
      {800, -99.162, -99.203125},
      {800, 99.164, 99.20625},
      {800, 99.166, 99.209375},
      {800, 99.165, 99.165 - 0.165 + 165.0 / 800},
      {800, -99.166, -99.209375},
      {256, 1.128, 1.5},
      {32, 30000000.16, 30000000.5},
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(FractionalToDecimal(c.base, c.value), c.expected) << c.base << " " << c.value;
  }
}

TEST(HostNumbers, FractionalOutOfRangeComesBackUnchanged) {
  EXPECT_DOUBLE_EQ(FractionalToDecimal(32, 1e300), 1e300);
  EXPECT_TRUE(std::isnan(FractionalToDecimal(32, std::numeric_limits<double>::quiet_NaN())));
  // The largest base scales by 10^10: no 32-bit overflow on the way.
  EXPECT_DOUBLE_EQ(FractionalToDecimal(std::numeric_limits<std::int32_t>::max(), 1.5),
                   1 + 5e9 / 2147483647.0);
}

// Both prices are converted before subtracting: 99.5 - 98.25 is 1.25, where the raw texts would
// differ by 1.08.
TEST(HostNumbers, FractionalDifferenceConvertsBothSides) {
  EXPECT_DOUBLE_EQ(FractionalPriceDiff(32, 99.16, 98.08), 99.5 - 98.25);
  EXPECT_DOUBLE_EQ(FractionalPriceDiff(100, 99.16, 98.08), 99.16 - 98.08);
}

TEST(NumberText, RoundIsHalfToEven) {
  struct Case {
    double value;
    double expected;
  };
  const Case cases[] = {{0.5, 0}, {1.5, 2}, {2.5, 2}, {-0.5, 0}, {-1.5, -2}, {-2.5, -2}, {2.4999, 2}, {2.5001, 3}, {-2.5001, -3}, {7, 7}};
  for (const auto& c : cases) EXPECT_EQ(RoundHalfEven(c.value), c.expected) << c.value;
}

// Sixteen integer digits switch to an exponent, as does anything below 0.0001. Cutting at 15
// digits turns 0.1 + 0.2 back into 0.3.
TEST(NumberText, GeneralFloatTextIsShortestUpTo15Digits) {
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {
      {1.5, "1.5"},
      {100, "100"},
      {0, "0"},
      {-2.25, "-2.25"},
      {0.1 + 0.2, "0.3"},
      {1e20, "1E20"},
      {1.5e-5, "1.5E-5"},
      {0.0001, "0.0001"},
      {0.00001, "1E-5"},
      {999999999999999.0, "999999999999999"},
      {1e15, "1E15"},
      {1.0 / 3, "0.333333333333333"},
      {-1.52587890625e-5, "-1.52587890625E-5"},
  };
  for (const auto& c : cases) EXPECT_EQ(FloatToText(c.value), c.text) << c.value;
}

TEST(NumberText, FittingTextLosesDigitsNeverItsMagnitudeExponentOrSign) {
  struct Case {
    double value;
    std::size_t width;
    const char* text;
  };
  const Case cases[] = {
      {12345678901, 11, "12345678901"},
      {12345678901, 10, "1.23457E10"},
      {-1234567890.5, 10, "-1.23457E9"},
      {-1234567890.5, 11, "-1234567890"},
      {12345678901, 6, "1.2E10"},
      {12345678901, 5, "1E10"},
      {12345678901, 4, "1E10"},
      {12345678901, 3, ""},
      {-1234567890.5, 4, "-1E9"},
      {-1234567890.5, 3, ""},
      {-1.23456789e-20, 8, "-1.2E-20"},
      {-1.23456789e-20, 6, "-1E-20"},
      {-1.23456789e-20, 5, ""},
      {0.000123456, 8, "0.000123"},
      {0.000123456, 5, "1E-4"},
      {99999.99, 5, "1E5"},
      {123.456, 5, "123.5"},
      {1e20, 10, "1E20"},
      {-5, 2, "-5"},
      {-5, 1, ""},
      {0, 1, "0"},
      {0, 0, ""},
  };
  for (const auto& c : cases) {
    const std::string text = FloatToTextFitting(c.value, c.width);
    EXPECT_EQ(text, c.text) << c.value << " in " << c.width;
    EXPECT_LE(text.size(), c.width);
  }
}

}  // namespace
}  // namespace razadur
