#include <quendra/chrono/process_cpu_clocks.hpp>

#include "clock_read.hpp"

#include <sys/times.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

namespace quendra::chrono {

long chrono_detail::clock_ticks_per_second() noexcept { return ::sysconf(_SC_CLK_TCK); }

namespace {

// One times() sample; `ok` is false when the call failed.
struct tick_sample {
  tms record;
  clock_t elapsed;
  bool ok;
};

// A successful call writes counts of 0 or more into all four members, never
// this: a member still holding it tells of a call refused without a word.
constexpr clock_t unwritten = std::numeric_limits<clock_t>::min();

// The largest errno the kernel hands back in place of a return value.
constexpr clock_t max_errno = 4095;

bool filled(const tms& r) noexcept {
  return r.tms_utime != unwritten && r.tms_stime != unwritten && r.tms_cutime != unwritten &&
         r.tms_cstime != unwritten;
}

// The return value cannot tell failure on its own: glibc hands a refused call
// (a seccomp sandbox) back as minus its errno, 0 for EPERM, errno untouched,
// and any of these can also be a real tick count. The record tells.
tick_sample take_sample() noexcept {
  tick_sample s{{unwritten, unwritten, unwritten, unwritten}, 0, false};
  s.elapsed = ::times(&s.record);
  s.ok = s.elapsed != static_cast<clock_t>(-1) && filled(s.record);
  return s;
}

// Leaves in errno the cause of a failed sample for the failure report: -1 is
// the C library's own report with errno set; otherwise the negated return is
// the errno where it can be one, and EPERM where nothing can be recovered.
[[gnu::cold]] void recover_errno(const tick_sample& s) noexcept {
  if (s.elapsed == static_cast<clock_t>(-1)) return;
  errno = s.elapsed < 0 && s.elapsed >= -max_errno ? static_cast<int>(-s.elapsed) : EPERM;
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
    recover_errno(s);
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
    recover_errno(s);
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
