// A stopwatch over frozen clocks that the test moves: exact intervals.
// Built where the installed library has <quendra/chrono/stopwatch.hpp>.
#if __has_include(<quendra/chrono/stopwatch.hpp>)

#include <quendra/chrono.hpp>
#include <quendra/chrono/stopwatch.hpp>
#include <quendra/chrono/testing.hpp>

#include <gtest/gtest.h>

namespace qc = quendra::chrono;
namespace qt = quendra::chrono::testing;

TEST(Stopwatch, CountsOnlyTheRunningIntervalsOfAFrozenClock) {
  // The clock is frozen before the stopwatch exists, because the stopwatch starts running when
  // constructed and takes its start from the held 1 s.
  qt::frozen<qc::steady_clock> clock{qc::steady_clock::time_point(qc::seconds(1))};
  qc::stopwatch<> watch;
  clock.advance(qc::milliseconds(250));
  EXPECT_EQ(watch.elapsed(), qc::milliseconds(250));
  watch.stop();
  // These 5 s pass while the watch is stopped, so the total stays at 250 ms; the later 750 ms
  // bring it to exactly 1 s.
  clock.advance(qc::seconds(5));
  EXPECT_EQ(watch.elapsed(), qc::milliseconds(250));
  watch.resume();
  clock.advance(qc::milliseconds(750));
  EXPECT_EQ(watch.elapsed(), qc::seconds(1));
}

TEST(Stopwatch, OverAFrozenTripleClock) {
  using clock = qc::process_usage_clock;
  qt::frozen<clock> held{clock::time_point(clock::duration(qc::cpu_time_triple{1000000000, 0, 0}))};
  qc::stopwatch<clock> watch;
  // Each of the three counts advances separately. The real count goes from 1000000000 to
  // 3000000000, and the elapsed value is the difference, not the held reading.
  held.advance(clock::duration(qc::cpu_time_triple{2000000000, 1500000000, 250000000}));
  EXPECT_EQ(watch.elapsed().count(), (qc::cpu_time_triple{2000000000, 1500000000, 250000000}));
}

#endif
