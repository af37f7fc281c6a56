#ifndef QUENDRA_TESTS_TESTING_HELD_TIME_HPP
#define QUENDRA_TESTS_TESTING_HELD_TIME_HPP

// The time the safety tests freeze steady_clock at: 42 s, far from what the
// live clock reads in a test run, so a read that escaped its scope shows.

#include <quendra/chrono/system_clocks.hpp>

namespace quendra_test {

inline constexpr long held_ns = 42000000000L;
inline const quendra::chrono::steady_clock::time_point held_point{quendra::chrono::nanoseconds(held_ns)};

}  // namespace quendra_test

#endif
