// A signal handler may read any clock at any moment, even while its thread
// is inside an armed read: it never deadlocks, and it sees its thread's scopes.

#include <quendra/chrono/testing.hpp>
#include <quendra/system/system_error.hpp>

#include "held_time.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <ctime>
#include <thread>

#include <pthread.h>
#include <sys/resource.h>
#include <sys/times.h>

namespace qc = quendra::chrono;
namespace qs = quendra::system;
namespace qt = quendra::chrono::testing;

namespace {

std::atomic<long> handled{0};
std::atomic<long> handler_saw_wrong{0};

// Reads every clock call from the handler: it sees its thread's scopes.
void reading_handler(int) {
  const int saved = errno;
  if (qc::steady_clock::now() != quendra_test::held_point) handler_saw_wrong.fetch_add(1);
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
    const qt::frozen<qc::steady_clock> steady(quendra_test::held_point);
    const qt::failing<qc::system_clock> system(ENOSPC);
    ready.store(true);
    while (!stop.load()) {
      if (qc::steady_clock::now() != quendra_test::held_point) handler_saw_wrong.fetch_add(1000000);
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

}  // namespace
