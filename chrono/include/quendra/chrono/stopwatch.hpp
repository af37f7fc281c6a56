#ifndef QUENDRA_CHRONO_STOPWATCH_HPP
#define QUENDRA_CHRONO_STOPWATCH_HPP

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

/// Sums the intervals during which it runs, read from `Clock::now()`: any
/// clock with a static `now`, the triple clocks included (then `elapsed()`
/// is a duration of triples). Runs from construction. A clock read that
/// fails returns zeros, which makes the sum meaningless: use a clock that
/// cannot fail here, or check the clock with `now(ec)` first.
template <class Clock = steady_clock>
class stopwatch {
public:
  using clock = Clock;
  using duration = typename Clock::duration;
  using time_point = typename Clock::time_point;

  stopwatch() noexcept(noexcept(Clock::now())) : start_(Clock::now()) {}

  /// Ends the running interval and adds it; nothing when stopped already.
  void stop() noexcept(noexcept(Clock::now())) {
    if (!running_) return;
    total_ += Clock::now() - start_;
    running_ = false;
  }

  /// Starts a new interval; nothing when running already.
  void resume() noexcept(noexcept(Clock::now())) {
    if (running_) return;
    start_ = Clock::now();
    running_ = true;
  }

  /// Forgets every interval and runs from now.
  void restart() noexcept(noexcept(Clock::now())) {
    total_ = duration::zero();
    start_ = Clock::now();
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

namespace stopwatch_detail {

using i128 = __int128_t;
using u128 = __uint128_t;

inline u128 magnitude(i128 v) { return v < 0 ? static_cast<u128>(-(v + 1)) + 1 : static_cast<u128>(v); }

// `a` / `b` rounded to nearest, ties away from zero, for b > 0.
inline u128 div_round(u128 a, u128 b) { return a / b + (a % b * 2 >= b ? 1 : 0); }

// `ns` nanoseconds in seconds with three decimals; the magnitude is rounded
// and a value that rounds to zero has no sign.
inline std::string seconds_text(i128 ns) {
  const u128 ms = div_round(magnitude(ns), 1000000);
  const std::string frac = std::to_string(1000 + static_cast<unsigned>(ms % 1000)).substr(1);
  const std::string text = readable_detail::digits(ms / 1000) + "." + frac + "s";
  return ns < 0 && ms != 0 ? "-" + text : text;
}

// 100 * `part` / `whole` with one decimal, for whole != 0, rounded as above.
inline std::string share_text(i128 part, i128 whole) {
  const u128 tenths = div_round(magnitude(part) * 1000, magnitude(whole));
  const std::string text = readable_detail::digits(tenths / 10) + "." + readable_detail::digits(tenths % 10) + "%";
  return (part < 0) != (whole < 0) && tenths != 0 ? "-" + text : text;
}

}  // namespace stopwatch_detail

/// One line: `0.120s wall, 0.100s user + 0.010s system = 0.110s CPU (91.7%)`.
/// Each time in seconds with three decimals, the share (user + system) / real
/// in percent with one decimal, both rounded to nearest with ties away from
/// zero; a negative value is a minus and its rounded magnitude, and one that
/// rounds to zero shows no minus. When `real` is 0 the line ends after `CPU`.
/// Computed exactly from the counts, whatever they are.
inline std::string cpu_report(const duration<cpu_time_triple, nano>& d) {
  using stopwatch_detail::i128;
  using stopwatch_detail::seconds_text;
  const cpu_time_triple t = d.count();
  const i128 cpu = static_cast<i128>(t.user) + t.system;
  std::string line = seconds_text(t.real) + " wall, " + seconds_text(t.user) + " user + " + seconds_text(t.system) +
                     " system = " + seconds_text(cpu) + " CPU";
  if (t.real != 0) line += " (" + stopwatch_detail::share_text(cpu, t.real) + ")";
  return line;
}

/// Measures the process with `process_usage_clock` from construction to
/// destruction, then writes `label: <cpu_report>` and a newline to the
/// stream. Never throws from the destructor: a failure to format or write is
/// swallowed. When a clock read fails, writes `label: no CPU report (<the
/// reason>)` instead of figures that would mislead.
class scoped_cpu_report {
public:
  explicit scoped_cpu_report(std::string label, std::ostream& out = std::clog)
      : label_(std::move(label)), out_(out), start_(process_usage_clock::now(failure_)) {}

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
  void write() {
    process_usage_clock::time_point end{};
    if (!failure_) end = process_usage_clock::now(failure_);
    if (failure_)
      out_ << label_ << ": no CPU report (" << failure_.message() << ")\n";
    else
      out_ << label_ << ": " << cpu_report(end - start_) << '\n';
  }

  std::string label_;
  std::ostream& out_;
  system::error_code failure_;
  process_usage_clock::time_point start_;
};

}  // namespace quendra::chrono

#endif
