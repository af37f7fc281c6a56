#ifndef QUENDRA_CHRONO_PROCESS_CPU_CLOCKS_HPP
#define QUENDRA_CHRONO_PROCESS_CPU_CLOCKS_HPP

#include <quendra/chrono/api.hpp>
#include <quendra/chrono/duration.hpp>
#include <quendra/chrono/time_point.hpp>
#include <quendra/ratio.hpp>
#include <quendra/system/error_code_fwd.hpp>

#include <limits>

#include <unistd.h>

namespace quendra::chrono {

namespace chrono_detail {

/// Nanoseconds per tick of `times()`, or -1 when the tick rate is unusable
/// (not positive, or above 1000000000 per second); never 0.
///
/// The first call asks `sysconf(_SC_CLK_TCK)` and caches the result in
/// `factor`, one word for the whole process (exported from the library, so
/// every module that inlines this function shares it). The cache holds only
/// 0 (not yet known), -1 or the final quotient, and never changes once set.
///
/// The word is read and written with the compilers' relaxed atomic builtins:
/// the same operations `std::atomic<long>` makes, on the same eight bytes, so
/// modules built against 1.0 share it, and this header needs no `<atomic>`.
QUENDRA_CHRONO_API inline long tick_factor() noexcept {
  static long factor = 0;
  long f = __atomic_load_n(&factor, __ATOMIC_RELAXED);
  if (f != 0) return f;
  const long rate = ::sysconf(_SC_CLK_TCK);
  const long quotient = rate > 0 ? 1000000000L / rate : 0;
  f = quotient > 0 ? quotient : -1;
  __atomic_store_n(&factor, f, __ATOMIC_RELAXED);
  return f;
}

}  // namespace chrono_detail

/// The process's elapsed real time from `times()`, in nanoseconds since an
/// arbitrary fixed point. Count 0 after a failed read.
class QUENDRA_CHRONO_API process_real_cpu_clock {
public:
  using rep = long;
  using period = nano;
  using duration = chrono::duration<rep, period>;
  using time_point = chrono::time_point<process_real_cpu_clock, duration>;
  static constexpr bool is_steady = true;

  /// The process's elapsed real time; reports nothing, never throws, count 0 on failure.
  [[nodiscard]] static time_point now() noexcept;
  /// The process's elapsed real time. On failure stores `errno` in `ec` and returns count 0, or
  /// throws `system_error` when `ec` is `system::throws()`.
  [[nodiscard]] static time_point now(system::error_code& ec);
};

/// User CPU time of the process and its waited-for children, in nanoseconds.
class QUENDRA_CHRONO_API process_user_cpu_clock {
public:
  using rep = long;
  using period = nano;
  using duration = chrono::duration<rep, period>;
  using time_point = chrono::time_point<process_user_cpu_clock, duration>;
  static constexpr bool is_steady = true;

  /// The process's user CPU time; reports nothing, never throws, count 0 on failure.
  [[nodiscard]] static time_point now() noexcept;
  /// The process's user CPU time. On failure stores `errno` in `ec` and returns count 0, or
  /// throws `system_error` when `ec` is `system::throws()`.
  [[nodiscard]] static time_point now(system::error_code& ec);
};

/// System CPU time of the process and its waited-for children, in nanoseconds.
class QUENDRA_CHRONO_API process_system_cpu_clock {
public:
  using rep = long;
  using period = nano;
  using duration = chrono::duration<rep, period>;
  using time_point = chrono::time_point<process_system_cpu_clock, duration>;
  static constexpr bool is_steady = true;

  /// The process's system CPU time; reports nothing, never throws, count 0 on failure.
  [[nodiscard]] static time_point now() noexcept;
  /// The process's system CPU time. On failure stores `errno` in `ec` and returns count 0, or
  /// throws `system_error` when `ec` is `system::throws()`.
  [[nodiscard]] static time_point now(system::error_code& ec);
};

/// Real, user and system time from one sample, each in nanoseconds.
struct cpu_time_triple {
  /// Elapsed real time.
  long real;
  /// User CPU time.
  long user;
  /// System CPU time.
  long system;

  /// Equal when all three counts are.
  friend constexpr bool operator==(const cpu_time_triple& a, const cpu_time_triple& b) {
    return a.real == b.real && a.user == b.user && a.system == b.system;
  }
  friend constexpr bool operator!=(const cpu_time_triple& a, const cpu_time_triple& b) {
    return !(a == b);
  }

  /// Element-wise arithmetic, so durations and time points of triples work.
  friend constexpr cpu_time_triple operator+(const cpu_time_triple& a, const cpu_time_triple& b) {
    return {a.real + b.real, a.user + b.user, a.system + b.system};
  }
  friend constexpr cpu_time_triple operator-(const cpu_time_triple& a, const cpu_time_triple& b) {
    return {a.real - b.real, a.user - b.user, a.system - b.system};
  }
  friend constexpr cpu_time_triple operator*(const cpu_time_triple& a, const cpu_time_triple& b) {
    return {a.real * b.real, a.user * b.user, a.system * b.system};
  }
  friend constexpr cpu_time_triple operator/(const cpu_time_triple& a, const cpu_time_triple& b) {
    return {a.real / b.real, a.user / b.user, a.system / b.system};
  }
  friend constexpr cpu_time_triple operator*(const cpu_time_triple& a, long k) {
    return {a.real * k, a.user * k, a.system * k};
  }
  friend constexpr cpu_time_triple operator/(const cpu_time_triple& a, long k) {
    return {a.real / k, a.user / k, a.system / k};
  }

  constexpr cpu_time_triple& operator+=(const cpu_time_triple& b) { return *this = *this + b; }
  constexpr cpu_time_triple& operator-=(const cpu_time_triple& b) { return *this = *this - b; }
};

/// Zero, lowest and highest triples, element-wise.
template <>
struct duration_values<cpu_time_triple> {
  static constexpr cpu_time_triple zero() { return {0, 0, 0}; }
  static constexpr cpu_time_triple min() {
    constexpr long lo = std::numeric_limits<long>::min();
    return {lo, lo, lo};
  }
  static constexpr cpu_time_triple max() {
    constexpr long hi = std::numeric_limits<long>::max();
    return {hi, hi, hi};
  }
};

/// Real, user and system time of the process from one `times()` sample.
/// Unlike the other clocks, a successful `now(ec)` leaves `ec` as it was.
class QUENDRA_CHRONO_API process_cpu_clock {
public:
  using rep = cpu_time_triple;
  using period = nano;
  using duration = chrono::duration<rep, period>;
  using time_point = chrono::time_point<process_cpu_clock, duration>;
  static constexpr bool is_steady = true;

  /// All three times from one sample; reports nothing, never throws, all
  /// three counts 0 on failure.
  [[nodiscard]] static time_point now() noexcept;
  /// All three times from one sample. On failure stores `errno` in `ec` and
  /// returns all three counts 0, or throws `system_error` when `ec` is
  /// `system::throws()`; on success `ec` is not touched.
  [[nodiscard]] static time_point now(system::error_code& ec);
};

}  // namespace quendra::chrono

#endif
