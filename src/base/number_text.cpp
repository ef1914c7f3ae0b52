/*
 * Turns doubles into text and text into numbers without consulting the locale. For the general and
 * exponent forms, a finite, non-zero value is rounded and cut into digits and exponent by
 * Decompose, then laid out by GeneralText or ScientificText; zero, NaN and the infinities branch
 * off to SpecialText first. The readers trim, drop one leading plus and insist that the whole text
 * was used, giving an empty optional otherwise.
 */
#include "base/number_text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace razadur {

namespace {

// A finite, non-zero value rounded to a number of significant digits: sign, the digits
// without trailing zeros and the decimal exponent of the first digit.
struct DecimalDigits {
  bool negative = false;
  std::string digits;
  int exponent = 0;
};

// The value must be finite: an infinity or NaN prints without the 'e' that is searched for here.
// 0.00015 at 15 digits prints as 1.50000000000000e-04 and becomes digits "15" with exponent -4.
DecimalDigits Decompose(double value, int significantDigits) {
  std::array<char, 64> buffer{};
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                    std::chars_format::scientific, significantDigits - 1);
  const std::string_view text(buffer.data(), static_cast<std::size_t>(result.ptr - buffer.data()));
  DecimalDigits decimal;
  decimal.negative = text.front() == '-';
  const auto ePos = text.find('e');
  for (char c : text.substr(0, ePos)) {
    if (c >= '0' && c <= '9') decimal.digits += c;
  }
  // from_chars takes a minus but not a plus, so the plus of "e+20" is stepped over.
  std::from_chars(text.data() + ePos + 1 + (text[ePos + 1] == '+' ? 1 : 0), text.data() + text.size(),
                  decimal.exponent);
  while (decimal.digits.size() > 1 && decimal.digits.back() == '0') decimal.digits.pop_back();
  return decimal;
}

// "d.dddE[-]x".
std::string ScientificText(const DecimalDigits& decimal) {
  std::string out = decimal.negative ? "-" : "";
  out += decimal.digits[0];
  if (decimal.digits.size() > 1) {
    out += '.';
    out.append(decimal.digits, 1, std::string::npos);
  }
  out += 'E';
  out += std::to_string(decimal.exponent);
  return out;
}

std::string GeneralText(const DecimalDigits& decimal) {
  // Position of the decimal point relative to the first digit (0.d1d2... x 10^point).
  const int point = decimal.exponent + 1;
  // The form is chosen after rounding: 999999999999999.9 at 15 digits becomes digit 1 with
  // exponent 15, so point is 16 and the text "1E15".
  if (point > 15 || point < -3) return ScientificText(decimal);
  const std::string& digits = decimal.digits;
  std::string out = decimal.negative ? "-" : "";
  if (point <= 0) {
    out += "0.";
    // 0.00015 has exponent -4 and point -3, so three zeros go between "0." and "15".
    out.append(static_cast<std::size_t>(-point), '0');
    out += digits;
    return out;
  }
  const auto whole = static_cast<std::size_t>(point);
  if (digits.size() <= whole) {
    out += digits;
    out.append(whole - digits.size(), '0');
    return out;
  }
  out.append(digits, 0, whole);
  out += '.';
  out.append(digits, whole, std::string::npos);
  return out;
}

std::string SpecialText(double value) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  return "0";
}

}  // namespace

std::string FloatToText(double value, int significantDigits) {
  if (!std::isfinite(value) || value == 0.0) return SpecialText(value);
  return GeneralText(Decompose(value, std::clamp(significantDigits, 1, 17)));
}

std::string FloatToScientificText(double value, int significantDigits) {
  if (!std::isfinite(value) || value == 0.0) return SpecialText(value);
  return ScientificText(Decompose(value, std::clamp(significantDigits, 1, 17)));
}

