/*
 * Converts between day-count date-times, calendar fields and text. Encoding and decoding both pass
 * through a day number relative to 1970-01-01, shifted by kEpochOffset to the 1899-12-30 base.
 * Formatting decodes the value once and then writes fields; parsing cuts fixed-width digit groups
 * and, except in PurgeMoment's time part, leaves range checks to EncodeDate and EncodeTime.
 * Malformed or impossible input yields nullopt, while a value that cannot be decoded yields the
 * default DateParts.
 */
#include "base/date_text.h"

#include <array>
#include <charconv>
#include <cmath>

#include "base/number_text.h"

namespace razadur {
namespace {

// Both month tables are indexed by month minus one.
constexpr std::array<const char*, 12> kLongMonths = {
    "January", "February", "March", "April", "May", "June",
    "July", "August", "September", "October", "November", "December"};
constexpr std::array<const char*, 12> kShortMonths = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                                      "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

// Days from 0001-01-01 to the given date (proleptic Gregorian), day 1 being 0001-01-01.
long DaysFromCivil(int y, int m, int d) {
  // January and February count as the last months of the previous year, so the leap day ends the
  // year and needs no case of its own.
  y -= m <= 2 ? 1 : 0;
  // Eras are blocks of 400 years; the shift by 399 makes the division round down for negative
  // years.
  const long era = (y >= 0 ? y : y - 399) / 400;
  const long yoe = y - era * 400;
  // With March as month 0, (153 * month + 2) / 5 is the number of days before that month: 0 for
  // March, 31 for April, 61 for May.
  const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 146097 is the number of days in 400 Gregorian years, and 719468 is the distance from
  // 0000-03-01 to 1970-01-01.
  return era * 146097 + doe - 719468;  // days since 1970-01-01
}

// The inverse of DaysFromCivil, using the same March-based years and 400-year eras.
void CivilFromDays(long z, int& y, int& m, int& d) {
  z += 719468;
  const long era = (z >= 0 ? z : z - 146096) / 146097;
  const long doe = z - era * 146097;
  // The corrections take out the leap days before dividing by 365. The last term keeps the final
  // day of an era, 146096, in year 399 instead of spilling into year 400.
  const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // January and February belong to the previous March-based year, so the calendar year is one
  // higher.
  y = static_cast<int>(yoe + era * 400 + (m <= 2 ? 1 : 0));
}

constexpr long kEpochOffset = 25569;  // 1970-01-01 as days since 1899-12-30

// `value` (0 or more) as `width` digits, the lowest last.
void PutDigits(char* out, int value, int width) {
  // Fills from the right, so a value with more digits than the width loses its leading ones.
  for (int i = width - 1; i >= 0; --i) {
    out[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
}

// As "%0*d" writes it: the sign, then zeros up to the width, then the digits.
std::string Pad(int value, int width) {
  std::array<char, 16> digits{};
  // Widened before negation, because the lowest int has no positive counterpart in int.
  const long long magnitude = value < 0 ? -static_cast<long long>(value) : value;
  const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), magnitude).ptr;
  const auto count = static_cast<int>(end - digits.data());
  std::string out;
  if (value < 0) out += '-';
  // The sign uses up one place of the width: -5 at width 3 gives "-05".
  const int zeros = width - count - (value < 0 ? 1 : 0);
  if (zeros > 0) out.append(static_cast<std::size_t>(zeros), '0');
  out.append(digits.data(), static_cast<std::size_t>(count));
  return out;
}

// Accepts digits only, so a sign or a space inside a field makes the whole field unreadable.
// Callers ask for at most four digits, which keeps the sum far below the int limit.
std::optional<int> Digits(std::string_view text, std::size_t from, std::size_t count) {
  if (from + count > text.size()) return std::nullopt;
  int value = 0;
  for (std::size_t i = from; i < from + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

}  // namespace

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  static constexpr std::array<int, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Month 0 or 13 gives 0 days instead of indexing outside the table.
  if (month < 1 || month > 12) return 0;
  return month == 2 && IsLeapYear(year) ? 29 : kDays[static_cast<std::size_t>(month - 1)];
}

std::optional<DateTime> EncodeDate(int year, int month, int day) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
      day > DaysInMonth(year, month)) {
    return std::nullopt;
  }
  return static_cast<DateTime>(DaysFromCivil(year, month, day) + kEpochOffset);
}

