/*
 * Checks a clock that counts the CPU time of the thread that reads it, in nanoseconds. spin_for
 * uses up a known amount of that time, and the tests compare readings around it, with those of a
 * sleeping thread, and with the system's own per-thread clock.
 */
#include <quendra/chrono/thread_clock.hpp>

#include "bare_clock.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <ctime>
#include <thread>

namespace qc = quendra::chrono;

namespace {

// Measures CPU time, not elapsed time, so a preempted thread spins on until it has used the full
// amount.
long spin_for(long nanoseconds) {
  const long start = qc::thread_clock::now().time_since_epoch().count();
  long x = 0;
  while (qc::thread_clock::now().time_since_epoch().count() - start < nanoseconds) ++x;
  return x;
}

TEST(ThreadClock, NeverDecreasesAndGrowsWhileBusy) {
  static_assert(qc::thread_clock::is_steady);
  const long first = qc::thread_clock::now().time_since_epoch().count();
  long last = first;
  for (int i = 0; i < 10000; ++i) {
    const long next = qc::thread_clock::now().time_since_epoch().count();
    ASSERT_LE(last, next);
    last = next;
  }
  EXPECT_GT(spin_for(2000000), 0);
  EXPECT_GE(qc::thread_clock::now().time_since_epoch().count() - first, 2000000);
}

TEST(ThreadClock, MeasuresTheCallingThreadOnly) {
  // A thread that sleeps is charged almost nothing, whatever this one does.
  std::atomic<bool> go{false};
  long sleeper_cpu = -1;
  std::thread sleeper([&] {
    const long start = qc::thread_clock::now().time_since_epoch().count();
    while (!go.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    sleeper_cpu = qc::thread_clock::now().time_since_epoch().count() - start;
  });
  const long start = qc::thread_clock::now().time_since_epoch().count();
  spin_for(50000000);
  const long busy_cpu = qc::thread_clock::now().time_since_epoch().count() - start;
  // Set only after busy_cpu is taken, so the sleeper keeps napping until the spin is over.
  go.store(true);
  sleeper.join();
  EXPECT_GE(busy_cpu, 50000000);
  EXPECT_LT(sleeper_cpu, busy_cpu / 2);
}

TEST(ThreadClock, AgreesWithClockThreadCputime) {
  // Read in the same thread on both sides of `now`, which must therefore fall between them.
  const long before = quendra_test::bare_nanoseconds(CLOCK_THREAD_CPUTIME_ID);
  const long now = qc::thread_clock::now().time_since_epoch().count();
  const long after = quendra_test::bare_nanoseconds(CLOCK_THREAD_CPUTIME_ID);
  EXPECT_LE(before, now);
  EXPECT_LE(now, after);
}

}  // namespace
