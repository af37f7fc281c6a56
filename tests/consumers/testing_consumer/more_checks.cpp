// Further checks of what a user sees: thread_cpu_clock objects, the coarse
// clocks' rounding, the triple clocks, and the types a failure is caught as.
#include <quendra/chrono.hpp>
#include <quendra/chrono/testing.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <stdexcept>
#include <thread>

#include <unistd.h>

namespace qc = quendra::chrono;
namespace qs = quendra::system;
namespace qt = quendra::chrono::testing;

// The worker spins until `done` is set, so its CPU clock stays readable for the whole test. Two
// guards in turn hold and then refuse the clock, each in its own block so that its effect ends
// before the next step.
TEST(ThreadCpuClock, EveryObjectReadsTheHeldTime) {
  std::atomic<bool> started{false};
  std::atomic<bool> done{false};
  std::thread worker([&] {
    started.store(true);
    while (!done.load()) std::this_thread::yield();
  });
  while (!started.load()) std::this_thread::yield();  // it has run: its CPU time is not 0
  // The handle names a live thread as long as `worker` is unjoined, so the join comes after the
  // last read of `theirs`.
  const qc::thread_cpu_clock theirs(worker.native_handle());
  {
    const qt::frozen<qc::thread_cpu_clock> held{qc::thread_cpu_clock::time_point(qc::milliseconds(5))};
    EXPECT_EQ(theirs.now().time_since_epoch(), qc::milliseconds(5));
    EXPECT_EQ(qc::thread_cpu_clock::this_thread().now().time_since_epoch(), qc::milliseconds(5));
  }
  {
    // The guard acts on reads made by this thread, although the clock being read belongs to the
    // worker.
    const qt::failing<qc::thread_cpu_clock> refuse(ESRCH);
    qs::error_code ec;
    (void)theirs.now(ec);
    EXPECT_EQ(ec, qs::error_code(ESRCH, qs::system_category()));
    EXPECT_EQ(ec.message(), qs::system_category().message(ESRCH));
  }
  // With both guards gone the real clock answers again, and the worker's spinning keeps its count
  // above 0.
  qs::error_code ec;
  EXPECT_GT(theirs.now(ec).time_since_epoch().count(), 0);
  EXPECT_FALSE(ec);
  done.store(true);
  worker.join();
}

TEST(Rounding, CoarseClocksReadWhatTheirCallCanGive) {
  // With 100 ticks per second, `tick` is 10000000 ns and 1234567891 rounds down to 1230000000.
  const long tick = 1000000000L / ::sysconf(_SC_CLK_TCK);
  const qt::frozen<qc::process_user_cpu_clock> user{qc::process_user_cpu_clock::time_point(qc::nanoseconds(1234567891))};
  EXPECT_EQ(qc::process_user_cpu_clock::now().time_since_epoch().count(), 1234567891 / tick * tick);

  const qc::cpu_time_triple usage{5000000123, 2000000456, 1000000789};  // real, user, system
  const qt::frozen<qc::process_usage_clock> held{qc::process_usage_clock::time_point(qc::process_usage_clock::duration(usage))};
  EXPECT_EQ(qc::process_usage_clock::now().time_since_epoch().count(),
            (qc::cpu_time_triple{5000000123, 2000000000, 1000000000}));  // getrusage counts microseconds
}

TEST(Failures, AreCaughtAsEveryTypeOfTheThrownError) {
  // The last read is made in another thread, which a guard without `all_threads` would leave
  // alone.
  const qt::failing<qc::process_cputime_clock> refuse(ENOSYS, qt::all_threads);
  EXPECT_THROW((void)qc::process_cputime_clock::now(qs::throws()), qs::system_error);
  EXPECT_THROW((void)qc::process_cputime_clock::now(qs::throws()), std::runtime_error);
  EXPECT_THROW((void)qc::process_cputime_clock::now(qs::throws()), quendra::exception);
  qs::error_code ec;
  // Joining at once ensures that `ec` is written before it is checked and outlives the thread that
  // refers to it.
  std::thread([&ec] { (void)qc::process_cputime_clock::now(ec); }).join();
  EXPECT_EQ(ec.value(), ENOSYS);
}
