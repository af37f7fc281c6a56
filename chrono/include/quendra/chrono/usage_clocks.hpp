#ifndef QUENDRA_CHRONO_USAGE_CLOCKS_HPP
#define QUENDRA_CHRONO_USAGE_CLOCKS_HPP

#include <quendra/chrono/api.hpp>
#include <quendra/chrono/duration.hpp>
#include <quendra/chrono/process_cpu_clocks.hpp>
#include <quendra/chrono/time_point.hpp>
#include <quendra/ratio.hpp>
#include <quendra/system/error_code_fwd.hpp>

namespace quendra::chrono {

// A successful now(ec) of every clock here sets `ec` to 0 in the system
// category. A call that a sandbox refuses is a failure, also when the C
// library reports it as a success that filled nothing (then EPERM).

/// CPU time (user + system) of every thread of the process, children not
/// included, in nanoseconds, read from CLOCK_PROCESS_CPUTIME_ID.
class QUENDRA_CHRONO_API process_cputime_clock {
public:
  using rep = long;
  using period = nano;
  using duration = chrono::duration<rep, period>;
  using time_point = chrono::time_point<process_cputime_clock, duration>;
  static constexpr bool is_steady = true;

  /// The process's CPU time; reports nothing, never throws, count 0 on failure.
  [[nodiscard]] static time_point now() noexcept;
  /// The process's CPU time. On failure stores `errno` in `ec` and returns
  /// count 0, or throws `system_error` when `ec` is `system::throws()`.
  [[nodiscard]] static time_point now(system::error_code& ec);
};

/// Real, user and system time of the process: `real` from CLOCK_MONOTONIC,
/// `user` and `system` from one getrusage(RUSAGE_SELF) call (microsecond
/// resolution), all in nanoseconds.
class QUENDRA_CHRONO_API process_usage_clock {
public:
  using rep = cpu_time_triple;
  using period = nano;
  using duration = chrono::duration<rep, period>;
  using time_point = chrono::time_point<process_usage_clock, duration>;
  static constexpr bool is_steady = true;

  /// One reading; reports nothing, never throws, all three counts 0 on failure.
  [[nodiscard]] static time_point now() noexcept;
  /// One reading. On failure stores `errno` in `ec` and returns all three
  /// counts 0, or throws `system_error` when `ec` is `system::throws()`.
  [[nodiscard]] static time_point now(system::error_code& ec);
};

/// Real time and the calling thread's user and system time, as
/// `process_usage_clock` but from getrusage(RUSAGE_THREAD).
///
/// The kernel brings a thread's CPU time up to date at scheduler events (a
/// tick, a switch, a read of the thread's CPU clock), not for this call: a
/// thread that only computes and reads this clock sees user + system move
/// in steps of one tick (4 ms at 250 Hz), and an interval between two
/// readings may take in up to a tick of CPU time from before its start (more
/// than its real time, even in a stopwatch). `thread_clock` is exact.
class QUENDRA_CHRONO_API thread_usage_clock {
public:
  using rep = cpu_time_triple;
  using period = nano;
  using duration = chrono::duration<rep, period>;
  using time_point = chrono::time_point<thread_usage_clock, duration>;
  static constexpr bool is_steady = true;

  /// One reading; reports nothing, never throws, all three counts 0 on failure.
  [[nodiscard]] static time_point now() noexcept;
  /// One reading. On failure stores `errno` in `ec` and returns all three
  /// counts 0, or throws `system_error` when `ec` is `system::throws()`.
  [[nodiscard]] static time_point now(system::error_code& ec);
};

/// Real time and the user and system time of the process's terminated,
/// waited-for children, as `process_usage_clock` but from
/// getrusage(RUSAGE_CHILDREN).
class QUENDRA_CHRONO_API children_usage_clock {
public:
  using rep = cpu_time_triple;
  using period = nano;
  using duration = chrono::duration<rep, period>;
  using time_point = chrono::time_point<children_usage_clock, duration>;
  static constexpr bool is_steady = true;

  /// One reading; reports nothing, never throws, all three counts 0 on failure.
  [[nodiscard]] static time_point now() noexcept;
  /// One reading. On failure stores `errno` in `ec` and returns all three
  /// counts 0, or throws `system_error` when `ec` is `system::throws()`.
  [[nodiscard]] static time_point now(system::error_code& ec);
};

namespace usage_detail {

// Readings that start an interval, for stopwatch and scoped_cpu_report: the
// clock's reading with `real` read before getrusage rather than after, so
// that the real time from one of these to a later now() contains the
// interval between the two CPU readings. The failures of now().
QUENDRA_CHRONO_API process_usage_clock::time_point process_interval_start() noexcept;
QUENDRA_CHRONO_API process_usage_clock::time_point process_interval_start(system::error_code& ec);
QUENDRA_CHRONO_API thread_usage_clock::time_point thread_interval_start() noexcept;

}  // namespace usage_detail

}  // namespace quendra::chrono

#endif
