#include <quendra/chrono/system_clocks.hpp>

#include "clock_read.hpp"

#include <ctime>

namespace quendra::chrono {

namespace {

// Programs built against 1.0 call the four reads in this library. Taking their
// addresses here emits the inline definitions in it, exported as weak symbols.
using plain_read = system_clock::time_point (*)() noexcept;
using reporting_read = system_clock::time_point (*)(system::error_code&);
using steady_plain_read = steady_clock::time_point (*)() noexcept;
using steady_reporting_read = steady_clock::time_point (*)(system::error_code&);

[[gnu::used]] const plain_read system_plain = &system_clock::now;
[[gnu::used]] const reporting_read system_reporting = &system_clock::now;
[[gnu::used]] const steady_plain_read steady_plain = &steady_clock::now;
[[gnu::used]] const steady_reporting_read steady_reporting = &steady_clock::now;

}  // namespace

std::time_t system_clock::to_time_t(const time_point& t) noexcept {
  // Integer division truncates toward zero, as whole seconds should.
  return t.time_since_epoch().count() / 1000000000L;
}

system_clock::time_point system_clock::from_time_t(std::time_t t) noexcept {
  return time_point(duration(chrono_detail::wrap_mul(t, 1000000000L)));
}

}  // namespace quendra::chrono
