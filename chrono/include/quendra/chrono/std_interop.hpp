#ifndef QUENDRA_CHRONO_STD_INTEROP_HPP
#define QUENDRA_CHRONO_STD_INTEROP_HPP

#include <quendra/chrono/duration.hpp>
#include <quendra/chrono/system_clocks.hpp>
#include <quendra/chrono/time_point.hpp>
#include <quendra/ratio.hpp>

#include <chrono>
#include <cstdint>
#include <ratio>

namespace quendra::chrono {

/// The same count in the same period, as a `std::chrono::duration`.
template <class Rep, long N, long D>
constexpr std::chrono::duration<Rep, std::ratio<ratio<N, D>::num, ratio<N, D>::den>> to_std(
    const duration<Rep, ratio<N, D>>& d) {
  return std::chrono::duration<Rep, std::ratio<ratio<N, D>::num, ratio<N, D>::den>>(d.count());
}

/// The same count in the same period, as a `quendra::chrono::duration`.
template <class Rep, std::intmax_t N, std::intmax_t D>
constexpr duration<Rep, ratio<std::ratio<N, D>::num, std::ratio<N, D>::den>> from_std(
    const std::chrono::duration<Rep, std::ratio<N, D>>& d) {
  return duration<Rep, ratio<std::ratio<N, D>::num, std::ratio<N, D>::den>>(d.count());
}

// Both pairs of clocks read the same POSIX clock (CLOCK_REALTIME and
// CLOCK_MONOTONIC), so a time point keeps its meaning across the pair.

namespace chrono_detail {

// The time point of `StdClock` at the instant `t`, one of ours.
template <class StdClock, class TimePoint>
constexpr typename StdClock::time_point to_std_clock(const TimePoint& t) {
  using target = typename StdClock::duration;
  return typename StdClock::time_point(std::chrono::duration_cast<target>(to_std(t.time_since_epoch())));
}

// Our `Clock`'s time point at the instant `t`, one of std's.
template <class Clock, class StdTimePoint>
constexpr typename Clock::time_point from_std_clock(const StdTimePoint& t) {
  using source = decltype(to_std(typename Clock::duration()));
  return typename Clock::time_point(from_std(std::chrono::duration_cast<source>(t.time_since_epoch())));
}

// `T`, named through a template parameter: a template body that names it so
// is compiled only where it is called.
template <class T, class>
struct deferred {
  using type = T;
};

}  // namespace chrono_detail

// Templates in name only (`D` keeps its default; the parameter is not
// deduced and converts as a plain function's would): their bodies, which
// instantiate std::chrono's casts, are compiled where they are called
// rather than in every includer.

template <class D = void>
constexpr std::chrono::system_clock::time_point to_std(const system_clock::time_point& t) {
  return chrono_detail::to_std_clock<typename chrono_detail::deferred<std::chrono::system_clock, D>::type>(t);
}

template <class D = void>
constexpr std::chrono::steady_clock::time_point to_std(const steady_clock::time_point& t) {
  return chrono_detail::to_std_clock<typename chrono_detail::deferred<std::chrono::steady_clock, D>::type>(t);
}

template <class D = void>
constexpr system_clock::time_point from_std(const std::chrono::system_clock::time_point& t) {
  return chrono_detail::from_std_clock<typename chrono_detail::deferred<system_clock, D>::type>(t);
}

template <class D = void>
constexpr steady_clock::time_point from_std(const std::chrono::steady_clock::time_point& t) {
  return chrono_detail::from_std_clock<typename chrono_detail::deferred<steady_clock, D>::type>(t);
}

// One of our durations beside a std::chrono time point acts as its std twin:
// the result is std's time point, in the common type, as std computes it.

template <class C, class D1, class R2, class P2>
constexpr auto operator+(const std::chrono::time_point<C, D1>& t, const duration<R2, P2>& d) -> decltype(t + to_std(d)) {
  return t + to_std(d);
}

template <class R1, class P1, class C, class D2>
constexpr auto operator+(const duration<R1, P1>& d, const std::chrono::time_point<C, D2>& t) -> decltype(to_std(d) + t) {
  return to_std(d) + t;
}

template <class C, class D1, class R2, class P2>
constexpr auto operator-(const std::chrono::time_point<C, D1>& t, const duration<R2, P2>& d) -> decltype(t - to_std(d)) {
  return t - to_std(d);
}

}  // namespace quendra::chrono

#endif
