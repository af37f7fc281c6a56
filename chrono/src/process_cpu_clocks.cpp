#include <quendra/chrono/process_cpu_clocks.hpp>

#include "clock_read.hpp"

#include <sys/times.h>

namespace quendra::chrono {
namespace {

// One times() sample; `ok` is false when the call failed.
struct tick_sample {
  tms record;
  clock_t elapsed;
  bool ok;
};

tick_sample take_sample() noexcept {
  // Zeroed first: glibc's times() turns a refused call into a "success" of 0
  // ticks without filling the record, which must then read as 0, not garbage.
  tick_sample s{};
  s.elapsed = ::times(&s.record);
  s.ok = s.elapsed != static_cast<clock_t>(-1);
  return s;
}

long real_ticks(const tick_sample& s) noexcept { return s.elapsed; }
long user_ticks(const tick_sample& s) noexcept {
  return chrono_detail::wrap_add(s.record.tms_utime, s.record.tms_cutime);
}
long system_ticks(const tick_sample& s) noexcept {
  return chrono_detail::wrap_add(s.record.tms_stime, s.record.tms_cstime);
}

template <class Clock, long (*Ticks)(const tick_sample&)>
typename Clock::time_point read_ticks() noexcept {
  using time_point = typename Clock::time_point;
  const tick_sample s = take_sample();
  if (!s.ok) return time_point();
  const long factor = chrono_detail::tick_factor();
  if (factor == -1) return time_point();
  return time_point(typename Clock::duration(chrono_detail::wrap_mul(Ticks(s), factor)));
}

template <class Clock, long (*Ticks)(const tick_sample&)>
typename Clock::time_point read_ticks(system::error_code& ec, const char* text) {
  using time_point = typename Clock::time_point;
  const tick_sample s = take_sample();
  if (!s.ok) {
    chrono_detail::report_failure(ec, text);
    return time_point();
  }
  const long factor = chrono_detail::tick_factor();
  if (factor == -1) {
    chrono_detail::report_tick_rate_failure(ec, text);
    return time_point();
  }
  chrono_detail::report_success(ec);
  return time_point(typename Clock::duration(chrono_detail::wrap_mul(Ticks(s), factor)));
}

process_cpu_clock::time_point triple_point(const tick_sample& s, long factor) noexcept {
  using chrono_detail::wrap_mul;
  const cpu_time_triple t{wrap_mul(real_ticks(s), factor), wrap_mul(user_ticks(s), factor),
                          wrap_mul(system_ticks(s), factor)};
  return process_cpu_clock::time_point(process_cpu_clock::duration(t));
}

}  // namespace

process_real_cpu_clock::time_point process_real_cpu_clock::now() noexcept {
  return read_ticks<process_real_cpu_clock, real_ticks>();
}
process_real_cpu_clock::time_point process_real_cpu_clock::now(system::error_code& ec) {
  return read_ticks<process_real_cpu_clock, real_ticks>(ec, "chrono::process_real_cpu_clock");
}

process_user_cpu_clock::time_point process_user_cpu_clock::now() noexcept {
  return read_ticks<process_user_cpu_clock, user_ticks>();
}
process_user_cpu_clock::time_point process_user_cpu_clock::now(system::error_code& ec) {
  return read_ticks<process_user_cpu_clock, user_ticks>(ec, "chrono::process_user_cpu_clock");
}

process_system_cpu_clock::time_point process_system_cpu_clock::now() noexcept {
  return read_ticks<process_system_cpu_clock, system_ticks>();
}
process_system_cpu_clock::time_point process_system_cpu_clock::now(system::error_code& ec) {
  return read_ticks<process_system_cpu_clock, system_ticks>(ec, "chrono::process_system_cpu_clock");
}

process_cpu_clock::time_point process_cpu_clock::now() noexcept {
  const tick_sample s = take_sample();
  if (!s.ok) return time_point();
  const long factor = chrono_detail::tick_factor();
  if (factor == -1) return time_point();
  return triple_point(s, factor);
}

// Unlike the other clocks, success leaves `ec` exactly as the caller had it.
process_cpu_clock::time_point process_cpu_clock::now(system::error_code& ec) {
  const tick_sample s = take_sample();
  if (!s.ok) {
    chrono_detail::report_failure(ec, "chrono::process_clock");
    return time_point();
  }
  const long factor = chrono_detail::tick_factor();
  if (factor == -1) {
    chrono_detail::report_tick_rate_failure(ec, "chrono::process_clock");
    return time_point();
  }
  return triple_point(s, factor);
}

}  // namespace quendra::chrono
