#include <quendra/chrono/thread_cpu_clock.hpp>

#include "clock_read.hpp"

#include <ctime>
#include <thread>
#include <type_traits>

#include <pthread.h>

// The constructor takes what std::thread hands out.
static_assert(std::is_same_v<std::thread::native_handle_type, pthread_t>);

namespace quendra::chrono {

namespace {
constexpr const char* text = "chrono::thread_cpu_clock";
}  // namespace

// pthread_getcpuclockid returns its error rather than setting errno.
thread_cpu_clock::thread_cpu_clock(pthread_t thread) noexcept
    : id_(), error_(::pthread_getcpuclockid(thread, &id_)) {}

thread_cpu_clock thread_cpu_clock::this_thread() noexcept { return thread_cpu_clock(::pthread_self()); }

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
