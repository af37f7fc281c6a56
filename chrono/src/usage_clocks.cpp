#include <quendra/chrono/usage_clocks.hpp>

#include "clock_read.hpp"

#include <ctime>

#include <sys/resource.h>
#include <sys/time.h>

namespace quendra::chrono {
namespace {

using chrono_detail::unfilled;

constexpr long nanoseconds_of(const timeval& tv) noexcept {
  return chrono_detail::wrap_mul_add(tv.tv_sec, 1000000000L, chrono_detail::wrap_mul(tv.tv_usec, 1000));
}

// getrusage(who) into `usage`; true when it holds a reading. The kernel fills
// the whole record, so one field tells a refusal that filled nothing.
bool get_usage(int who, rusage& usage, int& result) noexcept {
  usage.ru_stime.tv_usec = unfilled;
  result = ::getrusage(who, &usage);
  return __builtin_expect(result == 0 && usage.ru_stime.tv_usec != unfilled, 1);
}

cpu_time_triple triple_of(const timespec& real, const rusage& usage) noexcept {
  return {chrono_detail::nanoseconds_of(real), nanoseconds_of(usage.ru_utime),
          nanoseconds_of(usage.ru_stime)};
}

// getrusage comes first in now(): it is the call a sandbox refuses, and a
// refused one then costs no second call. `real` is read right after it, so an
// interval between two readings of now() measures the same span twice. A
// reading that starts an interval reads `real` first instead: the real time
// of the interval then contains the one in which the CPU times were read.
enum class order { usage_first, real_first };

template <class Clock, int Who, order Order>
bool read_usage(typename Clock::time_point& reading, int& result) noexcept {
  rusage usage;
  timespec real;
  if constexpr (Order == order::real_first) {
    if (!chrono_detail::gettime(CLOCK_MONOTONIC, real, result) || !get_usage(Who, usage, result)) return false;
  } else {
    if (!get_usage(Who, usage, result) || !chrono_detail::gettime(CLOCK_MONOTONIC, real, result)) return false;
  }
  reading = typename Clock::time_point(typename Clock::duration(triple_of(real, usage)));
  return true;
}

template <class Clock, int Who, order Order = order::usage_first>
typename Clock::time_point read_usage() noexcept {
  typename Clock::time_point reading;
  int result;
  if (!read_usage<Clock, Who, Order>(reading, result)) return typename Clock::time_point();
  return reading;
}

template <class Clock, int Who, order Order = order::usage_first>
typename Clock::time_point read_usage(system::error_code& ec, const char* text) {
  typename Clock::time_point reading;
  int result;
  if (!read_usage<Clock, Who, Order>(reading, result)) {
    chrono_detail::report_call_failure(ec, text, result);
    return typename Clock::time_point();
  }
  chrono_detail::report_success(ec);
  return reading;
}

}  // namespace

process_cputime_clock::time_point process_cputime_clock::now() noexcept {
  return chrono_detail::read_clock<time_point>(CLOCK_PROCESS_CPUTIME_ID);
}
process_cputime_clock::time_point process_cputime_clock::now(system::error_code& ec) {
  return chrono_detail::read_clock<time_point>(CLOCK_PROCESS_CPUTIME_ID, ec,
                                               "chrono::process_cputime_clock");
}

process_usage_clock::time_point process_usage_clock::now() noexcept {
  return read_usage<process_usage_clock, RUSAGE_SELF>();
}
process_usage_clock::time_point process_usage_clock::now(system::error_code& ec) {
  return read_usage<process_usage_clock, RUSAGE_SELF>(ec, "chrono::process_usage_clock");
}

thread_usage_clock::time_point thread_usage_clock::now() noexcept {
  return read_usage<thread_usage_clock, RUSAGE_THREAD>();
}
thread_usage_clock::time_point thread_usage_clock::now(system::error_code& ec) {
  return read_usage<thread_usage_clock, RUSAGE_THREAD>(ec, "chrono::thread_usage_clock");
}

children_usage_clock::time_point children_usage_clock::now() noexcept {
  return read_usage<children_usage_clock, RUSAGE_CHILDREN>();
}
children_usage_clock::time_point children_usage_clock::now(system::error_code& ec) {
  return read_usage<children_usage_clock, RUSAGE_CHILDREN>(ec, "chrono::children_usage_clock");
}

namespace usage_detail {

process_usage_clock::time_point process_interval_start() noexcept {
  return read_usage<process_usage_clock, RUSAGE_SELF, order::real_first>();
}
process_usage_clock::time_point process_interval_start(system::error_code& ec) {
  return read_usage<process_usage_clock, RUSAGE_SELF, order::real_first>(ec, "chrono::process_usage_clock");
}
thread_usage_clock::time_point thread_interval_start() noexcept {
  return read_usage<thread_usage_clock, RUSAGE_THREAD, order::real_first>();
}

}  // namespace usage_detail

}  // namespace quendra::chrono
