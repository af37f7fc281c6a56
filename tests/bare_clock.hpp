#ifndef QUENDRA_TESTS_BARE_CLOCK_HPP
#define QUENDRA_TESTS_BARE_CLOCK_HPP

#include <ctime>

namespace quendra_test {

// The operating system's own reading of clock `id`, in nanoseconds, for
// bracketing a clock's reading between two of them.
inline long bare_nanoseconds(clockid_t id) {
  timespec ts{};
  ::clock_gettime(id, &ts);
  return ts.tv_sec * 1000000000L + ts.tv_nsec;
}

}  // namespace quendra_test

#endif
