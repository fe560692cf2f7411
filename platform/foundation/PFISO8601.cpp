/*
 * Converts dates to and from GMT date-time text using integer calendar arithmetic. Writing splits
 * the interval since 1970 into days and a second of the day, and civilFromDays turns the days into
 * a date. Parsing moves a Cursor through the text from left to right, checks the field ranges,
 * then has daysFromCivil rebuild the day count.
 */
#include "platform/foundation/PFISO8601.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "platform/foundation/PFRealConversion.h"

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date, and back
// (H. Hinnant's algorithms), so no time zone or time_t range gets involved.
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // Years are counted from March here, which puts the leap day at the very end of a year; January
  // and February belong to the year before.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Days since 1 March: for 1 May, (153 * 2 + 2) / 5 = 61, the lengths of March and April
  // together.
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 400 Gregorian years have 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01.
  // 2024-05-01 gives 5 * 146097 + 8827 - 719468 = 19844.
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void civilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  // mp counts months from March, so 10 and 11 are January and February, which the next line moves
  // into the following calendar year.
  m = mp < 10 ? mp + 3 : mp - 9;
  y = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2);
}

// m must be 1 to 12, since it indexes the table; the parser checks the month first.
unsigned daysInMonth(std::int64_t y, unsigned m) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return m == 2 && leap ? 29 : kDays[m - 1];
}

struct Cursor {
  std::string_view s;
  std::size_t at = 0;
  // On failure neither the position nor out changes.
  bool digits(std::size_t n, int& out) {
    if (s.size() - at < n) return false;
    int v = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const char c = s[at + i];
      if (c < '0' || c > '9') return false;
      v = v * 10 + (c - '0');
    }
    at += n;
    out = v;
    return true;
  }
  bool literal(char c) {
    if (at < s.size() && s[at] == c) {
      ++at;
      return true;
    }
    return false;
  }
};

}  // namespace

std::string PFISO8601StringFromDate(PFDate date, bool fractionalSeconds) {
  const double unix = PFBoundedTimeIntervalSince1970(date);
  std::int64_t millis = static_cast<std::int64_t>(std::floor(unix * 1000.0 + (fractionalSeconds ? 0.5 : 0.0)));
  if (!fractionalSeconds) millis = static_cast<std::int64_t>(std::floor(unix)) * 1000;
  // Division truncates toward zero, so negatives are rounded down by hand: -1 ms becomes second -1
  // with 999 ms left, then day -1 at 23:59:59.
  std::int64_t seconds = millis >= 0 ? millis / 1000 : -((-millis + 999) / 1000);
  const int ms = static_cast<int>(millis - seconds * 1000);
  std::int64_t days = seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
  const std::int64_t secondOfDay = seconds - days * 86400;
  std::int64_t y;
  unsigned m, d;
  civilFromDays(days, y, m, d);
  char text[64];
  const int h = static_cast<int>(secondOfDay / 3600), mi = static_cast<int>(secondOfDay / 60 % 60),
            s = static_cast<int>(secondOfDay % 60);
  if (fractionalSeconds)
    std::snprintf(text, sizeof text, "%04lld-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<long long>(y), m, d, h, mi, s, ms);
  else
    std::snprintf(text, sizeof text, "%04lld-%02u-%02uT%02d:%02d:%02dZ", static_cast<long long>(y), m, d, h, mi, s);
  return text;
}

std::optional<PFDate> PFDateFromISO8601String(std::string_view text) {
  Cursor c{text};
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  if (!c.digits(4, y) || !c.literal('-') || !c.digits(2, mo) || !c.literal('-') || !c.digits(2, d) ||
      !c.literal('T') || !c.digits(2, h) || !c.literal(':') || !c.digits(2, mi) || !c.literal(':') || !c.digits(2, s))
    return std::nullopt;
  // A seconds field of 60 is refused, so leap seconds don't parse.
  if (mo < 1 || mo > 12 || d < 1 || static_cast<unsigned>(d) > daysInMonth(y, static_cast<unsigned>(mo)) || h > 23 ||
      mi > 59 || s > 59)
    return std::nullopt;
  double fraction = 0;
  if (c.literal('.')) {
    double scale = 0.1;
    std::size_t count = 0;
    while (c.at < text.size() && text[c.at] >= '0' && text[c.at] <= '9') {
      fraction += (text[c.at] - '0') * scale;
      scale /= 10;
      ++c.at;
      ++count;
    }
    if (count == 0 || count > 9) return std::nullopt;
  }
  int offsetSeconds = 0;
  if (!c.literal('Z')) {
    int sign = 0;
    if (c.literal('+')) sign = 1;
    else if (c.literal('-')) sign = -1;
    else return std::nullopt;
    int oh, om;
    if (!c.digits(2, oh) || !c.literal(':') || !c.digits(2, om) || oh > 23 || om > 59) return std::nullopt;
    // The offset is subtracted below: 12:00:00+02:00 is 10:00:00 GMT.
    offsetSeconds = sign * (oh * 3600 + om * 60);
  }
  // Text left over after the zone makes the whole string invalid.
  if (c.at != text.size()) return std::nullopt;
  const std::int64_t days = daysFromCivil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d));
  const double unix = static_cast<double>(days * 86400 + h * 3600 + mi * 60 + s - offsetSeconds) + fraction;
  return PFDate::dateWithTimeIntervalSince1970(unix);
}
