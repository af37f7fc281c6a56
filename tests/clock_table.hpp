#ifndef QUENDRA_TESTS_CLOCK_TABLE_HPP
#define QUENDRA_TESTS_CLOCK_TABLE_HPP

// The twelve clocks as rows of one table, so that every reporting rule is
// checked against each of them by the same test.

#include <quendra/chrono/process_cpu_clocks.hpp>
#include <quendra/chrono/system_clocks.hpp>
#include <quendra/chrono/thread_clock.hpp>
#include <quendra/chrono/thread_cpu_clock.hpp>
#include <quendra/chrono/usage_clocks.hpp>

#include <quendra/chrono/testing.hpp>

#include "os_shim.hpp"

#include <array>
#include <cstddef>
#include <new>
#include <ostream>
#include <type_traits>

#include <pthread.h>
#include <sys/resource.h>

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

// The failing<> object a row arms in this thread: arming again replaces it,
// end_failure() ends it. In fixed storage, so arming allocates nothing.
class failure_slot {
public:
  failure_slot() = default;
  failure_slot(const failure_slot&) = delete;
  failure_slot& operator=(const failure_slot&) = delete;
  ~failure_slot() { end(); }

  template <class Clock>
  void arm(int err) {
    using scope = quendra::chrono::testing::failing<Clock>;
    static_assert(sizeof(scope) <= sizeof(storage_) && alignof(scope) <= alignof(std::max_align_t));
    end();
    ::new (static_cast<void*>(storage_)) scope(err);
    end_ = [](void* p) noexcept { static_cast<scope*>(p)->~scope(); };
  }

  void end() noexcept {
    if (end_ == nullptr) return;
    const auto ending = end_;
    end_ = nullptr;
    ending(storage_);
  }

private:
  alignas(std::max_align_t) unsigned char storage_[sizeof(quendra::chrono::testing::failing<quendra::chrono::steady_clock>)];
  void (*end_)(void*) noexcept = nullptr;
};

inline failure_slot& this_thread_failure() {
  thread_local failure_slot slot;
  return slot;
}

/// Every read of Clock in this thread fails with `err`, through the testing
/// companion, until end_failure() or the next arming.
template <class Clock>
void fail_reads(int err) {
  this_thread_failure().arm<Clock>(err);
}

inline void end_failure() { this_thread_failure().end(); }

/// What a fixture holds: ends the row failure and disarms the shim.
struct scoped_rows : scoped_shim {
  scoped_rows() = default;
  scoped_rows(const scoped_rows&) = delete;
  scoped_rows& operator=(const scoped_rows&) = delete;
  ~scoped_rows() { end_failure(); }
};

/// Ends the row failure and everything armed in the shim.
inline void reset_rows() {
  end_failure();
  reset();
}

struct clock_row {
  const char* name;
  const char* text;                         // what a thrown error names
  bool clears_on_success;                   // a successful now(ec) resets ec
  void (*arm_failure)(int err);             // this thread's reads of this clock fail (fail_reads)
  // The next OS call of this clock fails the way `how` says (the shim);
  // nullptr for the times() clocks, whose refused call glibc turns into a
  // reading of 0 ticks.
  void (*arm_refusal)(int err, refusal how);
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
void refuse_clock_gettime(int err, refusal how) {
  fail_clock(Id, err, 1, how);
}


template <int Who>
void refuse_getrusage(int err, refusal how) {
  fail_getrusage(Who, err, 1, how);
}


// The calling thread's CPU clock as thread_cpu_clock names it.
inline clockid_t own_cpu_clock() {
  clockid_t id{};
  ::pthread_getcpuclockid(::pthread_self(), &id);
  return id;
}

inline void refuse_own_cpu_clock(int err, refusal how) { fail_clock(own_cpu_clock(), err, 1, how); }

inline counts thread_cpu_plain() {
  return as_counts(quendra::chrono::thread_cpu_clock::this_thread().now().time_since_epoch().count());
}

inline counts thread_cpu_reporting(quendra::system::error_code& ec) {
  return as_counts(quendra::chrono::thread_cpu_clock::this_thread().now(ec).time_since_epoch().count());
}

template <class Clock>
constexpr clock_row gettime_row(const char* name, const char* text, void (*refuse)(int, refusal)) {
  return {name, text, true, fail_reads<Clock>, refuse, plain_read<Clock>, reporting_read<Clock>};
}

template <class Clock>
constexpr clock_row times_row(const char* name, const char* text, bool clears) {
  return {name, text, clears, fail_reads<Clock>, nullptr, plain_read<Clock>, reporting_read<Clock>};
}

template <class Clock, int Who>
constexpr clock_row usage_row(const char* name, const char* text) {
  return {name, text, true, fail_reads<Clock>, refuse_getrusage<Who>, plain_read<Clock>,
          reporting_read<Clock>};
}

inline const std::array<clock_row, 12>& all_clocks() {
  namespace qc = quendra::chrono;
  static const std::array<clock_row, 12> rows = {
      gettime_row<qc::system_clock>("system_clock", "chrono::system_clock",
                                    refuse_clock_gettime<CLOCK_REALTIME>),
      gettime_row<qc::steady_clock>("steady_clock", "chrono::steady_clock",
                                    refuse_clock_gettime<CLOCK_MONOTONIC>),
      gettime_row<qc::thread_clock>("thread_clock", "chrono::thread_clock",
                                    refuse_clock_gettime<CLOCK_THREAD_CPUTIME_ID>),
      times_row<qc::process_real_cpu_clock>("process_real_cpu_clock",
                                            "chrono::process_real_cpu_clock", true),
      times_row<qc::process_user_cpu_clock>("process_user_cpu_clock",
                                            "chrono::process_user_cpu_clock", true),
      times_row<qc::process_system_cpu_clock>("process_system_cpu_clock",
                                              "chrono::process_system_cpu_clock", true),
      times_row<qc::process_cpu_clock>("process_cpu_clock", "chrono::process_clock", false),
      gettime_row<qc::process_cputime_clock>("process_cputime_clock", "chrono::process_cputime_clock",
                                             refuse_clock_gettime<CLOCK_PROCESS_CPUTIME_ID>),
      usage_row<qc::process_usage_clock, RUSAGE_SELF>("process_usage_clock",
                                                      "chrono::process_usage_clock"),
      usage_row<qc::thread_usage_clock, RUSAGE_THREAD>("thread_usage_clock",
                                                       "chrono::thread_usage_clock"),
      usage_row<qc::children_usage_clock, RUSAGE_CHILDREN>("children_usage_clock",
                                                           "chrono::children_usage_clock"),
      {"thread_cpu_clock", "chrono::thread_cpu_clock", true, fail_reads<qc::thread_cpu_clock>,
       refuse_own_cpu_clock, thread_cpu_plain, thread_cpu_reporting},
  };
  return rows;
}

inline std::ostream& operator<<(std::ostream& os, const clock_row& row) { return os << row.name; }

}  // namespace quendra_test

#endif
