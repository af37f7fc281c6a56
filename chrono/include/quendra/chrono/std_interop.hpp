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

constexpr std::chrono::system_clock::time_point to_std(const system_clock::time_point& t) {
  using target = std::chrono::system_clock::duration;
  return std::chrono::system_clock::time_point(std::chrono::duration_cast<target>(to_std(t.time_since_epoch())));
}

constexpr std::chrono::steady_clock::time_point to_std(const steady_clock::time_point& t) {
  using target = std::chrono::steady_clock::duration;
  return std::chrono::steady_clock::time_point(std::chrono::duration_cast<target>(to_std(t.time_since_epoch())));
}

constexpr system_clock::time_point from_std(const std::chrono::system_clock::time_point& t) {
  using source = decltype(to_std(system_clock::duration()));
  return system_clock::time_point(from_std(std::chrono::duration_cast<source>(t.time_since_epoch())));
}

constexpr steady_clock::time_point from_std(const std::chrono::steady_clock::time_point& t) {
  using source = decltype(to_std(steady_clock::duration()));
  return steady_clock::time_point(from_std(std::chrono::duration_cast<source>(t.time_since_epoch())));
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
