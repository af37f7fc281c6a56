#ifndef QUENDRA_CHRONO_TESTING_HPP
#define QUENDRA_CHRONO_TESTING_HPP

// Make the library's clocks fail or stand still inside a test program, with no
// change to the code under test. For test programs only: link the static
// library quendra::chrono_testing (pkg-config quendra_chrono_testing).
//
// The companion defines clock_gettime, times and getrusage in the program that
// links it. Those definitions come before the C library's, so every call of
// them, the library's and anybody else's, reaches the companion first; with
// nothing armed it passes the call on to the C library at once. While a
// `failing` or `frozen` object is alive, the calls that its clock makes fail
// or return the held time, exactly as if the operating system had done so:
// the library sees a real failed call, with errno set.
//
// Scope rules:
// - An object acts in the thread that made it, for reads made in that thread;
//   given `all_threads` it acts in every thread.
// - Of the objects of one clock visible in a thread, the newest acts; when it
//   ends, the one before acts again.
// - Every object must end in the thread that made it (a local variable
//   does). Ending one in another thread is misuse: the program writes a
//   message to stderr and aborts.
// - Clocks that share one operating-system call share its fate: a failing
//   process_user_cpu_clock fails the other three times() clocks too, and in
//   that thread std::chrono's clocks and any other code see what the library
//   sees. The table of which call each clock makes is in the README.

#include <quendra/chrono/process_cpu_clocks.hpp>
#include <quendra/chrono/system_clocks.hpp>
#include <quendra/chrono/thread_clock.hpp>
#include <quendra/chrono/thread_cpu_clock.hpp>
#include <quendra/chrono/usage_clocks.hpp>

#include <cstddef>
#include <type_traits>

namespace quendra::chrono::testing {

/// Tag: the object acts in every thread of the process, not only its own.
struct all_threads_t {
  explicit constexpr all_threads_t() = default;
};
inline constexpr all_threads_t all_threads{};

namespace testing_detail {

enum class clock_kind : unsigned char {
  system,
  steady,
  thread,
  process_real_cpu,
  process_user_cpu,
  process_system_cpu,
  process_cpu,
  process_cputime,
  process_usage,
  thread_usage,
  children_usage,
  thread_cpu,
  count
};

inline constexpr std::size_t clock_kinds = static_cast<std::size_t>(clock_kind::count);

template <class Clock>
struct kind_of {
  static_assert(!std::is_same_v<Clock, Clock>, "testing: not a clock of quendra::chrono");
};
template <clock_kind K>
struct kind_is {
  static constexpr clock_kind value = K;
};
template <> struct kind_of<system_clock> : kind_is<clock_kind::system> {};
template <> struct kind_of<steady_clock> : kind_is<clock_kind::steady> {};
template <> struct kind_of<thread_clock> : kind_is<clock_kind::thread> {};
template <> struct kind_of<process_real_cpu_clock> : kind_is<clock_kind::process_real_cpu> {};
template <> struct kind_of<process_user_cpu_clock> : kind_is<clock_kind::process_user_cpu> {};
template <> struct kind_of<process_system_cpu_clock> : kind_is<clock_kind::process_system_cpu> {};
template <> struct kind_of<process_cpu_clock> : kind_is<clock_kind::process_cpu> {};
template <> struct kind_of<process_cputime_clock> : kind_is<clock_kind::process_cputime> {};
template <> struct kind_of<process_usage_clock> : kind_is<clock_kind::process_usage> {};
template <> struct kind_of<thread_usage_clock> : kind_is<clock_kind::thread_usage> {};
template <> struct kind_of<children_usage_clock> : kind_is<clock_kind::children_usage> {};
template <> struct kind_of<thread_cpu_clock> : kind_is<clock_kind::thread_cpu> {};

/// A held time as nanosecond counts: one count, or real, user and system.
struct counts {
  long value[3];
};

constexpr counts counts_of(long count) noexcept { return {{count, 0, 0}}; }
constexpr counts counts_of(const cpu_time_triple& t) noexcept { return {{t.real, t.user, t.system}}; }

/// What one scope asks for; linked into the companion's lists while alive.
/// Every field after `all_threads` belongs to the companion and its lock.
struct scope_state {
  clock_kind kind;
  bool all_threads;
  bool fails;
  int error;
  long good_reads;  // reads still to succeed before a failing scope fails
  counts held;
  unsigned long serial;  // creation order, process-wide
  unsigned long owner;   // the creating thread's number
  scope_state* older;
  scope_state* newer;
};

/// The common part of `failing` and `frozen`: links itself in on
/// construction and out on destruction. Neither copied nor moved: the
/// companion's lists hold its address.
class scope {
public:
  scope(const scope&) = delete;
  scope& operator=(const scope&) = delete;

protected:
  scope(clock_kind kind, bool all_threads, bool fails, int error, long good_reads, counts held);
  ~scope();

  void hold(counts held) noexcept;
  void shift(counts by) noexcept;

private:
  scope_state state_;
};

}  // namespace testing_detail

/// While alive, every read of `Clock` (after `after` good ones) fails with
/// errno `errno_value` (not 0: no call fails with 0), as the operating system would make it fail: now()
/// returns zero, now(ec) stores `errno_value` in the system category, and
/// now(throws()) throws system_error naming the clock. For thread_cpu_clock
/// every object fails. The good reads are counted per object, over the reads
/// that reach it (in every thread for an all_threads object).
template <class Clock>
class failing : testing_detail::scope {
public:
  explicit failing(int errno_value, int after = 0)
      : scope(testing_detail::kind_of<Clock>::value, false, true, errno_value, after, {}) {}
  failing(int errno_value, all_threads_t)
      : scope(testing_detail::kind_of<Clock>::value, true, true, errno_value, 0, {}) {}
  failing(int errno_value, int after, all_threads_t)
      : scope(testing_detail::kind_of<Clock>::value, true, true, errno_value, after, {}) {}
};

/// While alive, every read of `Clock` returns the held time point, in all
/// three forms, and succeeds. Clocks whose call counts coarser than the
/// nanosecond read the held value rounded down to what that call can give:
/// the times() clocks to a whole tick (sysconf(_SC_CLK_TCK), 10 ms at 100
/// ticks/s), the user and system times of the usage clocks to a microsecond.
/// `set` and `advance` may be called from any thread.
template <class Clock>
class frozen : testing_detail::scope {
public:
  using time_point = typename Clock::time_point;
  using duration = typename Clock::duration;

  explicit frozen(time_point t)
      : scope(testing_detail::kind_of<Clock>::value, false, false, 0, 0, held(t)) {}
  frozen(time_point t, all_threads_t)
      : scope(testing_detail::kind_of<Clock>::value, true, false, 0, 0, held(t)) {}

  /// Every read from now on returns `t`.
  void set(time_point t) noexcept { hold(held(t)); }
  /// The held time moves by `d` (which may be negative).
  void advance(duration d) noexcept { shift(testing_detail::counts_of(d.count())); }

private:
  static testing_detail::counts held(time_point t) noexcept {
    return testing_detail::counts_of(t.time_since_epoch().count());
  }
};

}  // namespace quendra::chrono::testing

#endif
