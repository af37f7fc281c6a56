#ifndef QUENDRA_TESTS_CLOCK_TABLE_HPP
#define QUENDRA_TESTS_CLOCK_TABLE_HPP

// The seven clocks as rows of one table, so that every reporting rule is
// checked against each of them by the same test.

#include <quendra/chrono/process_cpu_clocks.hpp>
#include <quendra/chrono/system_clocks.hpp>
#include <quendra/chrono/thread_clock.hpp>

#include "os_shim.hpp"

#include <array>
#include <ostream>

namespace quendra_test {

using counts = std::array<long, 3>;  // one count, or real, user and system

template <class Count>
counts as_counts(const Count& c) {
  if constexpr (std::is_same_v<Count, quendra::chrono::cpu_time_triple>) {
    return {c.real, c.user, c.system};
  } else {
    return {c, 0, 0};
  }
}

struct clock_row {
  const char* name;
  const char* text;                         // what a thrown error names
  bool clears_on_success;                   // a successful now(ec) resets ec
  void (*arm_failure)(int err);             // the next OS call of this clock fails
  counts (*plain)();                        // now()
  counts (*reporting)(quendra::system::error_code&);  // now(ec)
};

template <class Clock>
counts plain_read() {
  return as_counts(Clock::now().time_since_epoch().count());
}

template <class Clock>
counts reporting_read(quendra::system::error_code& ec) {
  return as_counts(Clock::now(ec).time_since_epoch().count());
}

template <clockid_t Id>
void fail_clock_gettime(int err) {
  fail_clock(Id, err);
}

inline void fail_times_call(int err) { fail_times(err); }

template <class Clock>
constexpr clock_row gettime_row(const char* name, const char* text, void (*arm)(int)) {
  return {name, text, true, arm, plain_read<Clock>, reporting_read<Clock>};
}

template <class Clock>
constexpr clock_row times_row(const char* name, const char* text, bool clears) {
  return {name, text, clears, fail_times_call, plain_read<Clock>, reporting_read<Clock>};
}

inline const std::array<clock_row, 7>& all_clocks() {
  namespace qc = quendra::chrono;
  static const std::array<clock_row, 7> rows = {
      gettime_row<qc::system_clock>("system_clock", "chrono::system_clock",
                                    fail_clock_gettime<CLOCK_REALTIME>),
      gettime_row<qc::steady_clock>("steady_clock", "chrono::steady_clock",
                                    fail_clock_gettime<CLOCK_MONOTONIC>),
      gettime_row<qc::thread_clock>("thread_clock", "chrono::thread_clock",
                                    fail_clock_gettime<CLOCK_THREAD_CPUTIME_ID>),
      times_row<qc::process_real_cpu_clock>("process_real_cpu_clock",
                                            "chrono::process_real_cpu_clock", true),
      times_row<qc::process_user_cpu_clock>("process_user_cpu_clock",
                                            "chrono::process_user_cpu_clock", true),
      times_row<qc::process_system_cpu_clock>("process_system_cpu_clock",
                                              "chrono::process_system_cpu_clock", true),
      times_row<qc::process_cpu_clock>("process_cpu_clock", "chrono::process_clock", false),
  };
  return rows;
}

inline std::ostream& operator<<(std::ostream& os, const clock_row& row) { return os << row.name; }

}  // namespace quendra_test

#endif