std::string FloatToTextFitting(double value, std::size_t width) {
  if (!std::isfinite(value) || value == 0.0) {
    std::string text = SpecialText(value);
    return text.size() <= width ? text : std::string();
  }
  // The general form first, then the exponent form, each with fewer digits until it fits:
  // the plain form of a wide whole part keeps its width whatever the digits.
  for (int digits = 15; digits >= 1; --digits) {
    // Plain text wins as soon as it fits, even with fewer digits: 0.000123456 in width 6 gives
    // "0.0001", not "1.2E-4".
    std::string text = GeneralText(Decompose(value, digits));
    if (text.size() <= width) return text;
  }
  // 123456 stays six characters wide in plain form, so for width 5 this loop drops digits down to
  // "1.2E5".
  for (int digits = 15; digits >= 1; --digits) {
    std::string text = ScientificText(Decompose(value, digits));
    if (text.size() <= width) return text;
  }
  // Too narrow for a digit, its sign and its exponent: nothing rather than a wrong number.
  return {};
}

std::string FormatFixed(double value, int decimals) {
  if (std::isnan(value) || std::isinf(value)) return FloatToText(value);
  if (decimals < 0) decimals = 0;
  if (decimals > 30) decimals = 30;
  // Holds the widest case, 341 characters: a sign, 309 whole digits, the point and the 30 decimals
  // allowed above.
  std::array<char, 400> buffer{};
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                    std::chars_format::fixed, decimals);
  std::string text(buffer.data(), static_cast<std::size_t>(result.ptr - buffer.data()));
  // "-0.00" reads as zero.
  if (text.front() == '-' && text.find_first_not_of("-0.") == std::string::npos) text.erase(0, 1);
  return text;
}

std::string IntToText(std::int64_t value) { return std::to_string(value); }

// Taking the floor keeps the difference from 0 to 1 for negative values too: -2.5 gives lower -3
// and difference 0.5, and as -3 is odd the result is -2.
double RoundHalfEven(double value) {
  if (!std::isfinite(value)) return value;
  const double lower = std::floor(value);
  const double difference = value - lower;
  if (difference < 0.5) return lower;
  if (difference > 0.5) return lower + 1;
  return std::fmod(lower, 2.0) == 0 ? lower : lower + 1;
}

namespace {

// 2^63 is the first double outside the range of a 64-bit integer.
std::optional<std::int64_t> WholeToInt64(double whole) {
  // The test must come before the cast, which is undefined for a value out of range; -2^63 itself
  // fits.
  if (!std::isfinite(whole) || whole >= 9223372036854775808.0 || whole < -9223372036854775808.0) {
    return std::nullopt;
  }
  return static_cast<std::int64_t>(whole);
}

}  // namespace

std::optional<std::int64_t> RoundToInt64(double value) { return WholeToInt64(RoundHalfEven(value)); }

std::optional<std::int64_t> TruncToInt64(double value) { return WholeToInt64(std::trunc(value)); }

std::optional<double> TextToFloat(std::string_view text) {
  text = TrimView(text);
  if (text.empty()) return std::nullopt;
  if (text.front() == '+') text.remove_prefix(1);
  double value = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  if (result.ec != std::errc() || result.ptr != text.data() + text.size()) return std::nullopt;
  // from_chars also reads "inf" and "nan"; they are refused here, so those texts from FloatToText
  // do not read back.
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

std::optional<std::int64_t> TextToInt64(std::string_view text) {
  text = TrimView(text);
  if (text.empty()) return std::nullopt;
  if (text.front() == '+') text.remove_prefix(1);
  std::int64_t value = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character it cannot use, so "12.5" ends at the point and is
  // refused, not read as 12.
  if (result.ec != std::errc() || result.ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<std::int32_t> TextToInt(std::string_view text) {
  text = TrimView(text);
  if (text.empty()) return std::nullopt;
  if (text.front() == '+') text.remove_prefix(1);
  std::int32_t value = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  if (result.ec != std::errc() || result.ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string Trim(std::string_view text) { return std::string(TrimView(text)); }

// The cast keeps bytes from 0x80 up from comparing as negative, and so as blanks, where char is
// signed.
std::string TrimRight(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
  return std::string(text);
}

// Bytes outside a to z pass through unchanged, accented letters included.
std::string ToUpper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

}  // namespace razadur
