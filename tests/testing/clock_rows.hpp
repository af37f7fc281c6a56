/*
 * Gives generic tests one uniform way to handle clocks whose interfaces and counts differ. A row
 * is used as a type, without an object: its static members supply the reads, the expected texts
 * and the properties that change what a test may assert. static_row holds the common part for
 * clocks with a static now(), and the named rows add their strings. as_triple and as_rep move
 * counts to and from a common three-number form, so that one test body can compare any of them.
 */
#ifndef QUENDRA_TESTS_TESTING_CLOCK_ROWS_HPP
#define QUENDRA_TESTS_TESTING_CLOCK_ROWS_HPP

// Every clock of the library as one type each, for the typed companion tests:
// how to read it in the three forms, the text it throws, the grain of the
// counts its operating-system call gives, and whether success clears `ec`.

#include <quendra/chrono/process_cpu_clocks.hpp>
#include <quendra/chrono/system_clocks.hpp>
#include <quendra/chrono/thread_clock.hpp>
#include <quendra/chrono/thread_cpu_clock.hpp>
#include <quendra/chrono/usage_clocks.hpp>
#include <quendra/system/error_code.hpp>

#include <array>
#include <type_traits>

namespace quendra_test {

namespace qc = quendra::chrono;

using triple = std::array<long, 3>;  // one count, or real, user and system

// A plain count of 7 becomes {7, 0, 0}. The choice has to be made with `if constexpr`, because the
// branch not taken would not compile for the other kind of count: a long has no member `real`.
template <class Rep>
triple as_triple(const Rep& r) {
  if constexpr (std::is_same_v<Rep, qc::cpu_time_triple>) {
    return {r.real, r.user, r.system};
  } else {
    return {r, 0, 0};
  }
}

// The inverse of as_triple. For a plain count the second and third numbers are dropped, so a test
// must not expect them to survive the round trip.
template <class Rep>
Rep as_rep(const triple& t) {
  if constexpr (std::is_same_v<Rep, qc::cpu_time_triple>) {
    return {t[0], t[1], t[2]};
  } else {
    return t[0];
  }
}

// In the rows below, `tick` goes with the process CPU clocks other than process_cputime_clock, and
// `usage` with the three usage clocks. A test has to choose values that its clock's grain can
// represent, or the reading will not match exactly.
enum class grain_kind { nanosecond, tick, usage };

template <class Clock, grain_kind Grain, bool Clears = true>
struct static_row {
  using clock = Clock;
  static constexpr grain_kind grain = Grain;
  // Where this is false, a test cannot take an error_code left from an earlier failure and expect
  // a good read to reset it.
  static constexpr bool clears_on_success = Clears;
  static typename Clock::time_point read() { return Clock::now(); }
  static typename Clock::time_point read(quendra::system::error_code& ec) { return Clock::now(ec); }
};

// Repeats the members of static_row because now() is called here on the object that this_thread()
// returns, not on the class. Tests can use either kind of row through the same names.
struct thread_cpu_row {
  using clock = qc::thread_cpu_clock;
  static constexpr grain_kind grain = grain_kind::nanosecond;
  static constexpr bool clears_on_success = true;
  // The clock object is fetched anew at each read, so the time is that of whichever thread calls
  // read(), not of the thread that set up the test.
  static clock::time_point read() { return clock::this_thread().now(); }
  static clock::time_point read(quendra::system::error_code& ec) { return clock::this_thread().now(ec); }
};

struct system_clock_row : static_row<qc::system_clock, grain_kind::nanosecond> {
  // `name` is the bare clock name, while `text` is what the thrown error begins with. They are
  // kept apart because one cannot always be derived from the other.
  static constexpr const char* name = "system_clock";
  static constexpr const char* text = "chrono::system_clock";
};
struct steady_clock_row : static_row<qc::steady_clock, grain_kind::nanosecond> {
  static constexpr const char* name = "steady_clock";
  static constexpr const char* text = "chrono::steady_clock";
};
struct thread_clock_row : static_row<qc::thread_clock, grain_kind::nanosecond> {
  static constexpr const char* name = "thread_clock";
  static constexpr const char* text = "chrono::thread_clock";
};
struct process_real_cpu_clock_row : static_row<qc::process_real_cpu_clock, grain_kind::tick> {
  static constexpr const char* name = "process_real_cpu_clock";
  static constexpr const char* text = "chrono::process_real_cpu_clock";
};
struct process_user_cpu_clock_row : static_row<qc::process_user_cpu_clock, grain_kind::tick> {
  static constexpr const char* name = "process_user_cpu_clock";
  static constexpr const char* text = "chrono::process_user_cpu_clock";
};
struct process_system_cpu_clock_row : static_row<qc::process_system_cpu_clock, grain_kind::tick> {
  static constexpr const char* name = "process_system_cpu_clock";
  static constexpr const char* text = "chrono::process_system_cpu_clock";
};
// The one row that passes false: a successful read of this clock leaves the caller's error_code as
// it was.
struct process_cpu_clock_row : static_row<qc::process_cpu_clock, grain_kind::tick, false> {
  static constexpr const char* name = "process_cpu_clock";
  // Differs from the clock's name: the text says process_clock, without "cpu", so prefixing `name`
  // with "chrono::" would give the wrong expectation.
  static constexpr const char* text = "chrono::process_clock";
};
struct process_cputime_clock_row : static_row<qc::process_cputime_clock, grain_kind::nanosecond> {
  static constexpr const char* name = "process_cputime_clock";
  static constexpr const char* text = "chrono::process_cputime_clock";
};
struct process_usage_clock_row : static_row<qc::process_usage_clock, grain_kind::usage> {
  static constexpr const char* name = "process_usage_clock";
  static constexpr const char* text = "chrono::process_usage_clock";
};
struct thread_usage_clock_row : static_row<qc::thread_usage_clock, grain_kind::usage> {
  static constexpr const char* name = "thread_usage_clock";
  static constexpr const char* text = "chrono::thread_usage_clock";
};
struct children_usage_clock_row : static_row<qc::children_usage_clock, grain_kind::usage> {
  static constexpr const char* name = "children_usage_clock";
  static constexpr const char* text = "chrono::children_usage_clock";
};
// Takes its reads from thread_cpu_row but has the same set of members as the other rows, so it can
// stand in the same type list.
struct thread_cpu_clock_row : thread_cpu_row {
  static constexpr const char* name = "thread_cpu_clock";
  static constexpr const char* text = "chrono::thread_cpu_clock";
};

}  // namespace quendra_test

#endif
