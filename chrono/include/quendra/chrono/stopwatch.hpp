#ifndef QUENDRA_CHRONO_STOPWATCH_HPP
#define QUENDRA_CHRONO_STOPWATCH_HPP

#include <quendra/chrono/api.hpp>
#include <quendra/chrono/duration.hpp>
#include <quendra/chrono/process_cpu_clocks.hpp>
#include <quendra/chrono/readable.hpp>
#include <quendra/chrono/system_clocks.hpp>
#include <quendra/chrono/usage_clocks.hpp>
#include <quendra/ratio.hpp>
#include <quendra/system/error_code.hpp>

#include <iostream>
#include <ostream>
#include <string>
#include <utility>

namespace quendra::chrono {

namespace stopwatch_detail {

// The reading that starts an interval. For the usage clocks whose `real` is
// CLOCK_MONOTONIC it reads `real` before the CPU times (and now() after them),
// so that an interval's real time contains its CPU interval: a short one of
// process_usage_clock in a single thread never shows more CPU than real
// time. thread_usage_clock's CPU times may lag up to a scheduler tick behind
// the thread, so its interval can still show up to a tick more.
template <class Clock>
struct interval {
  static typename Clock::time_point start() noexcept(noexcept(Clock::now())) { return Clock::now(); }
};
template <>
struct interval<process_usage_clock> {
  static process_usage_clock::time_point start() noexcept { return usage_detail::process_interval_start(); }
};
template <>
struct interval<thread_usage_clock> {
  static thread_usage_clock::time_point start() noexcept { return usage_detail::thread_interval_start(); }
};

}  // namespace stopwatch_detail

/// Sums the intervals during which it runs, read from `Clock::now()`: any
/// clock with a static `now`, the triple clocks included (then `elapsed()`
/// is a duration of triples). Runs from construction. Over
/// `process_usage_clock` and `thread_usage_clock` each interval's real time
/// contains the interval in which its CPU times were read. Over
/// `process_usage_clock`, in a single-threaded program, user + system never
/// exceed real by more than the 2 us of the two counts' whole microseconds.
/// Over `thread_usage_clock` they can, by up to one scheduler tick (4 ms at
/// 250 Hz): getrusage gives the calling thread's CPU time as the kernel last
/// brought it up to date, at a tick or a switch, so a reading that starts an
/// interval may lag behind it and the interval takes in CPU time spent before
/// it began (measured: 64 to 80 of 1,000,000 empty intervals, up to 3.99 ms).
/// A clock read that fails returns zeros, which makes the sum meaningless:
/// use a clock that cannot fail here, or check the clock with `now(ec)` first.
template <class Clock = steady_clock>
class stopwatch {
public:
  using clock = Clock;
  using duration = typename Clock::duration;
  using time_point = typename Clock::time_point;

  stopwatch() noexcept(noexcept(Clock::now())) : start_(stopwatch_detail::interval<Clock>::start()) {}

  /// Ends the running interval and adds it; nothing when stopped already.
  void stop() noexcept(noexcept(Clock::now())) {
    if (!running_) return;
    total_ += Clock::now() - start_;
    running_ = false;
  }

  /// Starts a new interval; nothing when running already.
  void resume() noexcept(noexcept(Clock::now())) {
    if (running_) return;
    start_ = stopwatch_detail::interval<Clock>::start();
    running_ = true;
  }

  /// Forgets every interval and runs from now.
  void restart() noexcept(noexcept(Clock::now())) {
    total_ = duration::zero();
    start_ = stopwatch_detail::interval<Clock>::start();
    running_ = true;
  }

  [[nodiscard]] bool is_running() const noexcept { return running_; }

  /// The sum of the running intervals, the current one up to now included;
  /// one clock read while running, none while stopped.
  [[nodiscard]] duration elapsed() const noexcept(noexcept(Clock::now())) {
    if (!running_) return total_;
    return total_ + (Clock::now() - start_);
  }

private:
  time_point start_;
  duration total_ = duration::zero();
  bool running_ = true;
};

/// One line: `0.120s wall, 0.100s user + 0.010s system = 0.110s CPU (91.7%)`.
/// Each time in seconds with three decimals, the share (user + system) / real
/// in percent with one decimal, both rounded to nearest with ties away from
/// zero; a negative value is a minus and its rounded magnitude, and one that
/// rounds to zero shows no minus. When `real` is below one millisecond
/// (negative included) the line ends after `CPU`: the share of so short an
/// interval says more about the reads than about the work. Computed exactly
/// from the counts, whatever they are.
QUENDRA_CHRONO_API std::string cpu_report(const duration<cpu_time_triple, nano>& d);

/// As above with `places` decimals of a second (0 to 9; no point for 0):
/// `cpu_report(d, 6)` is `0.000120s wall, ...`; the share keeps one decimal.
/// Throws `std::invalid_argument` for `places` outside 0 to 9.
QUENDRA_CHRONO_API std::string cpu_report(const duration<cpu_time_triple, nano>& d, int places);

/// Measures the process with `process_usage_clock` from construction to
/// destruction (the real time containing the CPU interval, as a stopwatch's
/// does), then writes `label: <cpu_report>` and a newline to the
/// stream. Never throws from the destructor: a failure to format or write is
/// swallowed. When a clock read fails, writes `label: no CPU report (<the
/// reason>)` instead of figures that would mislead.
class scoped_cpu_report {
public:
  explicit scoped_cpu_report(std::string label, std::ostream& out = std::clog)
      : label_(std::move(label)), out_(out), start_(usage_detail::process_interval_start(failure_)) {}

  scoped_cpu_report(const scoped_cpu_report&) = delete;
  scoped_cpu_report& operator=(const scoped_cpu_report&) = delete;

  ~scoped_cpu_report() {
#if defined(__cpp_exceptions)
    try {
      write();
    } catch (...) {
      // A report is not worth ending the program for.
    }
#else
    write();
#endif
  }

private:
  // Out of line, with the report's text: one copy in the library.
  QUENDRA_CHRONO_API void write();

  std::string label_;
  std::ostream& out_;
  system::error_code failure_;
  process_usage_clock::time_point start_;
};

}  // namespace quendra::chrono

#endif
