// The companion keeps the promises of the calls it replaces: a signal
// handler may read any clock at any moment, times(NULL) works, and a usage
// clock's reading comes whole from one scope. (fork_test.cpp: fork().)

#include <quendra/chrono/testing.hpp>
#include <quendra/system/system_error.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <thread>

#include <pthread.h>
#include <sys/resource.h>
#include <sys/times.h>
#include <unistd.h>

namespace qc = quendra::chrono;
namespace qs = quendra::system;
namespace qt = quendra::chrono::testing;

namespace {

constexpr long held_ns = 42000000000L;
const qc::steady_clock::time_point held_point{qc::nanoseconds(held_ns)};

// ---- Signal handlers ------------------------------------------------------

std::atomic<long> handled{0};
std::atomic<long> handler_saw_wrong{0};

// Reads every clock call from the handler: it sees its thread's scopes.
void reading_handler(int) {
  const int saved = errno;
  if (qc::steady_clock::now() != held_point) handler_saw_wrong.fetch_add(1);
  qs::error_code ec;
  (void)qc::system_clock::now(ec);
  if (ec.value() != ENOSPC) handler_saw_wrong.fetch_add(1);
  if (::times(nullptr) == static_cast<clock_t>(-1)) handler_saw_wrong.fetch_add(1);
  rusage usage;
  if (::getrusage(RUSAGE_THREAD, &usage) != 0) handler_saw_wrong.fetch_add(1);
  handled.fetch_add(1);
  errno = saved;
}

TEST(SignalHandlers, ReadClocksDuringArmedReadsWithoutDeadlock) {
  struct sigaction action {};
  action.sa_handler = reading_handler;
  sigemptyset(&action.sa_mask);
  struct sigaction before {};
  ASSERT_EQ(::sigaction(SIGUSR1, &action, &before), 0);
  constexpr long signals = 10000;
  std::atomic<bool> ready{false};
  std::atomic<bool> stop{false};
  long reads = 0;
  std::thread reader([&] {
    const qt::frozen<qc::steady_clock> steady(held_point);
    const qt::failing<qc::system_clock> system(ENOSPC);
    ready.store(true);
    while (!stop.load()) {
      if (qc::steady_clock::now() != held_point) handler_saw_wrong.fetch_add(1000000);
      qs::error_code ec;
      (void)qc::system_clock::now(ec);
      (void)qc::process_usage_clock::now();
      ++reads;
    }
  });
  while (!ready.load()) std::this_thread::yield();
  for (long i = 0; i < signals; ++i) {
    const long seen = handled.load();
    ASSERT_EQ(::pthread_kill(reader.native_handle(), SIGUSR1), 0);
    // Each signal is handled before the next is sent: none merges into another.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (handled.load() == seen) {
      ASSERT_LT(std::chrono::steady_clock::now(), give_up) << "signal " << i << " never handled: deadlock";
      std::this_thread::yield();
    }
  }
  stop.store(true);
  reader.join();
  ::sigaction(SIGUSR1, &before, nullptr);
  EXPECT_EQ(handled.load(), signals);
  EXPECT_EQ(handler_saw_wrong.load(), 0);
  EXPECT_GT(reads, 0);
}

// ---- times(NULL) -------------------------------------------------------------

TEST(TimesWithoutARecord, GivesTheElapsedTicksUnderEveryScope) {
  const long tick = qc::chrono_detail::tick_factor();
  {
    const qt::frozen<qc::process_real_cpu_clock> real(qc::process_real_cpu_clock::time_point(qc::nanoseconds(70 * tick)));
    EXPECT_EQ(::times(nullptr), 70);
  }
  {
    const qt::frozen<qc::process_cpu_clock> all(qc::process_cpu_clock::time_point(
        qc::process_cpu_clock::duration(qc::cpu_time_triple{30 * tick, 20 * tick, 10 * tick})));
    EXPECT_EQ(::times(nullptr), 30);
  }
  {
    // Only the user time held: the elapsed ticks are the real call's.
    const qt::frozen<qc::process_user_cpu_clock> user{qc::process_user_cpu_clock::time_point(qc::nanoseconds(tick))};
    EXPECT_NE(::times(nullptr), static_cast<clock_t>(-1));
  }
  const qt::failing<qc::process_system_cpu_clock> f(EFAULT);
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
  const qt::frozen<qc::steady_clock> steady(held_point);
  const qt::frozen<qc::process_usage_clock> usage(usage_at(7000, 2000, 1000));
  const qt::failing<qc::process_usage_clock> f(EIO, 2, 1);
  qs::error_code ec;
  for (int read = 0; read < 2; ++read) {
    EXPECT_EQ(qc::process_usage_clock::now(ec).time_since_epoch().count(), (qc::cpu_time_triple{7000, 2000, 1000}));
    EXPECT_FALSE(ec);
  }
  (void)qc::process_usage_clock::now(ec);
  EXPECT_EQ(ec.value(), EIO);
  EXPECT_EQ(qc::process_usage_clock::now(ec).time_since_epoch().count(), (qc::cpu_time_triple{7000, 2000, 1000}));
  EXPECT_FALSE(ec);
  // steady_clock reads the monotonic clock that the usage scope holds, the
  // newer of the two.
  EXPECT_EQ(qc::steady_clock::now().time_since_epoch().count(), 7000);
}

TEST(UsageClocks, WithoutAUsageScopeUserAndSystemAreLiveAndRealIsTheMonotonicClocks) {
  rusage before{};
  ASSERT_EQ(::getrusage(RUSAGE_THREAD, &before), 0);
  const qt::frozen<qc::steady_clock> steady(held_point);
  const qt::failing<qc::thread_usage_clock> f(EIO, 1);  // getrusage calls are its reads
  volatile long spin = 0;
  for (long i = 0; i < 20000000; ++i) spin = spin + i;  // user time to show
  const qc::cpu_time_triple read = qc::thread_usage_clock::now(qs::throws()).time_since_epoch().count();
  EXPECT_EQ(read.real, held_ns);
  EXPECT_GE(read.user, before.ru_utime.tv_sec * 1000000000L + before.ru_utime.tv_usec * 1000L);
  EXPECT_GT(read.user + read.system, 0);
  qs::error_code ec;
  (void)qc::thread_usage_clock::now(ec);
  EXPECT_EQ(ec.value(), EIO);
}

}  // namespace
