// process_cputime_clock and the getrusage clocks: their counts from the
// operating system's records, and their resolution on the real system.

#include <quendra/chrono/testing.hpp>
#include <quendra/chrono/thread_clock.hpp>
#include <quendra/chrono/usage_clocks.hpp>
#include <quendra/system/system_error.hpp>

#include "bare_clock.hpp"
#include "os_shim.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <ctime>
#include <limits>
#include <string>
#include <thread>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qc = quendra::chrono;
namespace qs = quendra::system;
namespace qt = quendra::chrono::testing;

namespace {

long thread_cpu_now() { return qc::thread_clock::now().time_since_epoch().count(); }

// Keeps this thread busy for `nanoseconds` of its own CPU time. Each
// thread_clock read also brings the kernel's count of the thread's CPU time
// up to date, which getrusage(RUSAGE_THREAD) alone does not do.
void burn(long nanoseconds) {
  const long start = thread_cpu_now();
  volatile long sink = 0;
  while (thread_cpu_now() - start < nanoseconds) sink = sink + 1;
}

template <class Clock>
qc::cpu_time_triple triple_now() {
  return Clock::now().time_since_epoch().count();
}

template <class Clock>
long cpu_of(const typename Clock::duration& d) {
  return d.count().user + d.count().system;
}

rusage usage_of(timeval user, timeval system) {
  rusage r{};
  r.ru_utime = user;
  r.ru_stime = system;
  return r;
}

// A getrusage clock and the `who` it must ask for.
struct usage_case {
  const char* name;
  int who;
  qc::cpu_time_triple (*plain)();
  qc::cpu_time_triple (*reporting)(qs::error_code&);
};

template <class Clock>
constexpr usage_case usage_row(const char* name, int who) {
  return {name, who, triple_now<Clock>,
          [](qs::error_code& ec) { return Clock::now(ec).time_since_epoch().count(); }};
}

const usage_case usage_clocks[] = {
    usage_row<qc::process_usage_clock>("process_usage_clock", RUSAGE_SELF),
    usage_row<qc::thread_usage_clock>("thread_usage_clock", RUSAGE_THREAD),
    usage_row<qc::children_usage_clock>("children_usage_clock", RUSAGE_CHILDREN),
};

class UsageRecords : public ::testing::Test {
protected:
  quendra_test::scoped_shim shim;
};

TEST_F(UsageRecords, MicrosecondsBecomeNanosecondsUserAndSystemApart) {
  for (const usage_case& c : usage_clocks) {
    SCOPED_TRACE(c.name);
    quendra_test::reset();
    quendra_test::fake_getrusage(c.who, usage_of({3, 250001}, {1, 999999}));
    const long before = quendra_test::bare_nanoseconds(CLOCK_MONOTONIC);
    qs::error_code ec(EDOM, qs::generic_category());
    const qc::cpu_time_triple t = c.reporting(ec);
    const long after = quendra_test::bare_nanoseconds(CLOCK_MONOTONIC);
    EXPECT_EQ(ec, qs::error_code(0, qs::system_category()));
    EXPECT_EQ(t.user, 3250001000);
    EXPECT_EQ(t.system, 1999999000);
    EXPECT_LE(before, t.real);
    EXPECT_LE(t.real, after);
    EXPECT_EQ(c.plain().user, 3250001000);
  }
}

TEST_F(UsageRecords, EachClockAsksForItsOwnWho) {
  // A record faked for one `who` reaches only the clock that asks for it.
  for (const usage_case& faked : usage_clocks) {
    quendra_test::reset();
    quendra_test::fake_getrusage(faked.who, usage_of({1000000, 7}, {1000000, 7}));
    for (const usage_case& c : usage_clocks) {
      SCOPED_TRACE(std::string(faked.name) + " faked, " + c.name + " read");
      EXPECT_EQ(c.plain().user == 1000000000007000, &c == &faked);
    }
  }
}

TEST_F(UsageRecords, SecondsBeyondTheRangeWrapWithoutOverflowFaults) {
  constexpr long most = std::numeric_limits<long>::max();
  quendra_test::fake_getrusage(RUSAGE_SELF, usage_of({most, 999999}, {0, 0}));
  const auto expected = static_cast<long>(static_cast<unsigned long>(most) * 1000000000UL + 999999000UL);
  EXPECT_EQ(qc::process_usage_clock::now().time_since_epoch().count().user, expected);
}

TEST_F(UsageRecords, AFailingMonotonicClockFailsTheReadingAfterAGoodRecord) {
  for (const usage_case& c : usage_clocks) {
    SCOPED_TRACE(c.name);
    quendra_test::reset();
    quendra_test::fake_getrusage(c.who, usage_of({5, 0}, {5, 0}));
    const qt::failing<qc::steady_clock> monotonic(EOVERFLOW);
    qs::error_code ec;
    EXPECT_EQ(c.reporting(ec), (qc::cpu_time_triple{0, 0, 0}));
    EXPECT_EQ(ec, qs::error_code(EOVERFLOW, qs::system_category()));
    EXPECT_EQ(c.plain(), (qc::cpu_time_triple{0, 0, 0}));
  }
}

TEST_F(UsageRecords, ARefusedRecordSkipsTheMonotonicRead) {
  // The monotonic clock would fail too; the record's error is the one told.
  quendra_test::fail_getrusage(RUSAGE_THREAD, EPERM);  // the next call only
  const qt::failing<qc::steady_clock> monotonic(EOVERFLOW);
  qs::error_code ec;
  (void)qc::thread_usage_clock::now(ec);
  EXPECT_EQ(ec.value(), EPERM);
  (void)qc::thread_usage_clock::now(ec);
  EXPECT_EQ(ec.value(), EOVERFLOW) << "the refused read went on to the monotonic clock";
}

// Against the real system from here on.

constexpr long busy = 2000000;        // 2 ms of this thread's CPU
constexpr long least_seen = 1500000;  // what every clock must show of it

TEST(UsageResolution, TwoMillisecondsOfCpuShowOnTheFineProcessAndThreadClocks) {
  const auto cputime = qc::process_cputime_clock::now();
  const auto process = qc::process_usage_clock::now();
  const auto thread = qc::thread_usage_clock::now();
  burn(busy);
  EXPECT_GE((qc::process_cputime_clock::now() - cputime).count(), least_seen);
  EXPECT_GE(cpu_of<qc::process_usage_clock>(qc::process_usage_clock::now() - process), least_seen);
  EXPECT_GE(cpu_of<qc::thread_usage_clock>(qc::thread_usage_clock::now() - thread), least_seen);
}

TEST(UsageResolution, ProcessCputimeAgreesWithTheOperatingSystemsClock) {
  static_assert(qc::process_cputime_clock::is_steady);
  const long before = quendra_test::bare_nanoseconds(CLOCK_PROCESS_CPUTIME_ID);
  const long now = qc::process_cputime_clock::now().time_since_epoch().count();
  const long after = quendra_test::bare_nanoseconds(CLOCK_PROCESS_CPUTIME_ID);
  EXPECT_LE(before, now);
  EXPECT_LE(now, after);
}

TEST(UsageResolution, ProcessClocksCountOtherThreadsAndTheThreadClockDoesNot) {
  const auto cputime = qc::process_cputime_clock::now();
  const auto process = qc::process_usage_clock::now();
  const auto thread = qc::thread_usage_clock::now();
  std::thread worker([] { burn(50000000); });
  worker.join();
  const long thread_cpu = cpu_of<qc::thread_usage_clock>(qc::thread_usage_clock::now() - thread);
  const long process_cpu = cpu_of<qc::process_usage_clock>(qc::process_usage_clock::now() - process);
  EXPECT_GE((qc::process_cputime_clock::now() - cputime).count(), 50000000);
  EXPECT_GE(process_cpu, 45000000);
  // The worker's burn shows in the process's count and not in this thread's,
  // however much this thread itself spent starting and joining it (a lot
  // under valgrind, which runs one thread at a time).
  EXPECT_GE(process_cpu - thread_cpu, 45000000);
}

TEST(UsageResolution, RealTimeIsTheMonotonicClock) {
  const long before = quendra_test::bare_nanoseconds(CLOCK_MONOTONIC);
  const qc::cpu_time_triple t = triple_now<qc::process_usage_clock>();
  const long after = quendra_test::bare_nanoseconds(CLOCK_MONOTONIC);
  EXPECT_LE(before, t.real);
  EXPECT_LE(t.real, after);
}

TEST(UsageResolution, ChildrenClockGrowsAfterAWaitedForChildBurnsCpu) {
  const auto start = qc::children_usage_clock::now();
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    burn(30000000);
    ::_exit(0);
  }
  // Not yet waited for: nothing of the child counts.
  EXPECT_EQ(cpu_of<qc::children_usage_clock>(qc::children_usage_clock::now() - start), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  const auto grown = qc::children_usage_clock::now() - start;
  EXPECT_GE(cpu_of<qc::children_usage_clock>(grown), 25000000);
  EXPECT_GT(grown.count().real, 0);
}

}  // namespace
