// Date-time values (days since 1899-12-30) and their fixed, locale-free texts.
//
// Format notation: yyyy four-digit year, yy two-digit year, dd day, mm or MM month (minutes
// when it follows hh directly), nn minutes, hh hours 00-23, ss seconds, zzz milliseconds,
// MMMM the month's long name, MMM its short upper-case name ("JAN"); every element is
// zero-padded. Other characters are copied; text inside double quotes is copied as it is.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/clock.h"

namespace razadur {

using platform::DateTime;

struct DateParts {
  int year = 1899, month = 12, day = 30;
  int hour = 0, minute = 0, second = 0, millisecond = 0;
};

std::optional<DateTime> EncodeDate(int year, int month, int day);
std::optional<DateTime> EncodeTime(int hour, int minute, int second, int millisecond);
DateParts DecodeDateTime(DateTime value);
bool IsLeapYear(int year);
int DaysInMonth(int year, int month);

std::string FormatDateTime(std::string_view format, DateTime value);

// FormatDateTime's "yyyymmdd" and "hhnnss" of one moment, decoded once (an order's client
// stamp).
struct DateAndTimeTexts {
  std::string date;
  std::string time;
};
DateAndTimeTexts FormatDateAndTime(DateTime value);

// "yyyymmdd" and "hhnnss" (or "hhnn") texts as used on the wire and in caller records.
std::optional<DateTime> ParseYyyymmdd(std::string_view text);
std::optional<DateTime> ParseHhnnss(std::string_view text);

// The moment named by nqPurge's texts: date "yyyymmdd" (a calendar date) and time of nine
// digits "hhnnsszzz" summed as fractions of a day. Nothing for a malformed text.
std::optional<DateTime> PurgeMoment(std::string_view date, std::string_view time);

// Short and long date and time formats of the process-wide settings.
inline constexpr std::string_view kShortDateFormat = "dd/MM/yyyy";
inline constexpr std::string_view kLongDateFormat = "dd MMMM yyyy";
inline constexpr std::string_view kShortTimeFormat = "hh:nn";
inline constexpr std::string_view kLongTimeFormat = "hh:nn:ss";

}  // namespace razadur
