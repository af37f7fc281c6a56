// The companion keeps the promises of the calls it replaces: times(NULL)
// works, and a usage clock's reading comes whole from one scope. (fork_test.cpp:
// fork(); signal_test.cpp: signal handlers.)

#include <quendra/chrono/io.hpp>
#include <quendra/chrono/testing.hpp>
#include <quendra/system/system_error.hpp>

#include "held_time.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <ctime>
#include <thread>

#include <sys/resource.h>
#include <sys/times.h>
#include <unistd.h>

namespace qc = quendra::chrono;
namespace qs = quendra::system;
namespace qt = quendra::chrono::testing;

namespace {

// ---- times(NULL) -------------------------------------------------------------

TEST(TimesWithoutARecord, GivesTheElapsedTicksUnderEveryScope) {
  // Frozen points take nanoseconds while times() counts clock ticks, so each held value below is a
  // number of ticks times this factor.
  const long tick = qc::chrono_detail::tick_factor();
  {
    // 70 ticks of real time held as nanoseconds must come back from times() as exactly 70.
    const qt::frozen<qc::process_real_cpu_clock> real(qc::process_real_cpu_clock::time_point(qc::nanoseconds(70 * tick)));
    EXPECT_EQ(::times(nullptr), 70);
  }
  {
    // The three parts differ so that the result shows which one was used: times() returns the real
    // 30, not the user 20 or the system 10.
    const qt::frozen<qc::process_cpu_clock> all(qc::process_cpu_clock::time_point(
        qc::process_cpu_clock::duration(qc::cpu_time_triple{30 * tick, 20 * tick, 10 * tick})));
    EXPECT_EQ(::times(nullptr), 30);
  }
  {
    // Only the user time held: the elapsed ticks are the real call's.
    const qt::frozen<qc::process_user_cpu_clock> user{qc::process_user_cpu_clock::time_point(qc::nanoseconds(tick))};
    // The live tick count can't be known here, so the check only rules out -1, the value times()
    // returns on failure.
    EXPECT_NE(::times(nullptr), static_cast<clock_t>(-1));
  }
  // The scopes above have ended with their blocks, so this one acts alone. A failure set on the
  // system time alone must fail the whole call, even though the null pointer asks for no record.
  const qt::failing<qc::process_system_cpu_clock> f(EFAULT);
  // Cleared first, so that the EFAULT checked below can only have been set by this call.
  errno = 0;
  EXPECT_EQ(::times(nullptr), static_cast<clock_t>(-1));
  EXPECT_EQ(errno, EFAULT);
}

// ---- Usage clocks --------------------------------------------------------

using usage_point = qc::process_usage_clock::time_point;
usage_point usage_at(long real, long user, long system) {
  return usage_point(qc::process_usage_clock::duration(qc::cpu_time_triple{real, user, system}));
}

TEST(UsageClocks, AFailingScopesGoodReadsComeWholeFromTheScopeBelow) {
  const qt::frozen<qc::steady_clock> steady(quendra_test::held_point);
  const qt::frozen<qc::process_usage_clock> usage(usage_at(7000, 2000, 1000));
  // Two good reads, then one failure, then good reads again: reads 1 and 2 give the triple, read 3
  // gives EIO and read 4 the triple. The order of the three declarations matters, since a newer
  // scope lies on top of the older ones.
  const qt::failing<qc::process_usage_clock> f(EIO, 2, 1);
  qs::error_code ec;
  for (int read = 0; read < 2; ++read) {
    EXPECT_EQ(qc::process_usage_clock::now(ec).time_since_epoch().count(), (qc::cpu_time_triple{7000, 2000, 1000}));
    EXPECT_FALSE(ec);
  }
  (void)qc::process_usage_clock::now(ec);
  EXPECT_EQ(ec.value(), EIO);
  EXPECT_EQ(qc::process_usage_clock::now(ec).time_since_epoch().count(), (qc::cpu_time_triple{7000, 2000, 1000}));
  // The same ec still held EIO from the read before, so this also checks that a good read clears
  // it.
  EXPECT_FALSE(ec);
  // steady_clock reads the monotonic clock that the usage scope holds, the
  // newer of the two.
  EXPECT_EQ(qc::steady_clock::now().time_since_epoch().count(), 7000);
}

TEST(UsageClocks, WithoutAUsageScopeUserAndSystemAreLiveAndRealIsTheMonotonicClocks) {
  rusage before{};
  // Taken before the failing scope exists, because a getrusage call under it would use up its one
  // good read.
  ASSERT_EQ(::getrusage(RUSAGE_THREAD, &before), 0);
  const qt::frozen<qc::steady_clock> steady(quendra_test::held_point);
  const qt::failing<qc::thread_usage_clock> f(EIO, 1);  // getrusage calls are its reads
  // Being volatile, it keeps the compiler from removing the loop, which would leave no user time
  // to measure.
  volatile long spin = 0;
  for (long i = 0; i < 20000000; ++i) spin = spin + i;  // user time to show
  // This is the single good read that the failing scope allows; the read into ec further down is
  // the second and must fail.
  const qc::cpu_time_triple read = qc::thread_usage_clock::now(qs::throws()).time_since_epoch().count();
  EXPECT_EQ(read.real, quendra_test::held_ns);
  // The seconds and microseconds of the rusage are turned into nanoseconds: 1 s and 500 us make
  // 1000500000. A thread's user time doesn't run backwards, so the earlier value is a lower bound.
  EXPECT_GE(read.user, before.ru_utime.tv_sec * 1000000000L + before.ru_utime.tv_usec * 1000L);
  EXPECT_GT(read.user + read.system, 0);
  qs::error_code ec;
  (void)qc::thread_usage_clock::now(ec);
  EXPECT_EQ(ec.value(), EIO);
}


// Two usage clocks frozen at once, in both nesting orders: each reading is
// its own scope's whole triple, real included, whichever is newer; a usage
// clock with no scope of its own has live user and system times and the real
// time that CLOCK_MONOTONIC gives in the thread, the newer scope's.
template <class Clock>
typename Clock::time_point triple_point(long real, long user, long system) {
  return typename Clock::time_point(typename Clock::duration(qc::cpu_time_triple{real, user, system}));
}

template <class Clock>
qc::cpu_time_triple read_triple() {
  return Clock::now(qs::throws()).time_since_epoch().count();
}

// Other must be the clock that is neither Outer nor Inner, since the checks on it expect a clock
// without a scope.
template <class Outer, class Inner, class Other>
void expect_own_triples(const char* order) {
  SCOPED_TRACE(order);
  const qt::frozen<Outer> outer(triple_point<Outer>(9000000, 8000, 7000));
  // Made second, so it is the newer scope, and its real time of 5000000 is the one that Other and
  // steady_clock must show.
  const qt::frozen<Inner> inner(triple_point<Inner>(5000000, 4000, 3000));
  // The second round reads Outer again after Inner, Other and steady_clock, so a read that
  // disturbed another clock's triple would show.
  for (int read = 0; read < 2; ++read) {
    EXPECT_EQ(read_triple<Outer>(), (qc::cpu_time_triple{9000000, 8000, 7000}));
    EXPECT_EQ(read_triple<Inner>(), (qc::cpu_time_triple{5000000, 4000, 3000}));
    const qc::cpu_time_triple other = read_triple<Other>();
    EXPECT_EQ(other.real, 5000000);
    // Live user time has no known value, so the checks only make sure that neither frozen scope's
    // user time leaked into it.
    EXPECT_NE(other.user, 8000);
    EXPECT_NE(other.user, 4000);
    EXPECT_EQ(qc::steady_clock::now().time_since_epoch().count(), 5000000);
  }
}

TEST(UsageClocks, TwoFrozenAtOnceEachGiveTheirOwnTriple) {
  using process = qc::process_usage_clock;
  using thread = qc::thread_usage_clock;
  using children = qc::children_usage_clock;
  // Three pairs of clocks in two orders make six calls, and the third argument is each time the
  // clock left over.
  expect_own_triples<process, thread, children>("process_usage_clock, then thread_usage_clock");
  expect_own_triples<thread, process, children>("thread_usage_clock, then process_usage_clock");
  expect_own_triples<process, children, thread>("process_usage_clock, then children_usage_clock");
  expect_own_triples<children, process, thread>("children_usage_clock, then process_usage_clock");
  expect_own_triples<thread, children, process>("thread_usage_clock, then children_usage_clock");
  expect_own_triples<children, thread, process>("children_usage_clock, then thread_usage_clock");
}

TEST(UsageClocks, AFailingScopesGoodReadsAndOtherThreadsKeepTheirOwnClocksTriple) {
  // Held for all threads, unlike the two scopes after it, so the thread started at the end still
  // reads this triple.
  const qt::frozen<qc::process_usage_clock> process(
      triple_point<qc::process_usage_clock>(9000000, 8000, 7000), qt::all_threads);
  const qt::frozen<qc::thread_usage_clock> thread(triple_point<qc::thread_usage_clock>(5000000, 4000, 3000));
  // One good read, then one failure: the first read gives the triple, the second EIO, and the
  // third the triple again.
  const qt::failing<qc::process_usage_clock> f(EIO, 1, 1);
  EXPECT_EQ(read_triple<qc::process_usage_clock>(), (qc::cpu_time_triple{9000000, 8000, 7000}));
  qs::error_code ec;
  (void)qc::process_usage_clock::now(ec);
  EXPECT_EQ(ec.value(), EIO);
  EXPECT_EQ(read_triple<qc::process_usage_clock>(), (qc::cpu_time_triple{9000000, 8000, 7000}));
  EXPECT_EQ(read_triple<qc::thread_usage_clock>(), (qc::cpu_time_triple{5000000, 4000, 3000}));
  // Another thread, with a usage clock frozen there alone: each clock its own.
  std::thread([] {
    const qt::frozen<qc::children_usage_clock> children(triple_point<qc::children_usage_clock>(3000000, 2000, 1000));
    EXPECT_EQ(read_triple<qc::process_usage_clock>(), (qc::cpu_time_triple{9000000, 8000, 7000}));
    EXPECT_EQ(read_triple<qc::children_usage_clock>(), (qc::cpu_time_triple{3000000, 2000, 1000}));
    // The scope made in this thread wins over the one held for all threads: 3000000, not 9000000.
    EXPECT_EQ(qc::steady_clock::now().time_since_epoch().count(), 3000000);
  }).join();
}

TEST(UsageClocks, ANewerFrozenSteadyClockLeavesAFrozenUsageClocksRealAlone) {
  const qt::frozen<qc::thread_usage_clock> usage(triple_point<qc::thread_usage_clock>(7000, 2000, 1000));
  const qt::frozen<qc::steady_clock> steady(quendra_test::held_point);
  // The newer steady scope holds 42 s, yet the usage clock's real part stays at its own 7000.
  EXPECT_EQ(read_triple<qc::thread_usage_clock>(), (qc::cpu_time_triple{7000, 2000, 1000}));
  EXPECT_EQ(qc::steady_clock::now(), quendra_test::held_point);
  // The process clock has no scope here, so its real part follows the monotonic clock and shows
  // the newer scope's 42 s, not 7000.
  EXPECT_EQ(read_triple<qc::process_usage_clock>().real, quendra_test::held_ns);
}

}  // namespace
