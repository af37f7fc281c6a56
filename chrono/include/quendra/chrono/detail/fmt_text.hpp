#ifndef QUENDRA_CHRONO_DETAIL_FMT_TEXT_HPP
#define QUENDRA_CHRONO_DETAIL_FMT_TEXT_HPP

// What both {fmt} formatting headers share, through {fmt}'s public interface
// only: the text of io.hpp's operator<< made without a string stream, and
// the UTC calendar fields of a system_clock time point. Include
// <quendra/chrono/fmt.hpp>.

#include <quendra/chrono/detail/civil.hpp>
#include <quendra/chrono/detail/unit_text.hpp>
#include <quendra/chrono/duration.hpp>
#include <quendra/chrono/io.hpp>
#include <quendra/chrono/process_cpu_clocks.hpp>
#include <quendra/chrono/system_clocks.hpp>
#include <quendra/chrono/time_point.hpp>

#include <fmt/compile.h>
#include <fmt/format.h>

#include <charconv>
#include <ctime>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>

namespace quendra::chrono::fmt_detail {

template <class Rep>
inline constexpr bool has_readable = std::is_arithmetic_v<Rep> && !std::is_same_v<Rep, bool>;

// The counts whose system_clock time points have calendar fields.
template <class Rep>
inline constexpr bool calendar_count = std::is_integral_v<Rep> && !std::is_same_v<Rep, bool> && sizeof(Rep) <= 8;

// Which chrono formats a formatted type takes.
enum class chrono_kind { none, duration, calendar };

// Integers that a stream writes in decimal digits: not bool (`1`), nor the
// character types, which it writes as characters.
template <class Rep>
inline constexpr bool decimal_count =
    std::is_integral_v<Rep> && !std::is_same_v<Rep, bool> && !std::is_same_v<Rep, char> &&
    !std::is_same_v<Rep, signed char> && !std::is_same_v<Rep, unsigned char> && !std::is_same_v<Rep, wchar_t> &&
    !std::is_same_v<Rep, char16_t> && !std::is_same_v<Rep, char32_t>
#if defined(__cpp_char8_t)
    && !std::is_same_v<Rep, char8_t>
#endif
    ;

// Most texts fit without a heap allocation: the longest unit is 43
// characters, a count 20, ` since epoch` 12.
using text_buffer = ::fmt::basic_memory_buffer<char, 128>;

inline void append(text_buffer& text, std::string_view s) { text.append(s.data(), s.data() + s.size()); }

template <class Int>
void append_decimal(text_buffer& text, Int v) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, v).ptr;
  text.append(digits, end);
}

// The count as a stream with its default state writes it: integers in
// decimal, floating counts as `%g` (six significant digits), a triple as
// `{real;user;system}`, anything else through its operator<<.
template <class Rep>
void append_count(text_buffer& text, const Rep& count) {
  if constexpr (decimal_count<Rep>) {
    append_decimal(text, count);
  } else if constexpr (std::is_floating_point_v<Rep>) {
    ::fmt::format_to(::fmt::appender(text), FMT_COMPILE("{:g}"), count);
  } else if constexpr (std::is_same_v<Rep, cpu_time_triple>) {
    text.push_back('{');
    append_decimal(text, count.real);
    text.push_back(';');
    append_decimal(text, count.user);
    text.push_back(';');
    append_decimal(text, count.system);
    text.push_back('}');
  } else {
    std::ostringstream s;
    s << count;
    append(text, s.str());
  }
}

// io.hpp's text of `d`, or with `precision` >= 0 (floating counts) the count
// in fixed notation with that many decimals, then the unit.
template <class Rep, class Period>
void append_duration(text_buffer& text, const duration<Rep, Period>& d, int precision = -1) {
  if constexpr (std::is_floating_point_v<Rep>) {
    if (precision >= 0) {
      ::fmt::format_to(::fmt::appender(text), "{:.{}f}", d.count(), precision);
    } else {
      append_count(text, d.count());
    }
  } else {
    static_cast<void>(precision);
    append_count(text, d.count());
  }
  append(text, chrono_detail::unit_of<Period>.view());
}

template <class Clock, class Duration>
void append_time_point(text_buffer& text, const time_point<Clock, Duration>& t, int precision = -1) {
  append_duration(text, t.time_since_epoch(), precision);
  append(text, " since epoch");
}

inline std::string_view view(const text_buffer& text) { return {text.data(), text.size()}; }

// Whether a `%` comes before the closing brace: the options from `it` on
// are then a chrono format, literal text before its first conversion
// included.
template <class It>
constexpr bool has_conversion(It it, It end) {
  for (; it != end && *it != '}'; ++it)
    if (*it == '%') return true;
  return false;
}

// The UTC calendar fields of the instant `scaled` / `den` seconds after the
// epoch, truncated towards the past to the second; false where the year
// does not fit in std::tm.
inline bool utc_fields(__int128_t scaled, long den, std::tm& out) {
  __int128_t seconds = scaled / den;
  if (scaled % den < 0) --seconds;
  constexpr __int128_t limit = __int128_t(1) << 55;  // some 10^9 years: the years fit in an int
  if (seconds < -limit || seconds > limit) return false;
  const auto s = static_cast<long>(seconds);
  const long days = civil_detail::floor_div(s, 86400);
  const long second_of_day = s - days * 86400;
  const civil_detail::civil_date date = civil_detail::civil_from_days(days);
  if (date.year - 1900 < -2147483647L || date.year - 1900 > 2147483647L) return false;
  out = std::tm{};
  out.tm_year = static_cast<int>(date.year - 1900);
  out.tm_mon = date.month - 1;
  out.tm_mday = date.day;
  out.tm_hour = static_cast<int>(second_of_day / 3600);
  out.tm_min = static_cast<int>(second_of_day / 60 % 60);
  out.tm_sec = static_cast<int>(second_of_day % 60);
  out.tm_wday = static_cast<int>(((days + 4) % 7 + 7) % 7);  // 1970-01-01 was a Thursday
  out.tm_yday = static_cast<int>(days - civil_detail::days_from_civil({date.year, 1, 1}));
  out.tm_isdst = 0;
  out.tm_gmtoff = 0;
  out.tm_zone = "UTC";
  return true;
}

// The UTC fields of a system_clock time point with a calendar count.
template <class Duration>
bool utc_fields(const time_point<system_clock, Duration>& t, std::tm& out) {
  using period = typename Duration::period::type;
  return utc_fields(static_cast<__int128_t>(t.time_since_epoch().count()) * period::num, period::den, out);
}

}  // namespace quendra::chrono::fmt_detail

#endif
