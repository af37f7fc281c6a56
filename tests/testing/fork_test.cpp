// A child forked while other threads are inside armed reads never finds the
// companion's lock held, and its reads follow the scopes it inherited.

#include <quendra/chrono/testing.hpp>
#include <quendra/system/system_error.hpp>

#include "held_time.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <functional>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/times.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qc = quendra::chrono;
namespace qs = quendra::system;
namespace qt = quendra::chrono::testing;

namespace {

// Reads every kind of call, armed, until told to stop.
void read_armed_calls(const std::atomic<bool>& stop) {
  const qt::frozen<qc::process_usage_clock> own(
      qc::process_usage_clock::time_point(qc::process_usage_clock::duration(qc::cpu_time_triple{9000, 8000, 7000})));
  while (!stop.load()) {
    (void)qc::steady_clock::now();
    qs::error_code ec;
    (void)qc::system_clock::now(ec);
    (void)qc::process_cpu_clock::now();
    (void)qc::process_usage_clock::now();
  }
}

long boot_time_ns() {
  timespec ts{};
  ::clock_gettime(CLOCK_BOOTTIME, &ts);
  return ts.tv_sec * 1000000000L + ts.tv_nsec;
}

// What a forked child checks: the scopes it inherited act as they did.
// 0 when all is well.
int child_checks() {
  if (qc::steady_clock::now() != quendra_test::held_point) return 1;
  qs::error_code ec;
  (void)qc::system_clock::now(ec);
  if (ec.value() != EIO) return 2;
  (void)qc::thread_clock::now(ec);
  if (ec.value() != EPERM) return 3;
  tms record;
  if (::times(&record) == static_cast<clock_t>(-1)) return 4;
  if (qc::process_usage_clock::now().time_since_epoch().count().real != quendra_test::held_ns) return 5;
  return 0;
}

TEST(Fork, AChildForkedDuringArmedReadsInOtherThreadsNeverHangs) {
  const qt::frozen<qc::steady_clock> steady(quendra_test::held_point, qt::all_threads);
  const qt::failing<qc::system_clock> system(EIO, qt::all_threads);
  const qt::failing<qc::thread_clock> mine(EPERM);  // the forking thread's own
  std::atomic<bool> stop{false};
  std::vector<std::thread> readers;
  for (int i = 0; i < 3; ++i) readers.emplace_back(read_armed_calls, std::cref(stop));

  int hung = 0;
  int wrong = 0;
  for (int i = 0; i < 200; ++i) {
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) ::_exit(child_checks());
    // A child that hangs (it may hang with every signal blocked) is killed.
    int status = 0;
    pid_t ended = 0;
    // steady_clock and its sleeps stand still here: the boot-time clock and its sleeps are real.
    const long give_up = boot_time_ns() + 10000000000L;
    while ((ended = ::waitpid(child, &status, WNOHANG)) == 0 && boot_time_ns() < give_up) {
      const timespec a_millisecond{0, 1000000};
      (void)::clock_nanosleep(CLOCK_BOOTTIME, 0, &a_millisecond, nullptr);
    }
    if (ended == 0) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      ++hung;
    } else if (WIFSIGNALED(status)) {
      ++hung;
    } else if (WEXITSTATUS(status) != 0) {
      ++wrong;
      ADD_FAILURE() << "child " << i << " exited with " << WEXITSTATUS(status);
    }
  }
  stop.store(true);
  for (std::thread& t : readers) t.join();
  EXPECT_EQ(hung, 0);
  EXPECT_EQ(wrong, 0);
}

}  // namespace
