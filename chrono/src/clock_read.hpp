#ifndef QUENDRA_CHRONO_SRC_CLOCK_READ_HPP
#define QUENDRA_CHRONO_SRC_CLOCK_READ_HPP

// The two reads that every clock_gettime clock shares, and the failure report
// that every clock shares. Internal to the library.

#include <quendra/system/error_code.hpp>

#include <cerrno>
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

// The error of a failed call that returned `result`: errno after -1 (EPERM
// when errno is 0), the negated result from a C library that returns -errno,
// and EPERM for a "success" that filled nothing (a sandbox refusing with error
// 0). A returned -1 always means errno: -EPERM cannot be told from it.
inline int failure_value(long result) noexcept {
  const int saved = errno;
  if (result == -1 && saved != 0) return saved;
  if (result < -1 && result >= -4095) return static_cast<int>(-result);
  return EPERM;
}

// A failed call that returned `result`: errno after -1, the negated result
// from a C library that returns -errno, and EPERM for a "success" that filled
// nothing (a sandbox refusing with error 0). Reported as report_failure does.
// A returned -1 always means errno: -EPERM cannot be told from it.
void report_call_failure(system::error_code& ec, const char* text, long result);

// The error `value` (not errno), as report_failure reports errno.
void report_error(system::error_code& ec, const char* text, int value);

// A read failed by an unusable tick rate. No call failed, so errno may be 0;
// EINVAL is reported then, never a "success" that comes with a zero reading.
void report_tick_rate_failure(system::error_code& ec, const char* text);

// Value 0 in the system category, unless `ec` is the sentinel.
inline void report_success(system::error_code& ec) noexcept {
  if (!system::system_detail::is_throws(ec)) ec.assign(0, system::system_category());
}

// A field value the kernel never writes (microseconds and nanoseconds are
// never negative): set before a call, still there after a "success" that
// filled nothing.
constexpr long unfilled = -1;

// clock_gettime(id) into `ts`; the call's result, which is also 0 when the
// call claimed success but left `ts` unfilled. True when `ts` holds a reading.
inline bool gettime(clockid_t id, timespec& ts, int& result) noexcept {
  ts.tv_nsec = unfilled;
  result = ::clock_gettime(id, &ts);
  return __builtin_expect(result == 0 && ts.tv_nsec != unfilled, 1);
}

template <class TimePoint>
TimePoint read_clock(clockid_t id) noexcept {
  timespec ts;
  int result;
  // A failed call may leave `ts` unfilled: never read it then.
  if (!gettime(id, ts, result)) return TimePoint();
  return TimePoint(typename TimePoint::duration(nanoseconds_of(ts)));
}

template <class TimePoint>
TimePoint read_clock(clockid_t id, system::error_code& ec, const char* text) {
  timespec ts;
  int result;
  if (!gettime(id, ts, result)) {
    report_call_failure(ec, text, result);
    return TimePoint();
  }
  report_success(ec);
  return TimePoint(typename TimePoint::duration(nanoseconds_of(ts)));
}

}  // namespace quendra::chrono::chrono_detail

#endif
