#include <quendra/chrono/calendar.hpp>
#include <quendra/chrono/detail/civil.hpp>

#include <cstdint>
#include <stdexcept>
#include <string>

namespace quendra::chrono::calendar_detail {

namespace {

using i128 = __int128_t;
using u128 = __uint128_t;
using civil_detail::civil_date;

constexpr long seconds_per_day = 86400;
constexpr long nanos_per_second = 1000000000;
// The seconds of 0000-01-01T00:00:00Z and of 9999-12-31T23:59:59Z.
constexpr long first_second = civil_detail::days_from_civil({0, 1, 1}) * seconds_per_day;
constexpr long last_second = civil_detail::days_from_civil({9999, 12, 31}) * seconds_per_day + seconds_per_day - 1;

// Floor division of `a` by `b` > 0: the quotient, `a` - quotient * `b` in [0, b).
struct wide_quotient {
  i128 quotient;
  i128 remainder;
};

wide_quotient floor_divide(i128 a, i128 b) {
  // The 64-bit division where both fit: the common case, several times faster.
  if (a >= INT64_MIN && a <= INT64_MAX && b <= INT64_MAX) {
    const civil_detail::floor_quotient d = civil_detail::floor_divmod(static_cast<long>(a), static_cast<long>(b));
    return {d.quotient, d.remainder};
  }
  i128 q = a / b;
  i128 r = a % b;
  if (r < 0) {
    --q;
    r += b;
  }
  return {q, r};
}

// "00" to "99": two digits at a time halve the chain of divisions.
struct digit_pairs {
  char text[200];
  constexpr digit_pairs() : text() {
    for (std::size_t i = 0; i < 100; ++i) {
      text[2 * i] = static_cast<char>('0' + i / 10);
      text[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
  }
};
constexpr digit_pairs pairs;

// Two digits of `v` < 100, then `separator`.
char* put2(char* out, unsigned long v, char separator) {
  out[0] = pairs.text[2 * v];
  out[1] = pairs.text[2 * v + 1];
  out[2] = separator;
  return out + 3;
}

// The nine digits of `v` < 10^9, in two halves that the processor works
// out side by side.
void put9(char* out, unsigned long v) {
  const unsigned long high = v / 100000;  // four digits
  const unsigned long low = v % 100000;   // five digits
  put2(out, high / 100, 0);
  put2(out + 2, high % 100, 0);
  out[4] = static_cast<char>('0' + low / 10000);
  put2(out + 5, low / 100 % 100, 0);
  put2(out + 7, low % 100, 0);
}

// A fixed-width decimal field of `text` from `pos`; -1 unless all digits.
int read_digits(const char* text, std::size_t pos, int width) {
  int value = 0;
  for (int i = 0; i < width; ++i) {
    const char c = text[pos + static_cast<std::size_t>(i)];
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  return value;
}

// The instant an RFC 3339 text names, in UTC: whole seconds since the
// epoch, and the decimals of the second as written (any number of them).
struct instant {
  long seconds;
  const char* decimals;
  std::size_t decimal_count;
};

// True when `seconds` since the epoch is the midnight that starts a month:
// a leap second, 23:59:60 UTC, only ends the last day of a month.
bool starts_a_month(long seconds) {
  const civil_detail::floor_quotient day = civil_detail::floor_divmod(seconds, seconds_per_day);
  return day.remainder == 0 && civil_detail::civil_from_days(day.quotient).day == 1;
}

// "YYYY-MM-DD?HH:MM:SS" is 19 characters; then the fraction and the offset.
// Linear in `size`, whatever the number of decimals.
bool parse_instant(const char* s, std::size_t size, instant& out) {
  if (size < 20) return false;
  const int year = read_digits(s, 0, 4);
  const int month = read_digits(s, 5, 2);
  const int day = read_digits(s, 8, 2);
  const int hour = read_digits(s, 11, 2);
  const int minute = read_digits(s, 14, 2);
  const int second = read_digits(s, 17, 2);
  if (year < 0 || month < 1 || month > 12 || day < 1 || day > civil_detail::days_in_month(year, month)) return false;
  if (s[4] != '-' || s[7] != '-' || s[13] != ':' || s[16] != ':') return false;
  if (s[10] != 'T' && s[10] != 't' && s[10] != ' ') return false;
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 60) return false;

  std::size_t pos = 19;
  out.decimals = s + pos;
  out.decimal_count = 0;
  if (s[pos] == '.') {
    ++pos;
    out.decimals = s + pos;
    while (pos < size && s[pos] >= '0' && s[pos] <= '9') ++pos;
    out.decimal_count = static_cast<std::size_t>(s + pos - out.decimals);
    if (out.decimal_count == 0) return false;
  }
  if (pos == size) return false;
  long offset = 0;
  if (s[pos] == 'Z' || s[pos] == 'z') {
    ++pos;
  } else if (s[pos] == '+' || s[pos] == '-') {
    if (size - pos < 6 || s[pos + 3] != ':') return false;
    const int offset_hour = read_digits(s, pos + 1, 2);
    const int offset_minute = read_digits(s, pos + 4, 2);
    if (offset_hour < 0 || offset_hour > 23 || offset_minute < 0 || offset_minute > 59) return false;
    offset = (offset_hour * 60L + offset_minute) * 60;
    if (s[pos] == '-') offset = -offset;
    pos += 6;
  } else {
    return false;
  }
  if (pos != size) return false;

  // Offsets are whole minutes, so a local :60 is a :60 in UTC too; it is a
  // leap second only where 23:59:59 UTC ends a month, and counts on into the
  // next minute: the next second.
  const long days = civil_detail::days_from_civil({year, month, day});
  out.seconds = days * seconds_per_day + hour * 3600L + minute * 60L + second - offset;
  if (second == 60 && !starts_a_month(out.seconds)) return false;
  // Only instants that to_iso8601 can write again.
  return out.seconds >= first_second && out.seconds <= last_second;
}

// floor(0.d1d2...dn * `den`), the decimals' share of a second in ticks of
// 1 / `den` second: from the last decimal to the first, each step the floor
// of (digit * den + the floor so far) / 10, which is the floor of the exact
// value, since what the floors drop stays below one unit of the step before.
// The floor so far stays below `den`, so a step needs 10 * den.
template <class Unsigned>
Unsigned decimal_share(const char* decimals, std::size_t count, Unsigned den) {
  Unsigned share = 0;
  for (std::size_t i = count; i-- > 0;) share = (static_cast<Unsigned>(decimals[i] - '0') * den + share) / 10;
  return share;
}

}  // namespace

std::string iso8601_text(i128 scaled, long den, int digits) {
  if (digits < 0 || digits > 9) throw std::invalid_argument("quendra::chrono::to_iso8601: digits must be 0 to 9");
  const wide_quotient s = floor_divide(scaled, den);
  if (s.quotient < first_second || s.quotient > last_second)
    throw std::out_of_range("quendra::chrono::to_iso8601: the year is outside 0000 to 9999");
  const auto seconds = static_cast<long>(s.quotient);
  const long days = civil_detail::floor_div(seconds, seconds_per_day);
  const long second_of_day = seconds - days * seconds_per_day;
  const civil_date date = civil_detail::civil_from_days(days);

  char text[40];  // room for the last pair's separator and all nine decimals
  const auto year = static_cast<unsigned long>(date.year);
  char* p = put2(text, year / 100, 0) - 1;
  p = put2(p, year % 100, '-');
  p = put2(p, static_cast<unsigned long>(date.month), '-');
  p = put2(p, static_cast<unsigned long>(date.day), 'T');
  const auto second = static_cast<unsigned long>(second_of_day);
  p = put2(p, second / 3600, ':');
  p = put2(p, second / 60 % 60, ':');
  p = put2(p, second % 60, '.');
  if (digits > 0) {
    // remainder < den < 2^63 and 10^9 < 2^30: the product fits in 128
    // bits, and most often in 64, where the division is several times
    // faster. The first `digits` of the nine decimals are the text of
    // `digits` decimals, both truncated.
    const u128 product = static_cast<u128>(s.remainder) * nanos_per_second;
    const u128 fraction = product <= UINT64_MAX ? static_cast<std::uint64_t>(product) / static_cast<std::uint64_t>(den)
                                                : product / static_cast<u128>(den);
    put9(p, static_cast<unsigned long>(fraction));
    p += digits;
  } else {
    --p;  // no point
  }
  *p++ = 'Z';
  return std::string(text, p);
}

bool iso8601_ticks(const char* text, std::size_t size, long num, long den, i128& ticks) {
  instant t{};
  if (!parse_instant(text, size, t)) return false;
  // ticks = floor((seconds + fraction) * den / num) = floor((seconds * den +
  // floor(fraction * den)) / num): the fraction's own part below one unit of
  // 1 / den cannot carry past a multiple of num. |seconds| < 2^38 and
  // den < 2^63, so the sum fits in 102 bits.
  const auto unsigned_den = static_cast<std::uint64_t>(den);
  const u128 share = unsigned_den <= UINT64_MAX / 10
                         ? decimal_share<std::uint64_t>(t.decimals, t.decimal_count, unsigned_den)
                         : decimal_share<u128>(t.decimals, t.decimal_count, unsigned_den);
  const i128 scaled = static_cast<i128>(t.seconds) * den + static_cast<i128>(share);
  ticks = num == 1 ? scaled : floor_divide(scaled, num).quotient;
  // A tick that does not divide the seconds of 0000-01-01 may start before
  // it: such a time point has no text either.
  return ticks * num >= static_cast<i128>(first_second) * den;
}

}  // namespace quendra::chrono::calendar_detail
