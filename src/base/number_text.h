// Locale-free number texts: the one general float text and the fixed forms every Part uses.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace razadur {

// Shortest general text with at most 15 significant digits: "1.5", "100", "1E20",
// "1.52587890625E-5" (scientific from 16 integer digits on and below 0.0001).
std::string FloatToText(double value, int significantDigits = 15);
// Always the exponent form "d.dddE[-]x", with at most that many significant digits.
std::string FloatToScientificText(double value, int significantDigits);
// General text that fits in `width` characters: fewer digits are used until it fits, in the
// exponent form when the plain one cannot fit, so a text never loses its magnitude, exponent
// or sign. Empty when even one digit with its sign and exponent is wider than `width`.
std::string FloatToTextFitting(double value, std::size_t width);
// Fixed notation with `decimals` digits after the point, rounding half to even on the
// exact binary value.
std::string FormatFixed(double value, int decimals);
std::string IntToText(std::int64_t value);

// Round to the nearest whole number, ties to even (the Round of every Part).
double RoundHalfEven(double value);
// Round (ties to even) and Trunc (toward zero) to a 64-bit integer; nothing when the value is
// not finite or the result does not fit.
std::optional<std::int64_t> RoundToInt64(double value);
std::optional<std::int64_t> TruncToInt64(double value);

// Strict conversions of a whole text (surrounding blanks allowed): '.' decimal point,
// optional sign and exponent. No locale is consulted.
std::optional<double> TextToFloat(std::string_view text);
std::optional<std::int64_t> TextToInt64(std::string_view text);
std::optional<std::int32_t> TextToInt(std::string_view text);

// Like the runtime's Trim: every byte up to blank counts as white space. Inline, as the codec
// trims every value it reads.
inline std::string_view TrimView(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
  return text;
}
std::string Trim(std::string_view text);
std::string TrimRight(std::string_view text);
std::string ToUpper(std::string_view text);

}  // namespace razadur
