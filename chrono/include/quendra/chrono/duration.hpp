#ifndef QUENDRA_CHRONO_DURATION_HPP
#define QUENDRA_CHRONO_DURATION_HPP

#include <quendra/chrono/detail/duration_core.hpp>

#include <limits>

namespace quendra::chrono::chrono_detail {

// A count type of the user's own takes its limits from std::numeric_limits,
// specialised or not, as std::chrono's durations do.
template <class Rep>
struct numeric_rep_limits {
  static constexpr bool is_signed = std::numeric_limits<Rep>::is_signed;
  static constexpr Rep max() noexcept { return std::numeric_limits<Rep>::max(); }
  static constexpr Rep lowest() noexcept { return std::numeric_limits<Rep>::lowest(); }
};

}  // namespace quendra::chrono::chrono_detail

#endif
