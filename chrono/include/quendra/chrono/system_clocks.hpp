#ifndef QUENDRA_CHRONO_SYSTEM_CLOCKS_HPP
#define QUENDRA_CHRONO_SYSTEM_CLOCKS_HPP

#include <quendra/chrono/api.hpp>
#include <quendra/chrono/duration.hpp>
#include <quendra/chrono/time_point.hpp>
#include <quendra/ratio.hpp>
#include <quendra/system/error_code.hpp>

#include <ctime>

namespace quendra::chrono {

/// The calendar clock: nanoseconds since 1970-01-01 00:00:00 UTC, read from
/// CLOCK_REALTIME. Its signed 64-bit count spans 1677-09-21 to 2262-04-11.
class QUENDRA_CHRONO_API system_clock {
public:
  using rep = long;
  using period = nano;
  using duration = chrono::duration<rep, period>;
  using time_point = chrono::time_point<system_clock, duration>;
  static constexpr bool is_steady = false;

  /// The current calendar time; reports nothing, never throws.
  [[nodiscard]] static time_point now() noexcept;
  /// The current calendar time. On failure stores `errno` in `ec` and returns
  /// the epoch, or throws `system_error` when `ec` is `system::throws()`.
  [[nodiscard]] static time_point now(system::error_code& ec);

  /// Whole seconds since the epoch, truncated toward zero.
  [[nodiscard]] static std::time_t to_time_t(const time_point& t) noexcept;
  /// `t` seconds after the epoch; exact for |t| <= 9223372036, wraps beyond.
  [[nodiscard]] static time_point from_time_t(std::time_t t) noexcept;
};

/// The monotonic clock: nanoseconds since an unspecified fixed origin, read
/// from CLOCK_MONOTONIC. Never goes backwards.
class QUENDRA_CHRONO_API steady_clock {
public:
  using rep = long;
  using period = nano;
  using duration = chrono::duration<rep, period>;
  using time_point = chrono::time_point<steady_clock, duration>;
  static constexpr bool is_steady = true;

  /// The current monotonic time; reports nothing, never throws.
  [[nodiscard]] static time_point now() noexcept;
  /// The current monotonic time. On failure stores `errno` in `ec` and
  /// returns count 0, or throws `system_error` when `ec` is `system::throws()`.
  [[nodiscard]] static time_point now(system::error_code& ec);
};

}  // namespace quendra::chrono

#endif
