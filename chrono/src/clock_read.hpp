#ifndef QUENDRA_CHRONO_SRC_CLOCK_READ_HPP
#define QUENDRA_CHRONO_SRC_CLOCK_READ_HPP

// The two reads that every clock_gettime clock shares, and the failure report
// that every clock shares. Internal to the library.

#include <quendra/system/error_code.hpp>

#include <ctime>

namespace quendra::chrono::chrono_detail {

// Two's-complement a * b + c: wraps where signed 64-bit arithmetic would
// overflow, with no undefined behaviour.
constexpr long wrap_mul_add(long a, long b, long c) noexcept {
  using u = unsigned long;
  return static_cast<long>(static_cast<u>(a) * static_cast<u>(b) + static_cast<u>(c));
}

constexpr long wrap_add(long a, long b) noexcept { return wrap_mul_add(a, 1, b); }
constexpr long wrap_mul(long a, long b) noexcept { return wrap_mul_add(a, b, 0); }

constexpr long nanoseconds_of(const timespec& ts) noexcept {
  return wrap_mul_add(ts.tv_sec, 1000000000L, ts.tv_nsec);
}

// A failed read: takes system_category(), then errno; throws when `ec` is the
// sentinel, else stores both in `ec`.
void report_failure(system::error_code& ec, const char* text);

// A read failed by an unusable tick rate. No call failed, so errno may be 0;
// EINVAL is reported then, never a "success" that comes with a zero reading.
void report_tick_rate_failure(system::error_code& ec, const char* text);

// Value 0 in the system category, unless `ec` is the sentinel.
inline void report_success(system::error_code& ec) noexcept {
  if (!system::system_detail::is_throws(ec)) ec.assign(0, system::system_category());
}

template <class TimePoint>
TimePoint read_clock(clockid_t id) noexcept {
  timespec ts;
  // A failed call may leave `ts` unfilled: never read it then.
  if (::clock_gettime(id, &ts) != 0) return TimePoint();
  return TimePoint(typename TimePoint::duration(nanoseconds_of(ts)));
}

template <class TimePoint>
TimePoint read_clock(clockid_t id, system::error_code& ec, const char* text) {
  timespec ts;
  if (__builtin_expect(::clock_gettime(id, &ts) != 0, 0)) {
    report_failure(ec, text);
    return TimePoint();
  }
  report_success(ec);
  return TimePoint(typename TimePoint::duration(nanoseconds_of(ts)));
}

}  // namespace quendra::chrono::chrono_detail

#endif
