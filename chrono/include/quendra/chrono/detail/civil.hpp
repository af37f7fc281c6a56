#ifndef QUENDRA_CHRONO_DETAIL_CIVIL_HPP
#define QUENDRA_CHRONO_DETAIL_CIVIL_HPP

#include <quendra/chrono/api.hpp>

// Days since 1970-01-01 and dates of the proleptic Gregorian calendar, both
// ways, for every date whose year fits in an int64_t / 400 range. Pure
// arithmetic: no C library time functions, no time zone, no locale.

namespace quendra::chrono::civil_detail {

struct civil_date {
  long year;
  int month;  // 1 to 12
  int day;    // 1 to 31
};

// The calendar repeats every 400 years (146097 days). Counting years from
// March on puts the leap day at the end of each year, so that the month
// lengths before it follow one formula: 153 days per 5 months from March.
inline constexpr long days_per_era = 146097;
inline constexpr long march_0000_to_1970 = 719468;  // days from 0000-03-01 to 1970-01-01

// floor(a / b) and the remainder that goes with it, in [0, b), for b > 0;
// taken from a / b and a % b, so that no product can overflow.
struct floor_quotient {
  long quotient;
  long remainder;
};
constexpr floor_quotient floor_divmod(long a, long b) {
  const long r = a % b;
  return r < 0 ? floor_quotient{a / b - 1, r + b} : floor_quotient{a / b, r};
}

constexpr long floor_div(long a, long b) { return floor_divmod(a, b).quotient; }  // b > 0

constexpr bool is_leap(long year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

constexpr int days_in_month(long year, int month) {
  if (month == 2) return is_leap(year) ? 29 : 28;
  return month == 4 || month == 6 || month == 9 || month == 11 ? 30 : 31;
}

/// Days from 1970-01-01 to `d` (negative before), for a valid date.
constexpr long days_from_civil(civil_date d) {
  const long year = d.month <= 2 ? d.year - 1 : d.year;  // the year that starts in March
  const long era = floor_div(year, 400);
  const long year_of_era = year - era * 400;                          // 0 to 399
  const int month_from_march = d.month <= 2 ? d.month + 9 : d.month - 3;  // 0 to 11
  const long day_of_year = (153 * month_from_march + 2) / 5 + d.day - 1;  // 0 to 365
  const long day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * days_per_era + day_of_era - march_0000_to_1970;
}

/// The date `days` days after 1970-01-01; |days| < 2^62.
constexpr civil_date civil_from_days(long days) {
  const long z = days + march_0000_to_1970;
  const long era = floor_div(z, days_per_era);
  const long day_of_era = z - era * days_per_era;  // 0 to 146096
  // Years of the era before this day: the leap days of the years before it
  // (one in 4, less one in 100, and the era's last day) taken out.
  const long year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / (days_per_era - 1)) / 365;
  const long day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const long month_from_march = (5 * day_of_year + 2) / 153;
  const int day = static_cast<int>(day_of_year - (153 * month_from_march + 2) / 5 + 1);
  const int month = static_cast<int>(month_from_march < 10 ? month_from_march + 3 : month_from_march - 9);
  return {era * 400 + year_of_era + (month <= 2 ? 1 : 0), month, day};
}

}  // namespace quendra::chrono::civil_detail

#endif
