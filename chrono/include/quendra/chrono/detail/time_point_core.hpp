/*
 * Ties a duration to a clock's type, so that instants of one clock can be shifted, subtracted,
 * compared and converted to other tick sizes. The arithmetic itself is left to the durations: an
 * operator takes the time since the epoch out of its operands, lets the duration operators work on
 * it, and wraps the result again where it is still an instant. The operand templates share a
 * single clock parameter, so mixing two clocks fails to deduce.
 */
#ifndef QUENDRA_CHRONO_DETAIL_TIME_POINT_CORE_HPP
#define QUENDRA_CHRONO_DETAIL_TIME_POINT_CORE_HPP

// time_point on the <limits>-free duration core, for the light clock header.
// Include <quendra/chrono/time_point.hpp>, not this.

#include <quendra/chrono/detail/duration_core.hpp>

#include <type_traits>

namespace quendra::chrono {

// The default for `Duration` stands here alone, since the definition below may not repeat it. The
// name must also be known before the std::common_type specialisation that uses it.
template <class Clock, class Duration = typename Clock::duration>
class time_point;

}  // namespace quendra::chrono

namespace std {
/// Two time points of one clock meet in the common type of their durations.
template <class Clock, class D1, class D2>
struct common_type<quendra::chrono::time_point<Clock, D1>, quendra::chrono::time_point<Clock, D2>> {
  using type = quendra::chrono::time_point<Clock, std::common_type_t<D1, D2>>;
};
}  // namespace std

namespace quendra::chrono {

/// A point in time of `Clock`: a `Duration` since the clock's epoch. Holds
/// exactly that duration.
template <class Clock, class Duration>
class time_point {
  // Stops a bare count type, as in `time_point<C, long>`, when the class is instantiated.
  static_assert(chrono_detail::is_duration_v<Duration>, "time_point: Duration must be a duration");

public:
  using clock = Clock;
  using duration = Duration;
  using rep = typename Duration::rep;
  using period = typename Duration::period;

  // A default-constructed time point is the epoch itself, never an indeterminate value.
  constexpr time_point() : d_(Duration::zero()) {}
  // Explicit, because a duration alone does not say which clock's epoch it counts from.
  constexpr explicit time_point(const Duration& d) : d_(d) {}

  /// Only where the durations convert implicitly, that is without loss.
  template <class D2, std::enable_if_t<std::is_convertible_v<D2, Duration>, int> = 0>
  constexpr time_point(const time_point<Clock, D2>& t) : d_(t.time_since_epoch()) {}

  [[nodiscard]] constexpr duration time_since_epoch() const { return d_; }

  [[nodiscard]] static constexpr time_point min() noexcept { return time_point(duration::min()); }
  [[nodiscard]] static constexpr time_point max() noexcept { return time_point(duration::max()); }

  // One tick of `duration` each way, as the durations step.
  constexpr time_point& operator++() {
    ++d_;
    return *this;
  }
  // `d_++` hands back the duration before the step, so the result is the old time point while this
  // one has moved on.
  constexpr time_point operator++(int) { return time_point(d_++); }
  constexpr time_point& operator--() {
    --d_;
    return *this;
  }
  constexpr time_point operator--(int) { return time_point(d_--); }

