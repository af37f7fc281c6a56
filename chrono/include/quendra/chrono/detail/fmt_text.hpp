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

#include <cstddef>
#include <cstring>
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

// Counts whose text has a bound: integers, floating counts as `%g`, triples.
template <class Rep>
inline constexpr bool short_count =
    decimal_count<Rep> || std::is_floating_point_v<Rep> || std::is_same_v<Rep, cpu_time_triple>;

// The text of a short count, its unit and ` since epoch`, on the stack: at
// most a triple of 20-character counts (64), a unit (43) and 12, with room
// after them for copies of a fixed size, which compile to a few moves.
struct short_text {
  char data[192];
  std::size_t size = 0;

  void append(const char* first, const char* last) {
    std::memcpy(data + size, first, static_cast<std::size_t>(last - first));
    size += static_cast<std::size_t>(last - first);
  }
  // The first `n` of `N` characters, copied whole.
  template <std::size_t N>
  void append_fixed(const char (&chars)[N], std::size_t n) {
    std::memcpy(data + size, chars, N);
    size += n;
  }
  void push_back(char c) { data[size++] = c; }
  [[nodiscard]] std::string_view view() const { return {data, size}; }
};

// Any other text: most fit without a heap allocation.
using text_buffer = ::fmt::basic_memory_buffer<char, 128>;

inline std::string_view view(const short_text& text) { return text.view(); }
inline std::string_view view(const text_buffer& text) { return {text.data(), text.size()}; }

template <class Text>
void append(Text& text, std::string_view s) {
  text.append(s.data(), s.data() + s.size());
}

template <class Text, std::size_t N>
void append_literal(Text& text, const char (&chars)[N]) {
  if constexpr (std::is_same_v<Text, short_text>) text.append_fixed(chars, N - 1);
  else text.append(chars, chars + N - 1);
}

template <class Text, class Period>
void append_unit(Text& text) {
  constexpr chrono_detail::unit_chars unit = chrono_detail::unit_of<Period>;
  if constexpr (std::is_same_v<Text, short_text>) text.append_fixed(unit.data, unit.size);
  else append(text, unit.view());
}

// An integer in decimal, a floating number as `%g`.
template <class Text, class Number>
void append_number(Text& text, Number v) {
  if constexpr (std::is_same_v<Text, short_text>) {
    char* end = text.data + text.size;
    if constexpr (std::is_floating_point_v<Number>) end = ::fmt::format_to(end, FMT_COMPILE("{:g}"), v);
    else end = ::fmt::format_to(end, FMT_COMPILE("{}"), v);
    text.size = static_cast<std::size_t>(end - text.data);
  } else {
    short_text digits;
    append_number(digits, v);
    append(text, digits.view());
  }
}

// The count as a stream with its default state writes it: integers in
// decimal, floating counts as `%g` (six significant digits), a triple as
// `{real;user;system}`, anything else through its operator<<.
template <class Text, class Rep>
void append_count(Text& text, const Rep& count) {
  if constexpr (decimal_count<Rep> || std::is_floating_point_v<Rep>) {
    append_number(text, count);
  } else if constexpr (std::is_same_v<Rep, cpu_time_triple>) {
    text.push_back('{');
    append_number(text, count.real);
    text.push_back(';');
    append_number(text, count.user);
    text.push_back(';');
    append_number(text, count.system);
    text.push_back('}');
  } else {
    std::ostringstream s;
    s << count;
    append(text, s.str());
  }
}

// io.hpp's text of `d`.
template <class Text, class Rep, class Period>
void append_duration(Text& text, const duration<Rep, Period>& d) {
  append_count(text, d.count());
  append_unit<Text, Period>(text);
}

// A floating count in fixed notation with `precision` decimals, then the unit.
template <class Rep, class Period>
void append_fixed(text_buffer& text, const duration<Rep, Period>& d, int precision) {
  ::fmt::format_to(::fmt::appender(text), "{:.{}f}", d.count(), precision);
  append_unit<text_buffer, Period>(text);
}

// Calls `write` with io.hpp's text of `d` (`since_epoch`: then ` since
// epoch`), or with `precision` >= 0 (floating counts) the count in fixed
// notation, made where it fits best.
template <class Rep, class Period, class Write>
auto with_text(const duration<Rep, Period>& d, bool since_epoch, int precision, Write write) {
  if constexpr (std::is_floating_point_v<Rep>) {
    if (precision >= 0) {
      text_buffer text;
      append_fixed(text, d, precision);
      if (since_epoch) append_literal(text, " since epoch");
      return write(view(text));
    }
  }
  static_cast<void>(precision);
  std::conditional_t<short_count<Rep>, short_text, text_buffer> text;
  append_duration(text, d);
  if (since_epoch) append_literal(text, " since epoch");
  return write(view(text));
}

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
