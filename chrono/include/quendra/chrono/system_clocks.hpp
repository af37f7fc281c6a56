#ifndef QUENDRA_CHRONO_SYSTEM_CLOCKS_HPP
#define QUENDRA_CHRONO_SYSTEM_CLOCKS_HPP

#include <quendra/chrono/api.hpp>
// The cores only, which leave out <limits>: min(), max() and abs() of a
// duration whose count is a class of the user's need <quendra/chrono/duration.hpp>.
#include <quendra/chrono/detail/duration_core.hpp>
#include <quendra/chrono/detail/time_point_core.hpp>
#include <quendra/ratio.hpp>
#include <quendra/system/error_code_fwd.hpp>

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

// Both clocks read the vDSO in user space, where a call into this library
// would cost as much as the arithmetic: their reads are inline. They call
// clock_gettime from the caller's code, so whatever interposes it in the
// program sees these reads too. The library also holds an exported copy of
// each, for programs built against 1.0.

namespace chrono_detail {

/// `ts` in nanoseconds: seconds * 10^9 + nanoseconds in two's complement,
/// wrapping beyond 2262 with no undefined behaviour.
constexpr long timespec_nanoseconds(const timespec& ts) noexcept {
  using u = unsigned long;
  return static_cast<long>(static_cast<u>(ts.tv_sec) * 1000000000UL + static_cast<u>(ts.tv_nsec));
}

/// Reports the read whose clock_gettime call has just returned `result`
/// without a reading: `errno` after -1, else what a C library that hides a
/// sandbox's refusal lets be recovered (see the library's other clocks).
/// Takes `system_category()` first; throws `system_error` with `text` when
/// `ec` is the sentinel, else stores the error in `ec`. Out of line, so a
/// read carries only the call.
[[gnu::cold]] QUENDRA_CHRONO_API void report_read_failure(system::error_code& ec, const char* text,
                                                        int result);

/// clock_gettime(id) into `ts`, true when `ts` holds a reading. A nanosecond
/// field the kernel never writes negative is set first: a "success" that
/// leaves it so (a refusal hidden by the C library) is no reading.
inline bool read_vdso_timespec(clockid_t id, timespec& ts, int& result) noexcept {
  ts.tv_nsec = -1;
  result = ::clock_gettime(id, &ts);
  return __builtin_expect(result == 0 && ts.tv_nsec != -1, 1);
}

/// Clock `id` in nanoseconds; 0 when the call fails.
inline long read_vdso_clock(clockid_t id) noexcept {
  timespec ts;
  int result;
  if (!read_vdso_timespec(id, ts, result)) return 0;
  return timespec_nanoseconds(ts);
}

/// Clock `id` in nanoseconds, reported as the clocks' `now(ec)` report.
inline long read_vdso_clock(clockid_t id, system::error_code& ec, const char* text) {
  timespec ts;
  int result;
  if (!read_vdso_timespec(id, ts, result)) {
    report_read_failure(ec, text, result);
    return 0;
  }
  if (!system::system_detail::is_throws(ec)) ec.assign(0, system::system_category());
  return timespec_nanoseconds(ts);
}

}  // namespace chrono_detail

inline system_clock::time_point system_clock::now() noexcept {
  return time_point(duration(chrono_detail::read_vdso_clock(CLOCK_REALTIME)));
}

inline system_clock::time_point system_clock::now(system::error_code& ec) {
  return time_point(duration(chrono_detail::read_vdso_clock(CLOCK_REALTIME, ec, "chrono::system_clock")));
}

inline steady_clock::time_point steady_clock::now() noexcept {
  return time_point(duration(chrono_detail::read_vdso_clock(CLOCK_MONOTONIC)));
}

inline steady_clock::time_point steady_clock::now(system::error_code& ec) {
  return time_point(duration(chrono_detail::read_vdso_clock(CLOCK_MONOTONIC, ec, "chrono::steady_clock")));
}

}  // namespace quendra::chrono

#endif
