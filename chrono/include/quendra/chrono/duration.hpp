#ifndef QUENDRA_CHRONO_DURATION_HPP
#define QUENDRA_CHRONO_DURATION_HPP

#include <quendra/ratio.hpp>

#include <limits>

namespace quendra::chrono {

/// Limits of a duration's count type; specialise it for a custom count type.
template <class Rep>
struct duration_values {
  static constexpr Rep zero() { return Rep(0); }
  static constexpr Rep min() { return std::numeric_limits<Rep>::lowest(); }
  static constexpr Rep max() { return std::numeric_limits<Rep>::max(); }
};

/// A count of ticks of `Period` seconds. Holds exactly its count.
template <class Rep, class Period = ratio<1>>
class duration {
public:
  using rep = Rep;
  using period = typename Period::type;

  constexpr duration() = default;
  constexpr explicit duration(const Rep& count) : count_(count) {}

  [[nodiscard]] constexpr rep count() const { return count_; }

  static constexpr duration zero() { return duration(duration_values<rep>::zero()); }
  static constexpr duration min() { return duration(duration_values<rep>::min()); }
  static constexpr duration max() { return duration(duration_values<rep>::max()); }

private:
  rep count_;
};

using nanoseconds = duration<long, nano>;

}  // namespace quendra::chrono

#endif