std::optional<DateTime> EncodeTime(int hour, int minute, int second, int millisecond) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 ||
      millisecond < 0 || millisecond > 999) {
    return std::nullopt;
  }
  // The time is a fraction of a day: 12:00 is 43,200,000 ms / 86,400,000 = 0.5.
  return (hour * 3600000.0 + minute * 60000.0 + second * 1000.0 + millisecond) / 86400000.0;
}

DateParts DecodeDateTime(DateTime value) {
  DateParts parts;
  // The bounds are 0001-01-01 and just under one second before the end of 9999-12-31, so rounding
  // cannot reach year 10000. Anything outside, NaN included, decodes as 1899-12-30 00:00.
  if (!std::isfinite(value) || value > 2958465.99999 || value < -693593.0) return parts;
  // Milliseconds since 1899-12-30, rounded; negative values keep the time as a positive fraction.
  const double ms = std::round(value * 86400000.0);
  long days = static_cast<long>(std::floor(ms / 86400000.0));
  long msOfDay = static_cast<long>(ms - static_cast<double>(days) * 86400000.0);
  // For -1.25, floor gives day -2 and 64,800,000 ms; this turns it into day -1 and 21,600,000 ms,
  // which is 1899-12-29 06:00.
  if (value < 0 && msOfDay != 0) {
    // Negative date-times count the day toward zero and the time as a positive fraction.
    days += 1;
    msOfDay = 86400000L - msOfDay;
  }
  CivilFromDays(days - kEpochOffset, parts.year, parts.month, parts.day);
  parts.hour = static_cast<int>(msOfDay / 3600000);
  parts.minute = static_cast<int>(msOfDay / 60000 % 60);
  parts.second = static_cast<int>(msOfDay / 1000 % 60);
  parts.millisecond = static_cast<int>(msOfDay % 1000);
  return parts;
}

DateAndTimeTexts FormatDateAndTime(DateTime value) {
  const DateParts p = DecodeDateTime(value);
  // Decoded years run from 1 to 9999.
  char date[8];
  PutDigits(date, p.year, 4);
  PutDigits(date + 4, p.month, 2);
  PutDigits(date + 6, p.day, 2);
  char time[6];
  PutDigits(time, p.hour, 2);
  PutDigits(time + 2, p.minute, 2);
  PutDigits(time + 4, p.second, 2);
  // The arrays hold no terminating NUL, so the lengths must be passed.
  return {std::string(date, sizeof date), std::string(time, sizeof time)};
}

