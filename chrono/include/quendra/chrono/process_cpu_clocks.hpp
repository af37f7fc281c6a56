#ifndef QUENDRA_CHRONO_PROCESS_CPU_CLOCKS_HPP
#define QUENDRA_CHRONO_PROCESS_CPU_CLOCKS_HPP

#include <quendra/chrono/api.hpp>
#include <quendra/chrono/duration.hpp>
#include <quendra/chrono/time_point.hpp>
#include <quendra/ratio.hpp>
#include <quendra/system/error_code_fwd.hpp>

#if __cplusplus >= 202002L
#include <compare>
#endif
#include <limits>
#include <type_traits>

namespace quendra::chrono {

namespace chrono_detail {

/// Nanoseconds per tick of `times()`, or -1 when the tick rate is unusable
/// (not positive, or above 1000000000 per second); never 0.
///
/// The first call asks `sysconf(_SC_CLK_TCK)` (through
/// `clock_ticks_per_second()`) and caches the result in
/// `factor`, one word for the whole process (exported from the library, so
/// every module that inlines this function shares it). The cache holds only
/// 0 (not yet known), -1 or the final quotient, and never changes once set.
///
/// The word is read and written with the compilers' relaxed atomic builtins:
/// the same operations `std::atomic<long>` makes, on the same eight bytes, so
/// modules built against 1.0 share it, and this header needs no `<atomic>`.
/// `sysconf(_SC_CLK_TCK)`: out of line, so that this header spares its
/// includers <unistd.h>.
QUENDRA_CHRONO_API long clock_ticks_per_second() noexcept;

QUENDRA_CHRONO_API inline long tick_factor() noexcept {
  static long factor = 0;
  long f = __atomic_load_n(&factor, __ATOMIC_RELAXED);
  if (f != 0) return f;
  const long rate = clock_ticks_per_second();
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
  static constexpr cpu_time_triple zero() noexcept { return {0, 0, 0}; }
  static constexpr cpu_time_triple min() noexcept {
    constexpr long lo = std::numeric_limits<long>::min();
    return {lo, lo, lo};
  }
  static constexpr cpu_time_triple max() noexcept {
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

// Durations and time points of triples: conversions act on each count
// through the conversion of a duration of long, so they round and overflow
// exactly as that one does; ordering is lexicographic (real, user, system).
// These overloads are more specialised than the general ones, so they win.

/// Lexicographic: `real`, then `user`, then `system`.
constexpr bool operator<(const cpu_time_triple& a, const cpu_time_triple& b) {
  if (a.real != b.real) return a.real < b.real;
  if (a.user != b.user) return a.user < b.user;
  return a.system < b.system;
}
constexpr bool operator>(const cpu_time_triple& a, const cpu_time_triple& b) { return b < a; }
constexpr bool operator<=(const cpu_time_triple& a, const cpu_time_triple& b) { return !(b < a); }
constexpr bool operator>=(const cpu_time_triple& a, const cpu_time_triple& b) { return !(a < b); }
#if defined(__cpp_impl_three_way_comparison) && defined(__cpp_lib_three_way_comparison)
/// The same order for C++20's comparisons of durations and time points.
constexpr std::strong_ordering operator<=>(const cpu_time_triple& a, const cpu_time_triple& b) {
  if (a.real != b.real) return a.real <=> b.real;
  if (a.user != b.user) return a.user <=> b.user;
  return a.system <=> b.system;
}
#endif

namespace chrono_detail {

template <class D>
inline constexpr bool is_triple_duration_v = false;
template <class P>
inline constexpr bool is_triple_duration_v<duration<cpu_time_triple, P>> = true;

template <class To>
using if_triple_duration = std::enable_if_t<is_triple_duration_v<To>, To>;

// A scalar that `*` and `/` accept: an integer that converts to long without loss.
template <class K>
inline constexpr bool is_triple_scalar_v =
    std::is_integral_v<K> && !std::is_same_v<K, bool> &&
    std::numeric_limits<K>::digits <= std::numeric_limits<long>::digits;

// Applies `convert`, a conversion of duration<long, P>, to each count of `d`.
template <class To, class P, class Convert>
constexpr To triple_convert(const duration<cpu_time_triple, P>& d, Convert convert) {
  const cpu_time_triple t = d.count();
  return To(cpu_time_triple{convert(duration<long, P>(t.real)).count(), convert(duration<long, P>(t.user)).count(),
                            convert(duration<long, P>(t.system)).count()});
}

template <class To>
using triple_element = duration<long, typename To::period>;

}  // namespace chrono_detail

/// Each count converted as `duration_cast` converts a duration of long.
template <class To, class P>
constexpr chrono_detail::if_triple_duration<To> duration_cast(const duration<cpu_time_triple, P>& d) {
  using e = chrono_detail::triple_element<To>;
  return chrono_detail::triple_convert<To>(d, [](const duration<long, P>& x) { return duration_cast<e>(x); });
}

/// Each count rounded down.
template <class To, class P>
constexpr chrono_detail::if_triple_duration<To> floor(const duration<cpu_time_triple, P>& d) {
  using e = chrono_detail::triple_element<To>;
  return chrono_detail::triple_convert<To>(d, [](const duration<long, P>& x) { return chrono::floor<e>(x); });
}

/// Each count rounded up.
template <class To, class P>
constexpr chrono_detail::if_triple_duration<To> ceil(const duration<cpu_time_triple, P>& d) {
  using e = chrono_detail::triple_element<To>;
  return chrono_detail::triple_convert<To>(d, [](const duration<long, P>& x) { return chrono::ceil<e>(x); });
}

/// Each count rounded to nearest, halfway cases to the even count.
template <class To, class P, std::enable_if_t<chrono_detail::is_triple_duration_v<To>, int> = 0>
constexpr To round(const duration<cpu_time_triple, P>& d) {
  using e = chrono_detail::triple_element<To>;
  return chrono_detail::triple_convert<To>(d, [](const duration<long, P>& x) { return chrono::round<e>(x); });
}

template <class To, class C, class P>
constexpr time_point<C, chrono_detail::if_triple_duration<To>> time_point_cast(
    const time_point<C, duration<cpu_time_triple, P>>& t) {
  return time_point<C, To>(chrono::duration_cast<To>(t.time_since_epoch()));
}

template <class To, class C, class P>
constexpr time_point<C, chrono_detail::if_triple_duration<To>> floor(
    const time_point<C, duration<cpu_time_triple, P>>& t) {
  return time_point<C, To>(chrono::floor<To>(t.time_since_epoch()));
}

template <class To, class C, class P>
constexpr time_point<C, chrono_detail::if_triple_duration<To>> ceil(
    const time_point<C, duration<cpu_time_triple, P>>& t) {
  return time_point<C, To>(chrono::ceil<To>(t.time_since_epoch()));
}

template <class To, class C, class P, std::enable_if_t<chrono_detail::is_triple_duration_v<To>, int> = 0>
constexpr time_point<C, To> round(const time_point<C, duration<cpu_time_triple, P>>& t) {
  return time_point<C, To>(chrono::round<To>(t.time_since_epoch()));
}

/// Each count times `k`; overflow is the caller's to avoid, as for durations of long.
template <class P, class K, std::enable_if_t<chrono_detail::is_triple_scalar_v<K>, int> = 0>
constexpr duration<cpu_time_triple, P> operator*(const duration<cpu_time_triple, P>& d, const K& k) {
  return duration<cpu_time_triple, P>(d.count() * static_cast<long>(k));
}
template <class K, class P, std::enable_if_t<chrono_detail::is_triple_scalar_v<K>, int> = 0>
constexpr duration<cpu_time_triple, P> operator*(const K& k, const duration<cpu_time_triple, P>& d) {
  return d * k;
}
/// Each count divided by `k`, truncated toward zero.
template <class P, class K, std::enable_if_t<chrono_detail::is_triple_scalar_v<K>, int> = 0>
constexpr duration<cpu_time_triple, P> operator/(const duration<cpu_time_triple, P>& d, const K& k) {
  return duration<cpu_time_triple, P>(d.count() / static_cast<long>(k));
}

}  // namespace quendra::chrono

#endif