  // Works in place and keeps this type, so the argument must already convert implicitly to
  // `Duration`; operator+ below may change the type instead.
  constexpr time_point& operator+=(const duration& d) {
    d_ += d;
    return *this;
  }
  constexpr time_point& operator-=(const duration& d) {
    d_ -= d;
    return *this;
  }

private:
  duration d_;
};

template <class C, class D1, class R2, class P2>
constexpr time_point<C, std::common_type_t<D1, duration<R2, P2>>> operator+(const time_point<C, D1>& t,
                                                                            const duration<R2, P2>& d) {
  using ct = time_point<C, std::common_type_t<D1, duration<R2, P2>>>;
  // The sum has the common type of both durations: where that is milliseconds, 2s after the epoch
  // plus 500ms gives 2500ms, with nothing cut off.
  return ct(t.time_since_epoch() + d);
}

template <class R1, class P1, class C, class D2>
constexpr time_point<C, std::common_type_t<duration<R1, P1>, D2>> operator+(const duration<R1, P1>& d,
                                                                            const time_point<C, D2>& t) {
  return t + d;
}

template <class C, class D1, class R2, class P2>
constexpr time_point<C, std::common_type_t<D1, duration<R2, P2>>> operator-(const time_point<C, D1>& t,
                                                                            const duration<R2, P2>& d) {
  using ct = time_point<C, std::common_type_t<D1, duration<R2, P2>>>;
  // Only an instant minus a duration is defined; the reverse order has no overload here, as it
  // would have no meaning.
  return ct(t.time_since_epoch() - d);
}

// A std::chrono duration beside one of our time points acts as the duration
// of ours with its count type and period: the result is our time point.

template <class C, class D1, template <class, class> class D, class R2, class P2,
          class O = chrono_detail::ours_t<D<R2, P2>>>
constexpr time_point<C, std::common_type_t<D1, O>> operator+(const time_point<C, D1>& t, const D<R2, P2>& d) {
  // The count is rewrapped unchanged, its unit carried by the type `O`, and the call then goes to
  // the overload for our own durations.
  return t + O(d.count());
}

template <template <class, class> class D, class R1, class P1, class C, class D2,
          class O = chrono_detail::ours_t<D<R1, P1>>>
constexpr time_point<C, std::common_type_t<O, D2>> operator+(const D<R1, P1>& d, const time_point<C, D2>& t) {
  return t + O(d.count());
}

template <class C, class D1, template <class, class> class D, class R2, class P2,
          class O = chrono_detail::ours_t<D<R2, P2>>>
constexpr time_point<C, std::common_type_t<D1, O>> operator-(const time_point<C, D1>& t, const D<R2, P2>& d) {
  return t - O(d.count());
}

template <class C, class D1, class D2>
constexpr std::common_type_t<D1, D2> operator-(const time_point<C, D1>& a, const time_point<C, D2>& b) {
  // The shared epoch cancels out, which leaves a plain duration, negative when `a` is earlier than
  // `b`: 1000ms minus 1500ms is -500ms.
  return a.time_since_epoch() - b.time_since_epoch();
}

template <class C, class D1, class D2>
constexpr bool operator==(const time_point<C, D1>& a, const time_point<C, D2>& b) {
  // Compares across units, so 1s and 1000ms after the epoch are equal.
  return a.time_since_epoch() == b.time_since_epoch();
}
template <class C, class D1, class D2>
constexpr bool operator!=(const time_point<C, D1>& a, const time_point<C, D2>& b) {
  return !(a == b);
}
template <class C, class D1, class D2>
constexpr bool operator<(const time_point<C, D1>& a, const time_point<C, D2>& b) {
  return a.time_since_epoch() < b.time_since_epoch();
}
template <class C, class D1, class D2>
constexpr bool operator<=(const time_point<C, D1>& a, const time_point<C, D2>& b) {
  // Derived from operator<, as are > and >=, so that the ordering is defined in one place.
  return !(b < a);
}
template <class C, class D1, class D2>
constexpr bool operator>(const time_point<C, D1>& a, const time_point<C, D2>& b) {
  return b < a;
}
template <class C, class D1, class D2>
constexpr bool operator>=(const time_point<C, D1>& a, const time_point<C, D2>& b) {
  return !(a < b);
}

#ifdef QUENDRA_CHRONO_THREE_WAY_COMPARISON
template <class C, class D1, class D2>
  requires requires(const D1& x, const D2& y) { x <=> y; }
// Takes part only where the two durations have `<=>` themselves, and returns whatever ordering
// type they give.
constexpr auto operator<=>(const time_point<C, D1>& a, const time_point<C, D2>& b) {
  return a.time_since_epoch() <=> b.time_since_epoch();
}
#endif

/// `t` with its duration converted by `duration_cast`.
template <class To, class C, class D>
constexpr time_point<C, chrono_detail::if_duration<To>> time_point_cast(const time_point<C, D>& t) {
  return time_point<C, To>(duration_cast<To>(t.time_since_epoch()));
}

template <class To, class C, class D>
constexpr time_point<C, chrono_detail::if_duration<To>> floor(const time_point<C, D>& t) {
  // The qualified name turns off argument-dependent lookup, so only this namespace's floor is
  // considered; given a duration, it selects the duration overload and does not come back here.
  return time_point<C, To>(chrono::floor<To>(t.time_since_epoch()));
}

template <class To, class C, class D>
constexpr time_point<C, chrono_detail::if_duration<To>> ceil(const time_point<C, D>& t) {
  return time_point<C, To>(chrono::ceil<To>(t.time_since_epoch()));
}

// Targets with a floating count drop out of overload resolution; time_point_cast carries no such
// condition.
template <class To, class C, class D,
          std::enable_if_t<!treat_as_floating_point_v<typename chrono_detail::if_duration<To>::rep>, int> = 0>
constexpr time_point<C, To> round(const time_point<C, D>& t) {
  return time_point<C, To>(chrono::round<To>(t.time_since_epoch()));
}

}  // namespace quendra::chrono

#endif
