/*
 * Reads the calling thread's CPU clock through the shared read_clock helper, once without any
 * error report and once reporting into `ec`.
 */
#include <quendra/chrono/thread_clock.hpp>

#include "clock_read.hpp"

#include <ctime>

namespace quendra::chrono {

thread_clock::time_point thread_clock::now() noexcept {
  return chrono_detail::read_clock<time_point>(CLOCK_THREAD_CPUTIME_ID);
}

thread_clock::time_point thread_clock::now(system::error_code& ec) {
  return chrono_detail::read_clock<time_point>(CLOCK_THREAD_CPUTIME_ID, ec, "chrono::thread_clock");
}

}  // namespace quendra::chrono
