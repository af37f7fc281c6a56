#ifndef QUENDRA_CHRONO_CALENDAR_HPP
#define QUENDRA_CHRONO_CALENDAR_HPP

// system_clock time points as calendar text in UTC (RFC 3339 / ISO 8601),
// both ways, by the proleptic Gregorian calendar: no C library time
// functions, no time zone (TZ has no effect), no locale.

#include <quendra/chrono/api.hpp>
#include <quendra/chrono/duration.hpp>
#include <quendra/chrono/system_clocks.hpp>
#include <quendra/chrono/time_point.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace quendra::chrono {

namespace calendar_detail {

// The text and parsing work is compiled once in the library.

/// The text of the instant `scaled` / `den` seconds after
/// 1970-01-01T00:00:00Z (`den` > 0) with `digits` decimals; throws
/// std::invalid_argument for `digits` outside 0 to 9 and std::out_of_range
/// for a year outside 0000 to 9999.
QUENDRA_CHRONO_API std::string iso8601_text(__int128_t scaled, long den, int digits);

/// Reads an RFC 3339 text; true, with `ticks` the instant in ticks of
/// `num` / `den` seconds (both > 0) truncated towards the past, when the
/// text is valid and that tick starts within 0000-01-01T00:00:00Z to
/// 9999-12-31T23:59:59.999999999Z; false otherwise. Linear in `size`.
QUENDRA_CHRONO_API bool iso8601_ticks(const char* text, std::size_t size, long num, long den, __int128_t& ticks);

template <class Rep>
inline constexpr bool integral_count = std::is_integral_v<Rep> && !std::is_same_v<Rep, bool> && sizeof(Rep) <= 8;

}  // namespace calendar_detail

/// `YYYY-MM-DDTHH:MM:SS`, then a point and `digits` decimals of the second when
/// `digits` > 0, then `Z`: the instant in UTC, truncated towards the past
/// (1969-12-31T23:59:59.5Z is half a second before the epoch).
///
/// Throws std::invalid_argument when `digits` is outside 0 to 9, and
/// std::out_of_range when the year is outside 0000 to 9999 (which only
/// durations coarser than nanoseconds reach). The count must be an integer:
/// a floating count has no exact decimal text here; floor() it first.
template <class Duration>
std::string to_iso8601(const time_point<system_clock, Duration>& tp, int digits = 9) {
  using rep = typename Duration::rep;
  static_assert(calendar_detail::integral_count<rep>,
                "to_iso8601: the count must be an integer of up to 64 bits (floor() a floating one first)");
  using period = typename Duration::period::type;
  // |count| < 2^64 and num < 2^63: the product fits in 127 bits.
  return calendar_detail::iso8601_text(static_cast<__int128_t>(tp.time_since_epoch().count()) * period::num,
                                       period::den, digits);
}

/// Reads the RFC 3339 forms: `YYYY-MM-DD`, `T`, `t` or one space,
/// `HH:MM:SS`, optionally a point and one or more decimals (any number),
/// then `Z`, `z`, `+HH:MM` or `-HH:MM`. `:60`, a leap second, is accepted
/// only where the instant it names is, in UTC, 23:59:60 of the last day of
/// a month (`1990-12-31T15:59:60-08:00` is `1990-12-31T23:59:60Z`), and
/// reads as the next second (23:59:60.25Z as 00:00:00.25 of the next day).
/// The instant is truncated towards the past to a tick of `Duration`.
/// Anything else is std::nullopt, never an exception: so is an instant
/// outside 0000-01-01T00:00:00Z to 9999-12-31T23:59:59.999999999Z once the
/// offset is applied, a tick that starts before 0000-01-01T00:00:00Z, and a
/// count that `Duration` cannot hold; every time point it returns has a
/// text of to_iso8601. The count must be an integer.
template <class Duration = nanoseconds>
std::optional<time_point<system_clock, Duration>> from_iso8601(std::string_view text) noexcept {
  using rep = typename Duration::rep;
  static_assert(calendar_detail::integral_count<rep>, "from_iso8601: the count must be an integer of up to 64 bits");
  using period = typename Duration::period::type;
  __int128_t ticks = 0;
  if (!calendar_detail::iso8601_ticks(text.data(), text.size(), period::num, period::den, ticks)) return std::nullopt;
  const auto count = static_cast<rep>(ticks);  // modular; checked on the next line
  if (static_cast<__int128_t>(count) != ticks) return std::nullopt;
  return time_point<system_clock, Duration>(Duration(count));
}

}  // namespace quendra::chrono

#endif