// Scans the format left to right and replaces the first token that matches at each position.
// Longer tokens must be tested before their prefixes: with "yy" ahead of "yyyy", a four-digit year
// would come out as two two-digit ones.
std::string FormatDateTime(std::string_view format, DateTime value) {
  const DateParts p = DecodeDateTime(value);
  std::string out;
  bool afterHours = false;
  std::size_t i = 0;
  auto starts = [&](std::string_view token) { return format.substr(i, token.size()) == token; };
  while (i < format.size()) {
    const char c = format[i];
    if (c == '"') {
      // Without a closing quote, the rest of the format is copied as text.
      const auto end = format.find('"', i + 1);
      const auto stop = end == std::string_view::npos ? format.size() : end;
      out.append(format.substr(i + 1, stop - i - 1));
      i = stop == format.size() ? stop : stop + 1;
      continue;
    }
    if (starts("yyyy")) {
      out += Pad(p.year, 4);
      i += 4;
      afterHours = false;
      continue;
    }
    if (starts("yy")) {
      out += Pad(p.year % 100, 2);
      i += 2;
      afterHours = false;
      continue;
    }
    if (starts("MMMM")) {
      // Decoding always yields a month from 1 to 12, also for a rejected value, so the index stays
      // within the table.
      out += kLongMonths[static_cast<std::size_t>(p.month - 1)];
      i += 4;
      afterHours = false;
      continue;
    }
    if (starts("MMM")) {
      out += kShortMonths[static_cast<std::size_t>(p.month - 1)];
      i += 3;
      afterHours = false;
      continue;
    }
    // At 14:05 on 7 March, "hh:mm" gives "14:05" but "dd/mm" gives "07/03". A space after the
    // hours ends the minutes reading, so "hh mm" shows the month.
    if (starts("mm") || starts("MM")) {
      out += afterHours ? Pad(p.minute, 2) : Pad(p.month, 2);
      i += 2;
      afterHours = false;
      continue;
    }
    if (starts("dd")) {
      out += Pad(p.day, 2);
      i += 2;
      afterHours = false;
      continue;
    }
    if (starts("hh")) {
      out += Pad(p.hour, 2);
      i += 2;
      afterHours = true;
      continue;
    }
    if (starts("nn")) {
      out += Pad(p.minute, 2);
      i += 2;
      afterHours = false;
      continue;
    }
    if (starts("ss")) {
      out += Pad(p.second, 2);
      i += 2;
      afterHours = false;
      continue;
    }
    if (starts("zzz")) {
      out += Pad(p.millisecond, 3);
      i += 3;
      afterHours = false;
      continue;
    }
    // A separator between hours and minutes keeps "hh:mm" reading as minutes.
    if (!(afterHours && (c == ':' || c == '.'))) afterHours = false;
    out += c;
    ++i;
  }
  return out;
}

std::optional<DateTime> ParseYyyymmdd(std::string_view text) {
  text = TrimView(text);
  if (text.size() != 8) return std::nullopt;
  const auto y = Digits(text, 0, 4), m = Digits(text, 4, 2), d = Digits(text, 6, 2);
  if (!y || !m || !d) return std::nullopt;
  // EncodeDate refuses dates that have eight digits but do not exist, such as 20230230.
  return EncodeDate(*y, *m, *d);
}

std::optional<DateTime> ParseHhnnss(std::string_view text) {
  text = TrimView(text);
  if (text.size() != 6 && text.size() != 4) return std::nullopt;
  const auto h = Digits(text, 0, 2), n = Digits(text, 2, 2);
  // The four-digit form has no seconds, so "0930" reads as 09:30:00.
  const auto s = text.size() == 6 ? Digits(text, 4, 2) : std::optional<int>(0);
  if (!h || !n || !s) return std::nullopt;
  return EncodeTime(*h, *n, *s, 0);
}

std::optional<DateTime> PurgeMoment(std::string_view date, std::string_view time) {
  // The texts are not trimmed here, unlike in the two parsers above, so surrounding blanks make
  // them malformed.
  if (date.size() != 8 || time.size() != 9) return std::nullopt;
  const auto y = Digits(date, 0, 4), m = Digits(date, 4, 2), d = Digits(date, 6, 2);
  if (!y || !m || !d) return std::nullopt;
  const auto day = EncodeDate(*y, *m, *d);
  const auto h = Digits(time, 0, 2), n = Digits(time, 2, 2), s = Digits(time, 4, 2);
  const auto z = Digits(time, 6, 3);
  if (!day || !h || !n || !s || !z) return std::nullopt;
  // The time fields are added without range checks: "120000000" adds 0.5, and "240000000" lands on
  // midnight of the next day.
  return std::trunc(*day) + *h / 24.0 + *n / 1440.0 + *s / 86400.0 + *z / 8.64e7;
}

}  // namespace razadur
