#include <quendra/chrono/thread_cpu_clock.hpp>

#include "clock_read.hpp"
#include "thread_clock_id.hpp"

#include <cerrno>
#include <cstddef>
#include <ctime>
#include <thread>
#include <type_traits>

#include <pthread.h>

// The constructor takes what std::thread hands out.
static_assert(std::is_same_v<std::thread::native_handle_type, pthread_t>);

// The 1.1 layout: a clock id, then the kept error.
static_assert(sizeof(quendra::chrono::thread_cpu_clock) == 2 * sizeof(int));
static_assert(alignof(quendra::chrono::thread_cpu_clock) == alignof(int));
static_assert(std::is_standard_layout_v<quendra::chrono::thread_cpu_clock>);

namespace quendra::chrono {

namespace {
constexpr const char* text = "chrono::thread_cpu_clock";
}  // namespace

// pthread_getcpuclockid returns its error rather than setting errno.
thread_cpu_clock::thread_cpu_clock(pthread_t thread) noexcept
    : id_(), error_(::pthread_getcpuclockid(thread, &id_)) {}

thread_cpu_clock::thread_cpu_clock(clockid_t id, int error) noexcept : id_(id), error_(error) {}

thread_cpu_clock thread_cpu_clock::this_thread() noexcept { return thread_cpu_clock(::pthread_self()); }

// clock_getres asks the kernel whether the clock is one this thread may read,
// as a read would, without taking a reading (nor a testing scope's turn).
thread_cpu_clock thread_cpu_clock::from_tid(int tid) noexcept {
  if (tid <= 0 || tid > chrono_detail::max_clock_tid) return thread_cpu_clock(clockid_t(), EINVAL);
  const clockid_t id = chrono_detail::thread_clock_id(tid);
  timespec resolution;
  const int result = ::clock_getres(id, &resolution);
  return thread_cpu_clock(id, result == 0 ? 0 : chrono_detail::failure_value(result));
}

thread_cpu_clock::time_point thread_cpu_clock::now() const noexcept {
  if (__builtin_expect(error_ != 0, 0)) return time_point();
  return chrono_detail::read_clock<time_point>(id_);
}

thread_cpu_clock::time_point thread_cpu_clock::now(system::error_code& ec) const {
  if (__builtin_expect(error_ != 0, 0)) {
    chrono_detail::report_error(ec, text, error_);
    return time_point();
  }
  return chrono_detail::read_clock<time_point>(id_, ec, text);
}

}  // namespace quendra::chrono
