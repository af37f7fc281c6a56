// What the companion does beyond one clock at a time: clocks that share an
// operating-system call share its fate, other code calling it sees the same,
// a thread_cpu_clock of any thread is covered, and misuse is reported.

#include <quendra/chrono/testing.hpp>
#include <quendra/system/system_error.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <memory>
#include <thread>

#include <sys/resource.h>
#include <sys/times.h>

namespace qc = quendra::chrono;
namespace qs = quendra::system;
namespace qt = quendra::chrono::testing;

namespace {

long bare(clockid_t id) {
  timespec ts{};
  EXPECT_EQ(::clock_gettime(id, &ts), 0);
  return ts.tv_sec * 1000000000L + ts.tv_nsec;
}

TEST(SharedCalls, NothingArmedReachesTheOperatingSystem) {
  // The two direct calls bracket the library's read. The monotonic clock never runs backwards, so
  // the order holds only if the library reads that same clock in the same unit.
  const long before = bare(CLOCK_MONOTONIC);
  const long read = qc::steady_clock::now().time_since_epoch().count();
  const long after = bare(CLOCK_MONOTONIC);
  EXPECT_LE(before, read);
  EXPECT_LE(read, after);
  tms record{};
  EXPECT_NE(::times(&record), static_cast<clock_t>(-1));
  rusage usage{};
  EXPECT_EQ(::getrusage(RUSAGE_SELF, &usage), 0);
}

TEST(SharedCalls, TheTimesClocksShareOneCall) {
  // The scope names only the user clock, but what fails is the times() call beneath it, so the
  // real and combined clocks and a direct call fail too.
  const qt::failing<qc::process_user_cpu_clock> f(ENOMEM);
  qs::error_code ec;
  (void)qc::process_real_cpu_clock::now(ec);
  EXPECT_EQ(ec.value(), ENOMEM);
  (void)qc::process_cpu_clock::now(ec);
  EXPECT_EQ(ec.value(), ENOMEM);
  tms record{};
  // Cleared first, so the value checked below must come from this call and not from an earlier
  // failure.
  errno = 0;
  EXPECT_EQ(::times(&record), static_cast<clock_t>(-1));
  EXPECT_EQ(errno, ENOMEM);
}

TEST(SharedCalls, SingleAndCombinedFrozenTimesClocksMixByAge) {
  const long tick = qc::chrono_detail::tick_factor();
  using triple_point = qc::process_cpu_clock::time_point;
  const qt::frozen<qc::process_cpu_clock> all(
      triple_point(qc::process_cpu_clock::duration(qc::cpu_time_triple{100 * tick, 20 * tick, 3 * tick})));
  // The newer scope replaces only the user part: {100, 20, 3} ticks reads as {100, 50, 3}. All
  // values are whole ticks, so rounding changes nothing.
  const qt::frozen<qc::process_user_cpu_clock> user(
      qc::process_user_cpu_clock::time_point(qc::nanoseconds(50 * tick)));
  EXPECT_EQ(qc::process_cpu_clock::now().time_since_epoch().count(),
            (qc::cpu_time_triple{100 * tick, 50 * tick, 3 * tick}));
  // No newer scope holds the system part, so it still comes from the older, combined one.
  EXPECT_EQ(qc::process_system_cpu_clock::now().time_since_epoch().count(), 3 * tick);
}

TEST(SharedCalls, StdChronoAndTheUsageClocksSeeAFrozenMonotonicClock) {
  const qc::steady_clock::time_point held(qc::seconds(4242));
  const qt::frozen<qc::steady_clock> z(held);
  // The standard clock reads the same monotonic clock of the system, so it shows the held 4242 s
  // as well.
  EXPECT_EQ(std::chrono::steady_clock::now().time_since_epoch(), std::chrono::seconds(4242));
  EXPECT_EQ(qc::process_usage_clock::now().time_since_epoch().count().real, 4242000000000L);
  // Another thread is left alone, std::chrono included.
  std::thread([] {
    EXPECT_NE(std::chrono::steady_clock::now().time_since_epoch(), std::chrono::seconds(4242));
  }).join();
}

TEST(SharedCalls, AFrozenUsageClockHoldsTheMonotonicClockOfItsThread) {
  // User and system are whole microseconds, the grain of getrusage, so the triple is read back
  // unchanged.
  const qt::frozen<qc::thread_usage_clock> z(
      qc::thread_usage_clock::time_point(qc::thread_usage_clock::duration(qc::cpu_time_triple{7000, 2000, 1000})));
  EXPECT_EQ(qc::steady_clock::now().time_since_epoch().count(), 7000);
  EXPECT_EQ(qc::thread_usage_clock::now().time_since_epoch().count(), (qc::cpu_time_triple{7000, 2000, 1000}));
  // Its getrusage call is its own: the process's usage is real.
  EXPECT_EQ(qc::process_usage_clock::now().time_since_epoch().count().real, 7000);
  // The real part is shared through the monotonic clock, but user time comes from a getrusage call
  // for the process, which this scope does not hold.
  EXPECT_NE(qc::process_usage_clock::now().time_since_epoch().count().user, 2000);
}

TEST(SharedCalls, AFailingUsageClockLeavesSteadyClockAlone) {
  // A failing usage scope acts on its own getrusage call only. It leaves the monotonic clock
  // alone, unlike a frozen one, and the thread's getrusage call too.
  const qt::failing<qc::process_usage_clock> f(EPERM);
  qs::error_code ec;
  (void)qc::steady_clock::now(ec);
  EXPECT_FALSE(ec);
  (void)qc::thread_usage_clock::now(ec);
  EXPECT_FALSE(ec);
  (void)qc::process_usage_clock::now(ec);
  EXPECT_EQ(ec.value(), EPERM);
}

// A thread that waits until told to end, so that its clock stays valid.
class parked_thread {
public:
  parked_thread() : thread_([this] {
    while (!done_.load()) std::this_thread::yield();
  }) {}
  ~parked_thread() {
    // Must come before the join, which would otherwise wait forever on the loop.
    done_.store(true);
    thread_.join();
  }
  // The handle is valid only until the join, so the returned clock must not be read after this
  // object is gone.
  qc::thread_cpu_clock clock() { return qc::thread_cpu_clock(thread_.native_handle()); }

private:
  // Declared before thread_ because members are initialised in this order: the new thread reads
  // the flag as soon as it starts.
  std::atomic<bool> done_{false};
  std::thread thread_;
};

TEST(SharedCalls, EveryThreadCpuClockObjectIsCoveredInTheReadingThread) {
  parked_thread other;
  const qc::thread_cpu_clock theirs = other.clock();
  const qc::thread_cpu_clock mine = qc::thread_cpu_clock::this_thread();
  {
    // What counts is the thread that reads, not the one whose clock is read, so both objects give
    // 99 here.
    const qt::frozen<qc::thread_cpu_clock> z(qc::thread_cpu_clock::time_point(qc::nanoseconds(99)));
    EXPECT_EQ(theirs.now().time_since_epoch().count(), 99);
    EXPECT_EQ(mine.now().time_since_epoch().count(), 99);
    // The clock of this thread, read from another, is read there: real.
    std::thread([&mine] { EXPECT_NE(mine.now().time_since_epoch().count(), 99); }).join();
    // thread_clock is another call.
    EXPECT_NE(qc::thread_clock::now().time_since_epoch().count(), 99);
  }
  const qt::failing<qc::thread_cpu_clock> f(ESRCH);
  qs::error_code ec;
  (void)theirs.now(ec);
  EXPECT_EQ(ec, qs::error_code(ESRCH, qs::system_category()));
  EXPECT_THROW((void)mine.now(qs::throws()), qs::system_error);
}

// A scope made in one thread, handed to the caller.
template <class Scope, class... Args>
std::unique_ptr<Scope> made_in_other_thread(Args... args) {
  std::unique_ptr<Scope> made;
  // The join lets the lambda use the arguments by reference and makes sure the pointer is set
  // before it is returned.
  std::thread([&] { made = std::make_unique<Scope>(args...); }).join();
  return made;
}

TEST(MisuseDeathTest, AScopeEndingInAnotherThreadAborts) {
  // The threadsafe style runs the test program afresh for each death check instead of only
  // forking, which suits statements that start threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(made_in_other_thread<qt::failing<qc::steady_clock>>(EPERM).reset(),
               "a failing<steady_clock> ended in another thread than the one that made it");
  // The extra parentheses keep the commas between template arguments from splitting the macro's
  // arguments. An all_threads scope is bound to its maker's thread for ending just the same.
  EXPECT_DEATH(
      (made_in_other_thread<qt::frozen<qc::process_usage_clock>>(qc::process_usage_clock::time_point(),
                                                                qt::all_threads)
           .reset()),
      "a frozen<process_usage_clock> ended in another thread");
}

}  // namespace
