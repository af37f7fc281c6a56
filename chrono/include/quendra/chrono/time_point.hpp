#ifndef QUENDRA_CHRONO_TIME_POINT_HPP
#define QUENDRA_CHRONO_TIME_POINT_HPP

#include <quendra/chrono/duration.hpp>

namespace quendra::chrono {

/// A point in time of `Clock`: a `Duration` since the clock's epoch. Holds
/// exactly that duration.
template <class Clock, class Duration = typename Clock::duration>
class time_point {
public:
  using clock = Clock;
  using duration = Duration;
  using rep = typename Duration::rep;
  using period = typename Duration::period;

  constexpr time_point() : d_(Duration::zero()) {}
  constexpr explicit time_point(const Duration& d) : d_(d) {}

  [[nodiscard]] constexpr duration time_since_epoch() const { return d_; }

private:
  duration d_;
};

}  // namespace quendra::chrono

#endif
