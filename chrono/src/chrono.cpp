#include <quendra/chrono/system_clocks.hpp>

#include "clock_read.hpp"

#include <ctime>

namespace quendra::chrono {

system_clock::time_point system_clock::now() noexcept {
  return chrono_detail::read_clock<time_point>(CLOCK_REALTIME);
}

system_clock::time_point system_clock::now(system::error_code& ec) {
  return chrono_detail::read_clock<time_point>(CLOCK_REALTIME, ec, "chrono::system_clock");
}

std::time_t system_clock::to_time_t(const time_point& t) noexcept {
  // Integer division truncates toward zero, as whole seconds should.
  return t.time_since_epoch().count() / 1000000000L;
}

system_clock::time_point system_clock::from_time_t(std::time_t t) noexcept {
  return time_point(duration(chrono_detail::wrap_mul(t, 1000000000L)));
}

steady_clock::time_point steady_clock::now() noexcept {
  return chrono_detail::read_clock<time_point>(CLOCK_MONOTONIC);
}

steady_clock::time_point steady_clock::now(system::error_code& ec) {
  return chrono_detail::read_clock<time_point>(CLOCK_MONOTONIC, ec, "chrono::steady_clock");
}

}  // namespace quendra::chrono
