#ifndef QUENDRA_CHRONO_THREAD_CLOCK_HPP
#define QUENDRA_CHRONO_THREAD_CLOCK_HPP

#include <quendra/chrono/api.hpp>
#include <quendra/chrono/duration.hpp>
#include <quendra/chrono/time_point.hpp>
#include <quendra/ratio.hpp>
#include <quendra/system/error_code_fwd.hpp>

namespace quendra::chrono {

/// The CPU time charged to the calling thread, in nanoseconds, read from
/// CLOCK_THREAD_CPUTIME_ID. Readings of different threads do not compare.
class QUENDRA_CHRONO_API thread_clock {
public:
  using rep = long;
  using period = nano;
  using duration = chrono::duration<rep, period>;
  using time_point = chrono::time_point<thread_clock, duration>;
  static constexpr bool is_steady = true;

  /// The calling thread's CPU time; reports nothing, never throws.
  [[nodiscard]] static time_point now() noexcept;
  /// The calling thread's CPU time. On failure stores `errno` in `ec` and
  /// returns count 0, or throws `system_error` when `ec` is `system::throws()`.
  [[nodiscard]] static time_point now(system::error_code& ec);
};

}  // namespace quendra::chrono

#endif
