// thread_cpu_clock: one thread reads another's CPU time; failures at
// construction are kept, and a thread that has ended can no longer be read,
// but for the main thread, whose final time stays readable.

#include <quendra/chrono/testing.hpp>
#include <quendra/chrono/thread_clock.hpp>
#include <quendra/chrono/thread_cpu_clock.hpp>
#include <quendra/system/system_error.hpp>

#include "bare_clock.hpp"
#include "os_shim.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <type_traits>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qc = quendra::chrono;
namespace qs = quendra::system;

namespace {

static_assert(std::is_nothrow_copy_constructible_v<qc::thread_cpu_clock>);
static_assert(std::is_nothrow_copy_assignable_v<qc::thread_cpu_clock>);
static_assert(qc::thread_cpu_clock::is_steady);

long count_of(const qc::thread_cpu_clock& clock) { return clock.now().time_since_epoch().count(); }

// A thread that spins or sleeps until told to end.
class worker {
public:
  explicit worker(bool busy) : thread_([this, busy] { run(busy); }) {}
  worker(const worker&) = delete;
  worker& operator=(const worker&) = delete;
  ~worker() { end(); }

  std::thread::native_handle_type handle() { return thread_.native_handle(); }
  void end() {
    stop_.store(true);
    if (thread_.joinable()) thread_.join();
  }

private:
  void run(bool busy) {
    volatile long sink = 0;
    while (!stop_.load()) {
      if (busy) {
        sink = sink + 1;
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
  }

  std::atomic<bool> stop_{false};
  std::thread thread_;
};

TEST(ThreadCpuClock, ASupervisorSeesTheBusyWorkerGrowAndTheIdleOneStayFlat) {
  worker busy(true);
  worker idle(false);
  const qc::thread_cpu_clock busy_clock(busy.handle());
  const qc::thread_cpu_clock idle_clock(idle.handle());
  const long busy_start = count_of(busy_clock);
  const long idle_start = count_of(idle_clock);
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  long busy_now = busy_start;
  while (busy_now - busy_start < 50000000 && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    qs::error_code ec;
    busy_now = busy_clock.now(ec).time_since_epoch().count();
    ASSERT_FALSE(ec) << ec.message();
  }
  const long idle_grew = count_of(idle_clock) - idle_start;
  EXPECT_GE(busy_now - busy_start, 50000000);
  EXPECT_GE(idle_grew, 0);
  // Against the busy one's, not absolute: under valgrind every wake-up of the
  // sleeper costs far more CPU than natively.
  EXPECT_LT(idle_grew * 5, busy_now - busy_start) << "the sleeping worker used a fifth of the busy one's CPU";
}

TEST(ThreadCpuClock, ThisThreadReadsTheThreadThatMadeItWhoeverReads) {
  std::atomic<bool> made{false};
  std::atomic<bool> done{false};
  qc::thread_cpu_clock clock = qc::thread_cpu_clock::this_thread();
  long worker_cpu = 0;
  std::thread maker([&] {
    clock = qc::thread_cpu_clock::this_thread();
    const long start = qc::thread_clock::now().time_since_epoch().count();
    volatile long sink = 0;
    while (qc::thread_clock::now().time_since_epoch().count() - start < 30000000) sink = sink + 1;
    worker_cpu = qc::thread_clock::now().time_since_epoch().count();
    made.store(true);
    while (!done.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  while (!made.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const qc::thread_cpu_clock copy = clock;
  const long read = count_of(clock);
  const long copy_read = count_of(copy);
  done.store(true);
  maker.join();
  EXPECT_GE(read, worker_cpu);
  EXPECT_LT(read, worker_cpu + 10000000);
  EXPECT_GE(copy_read, read);
  EXPECT_LT(copy_read, worker_cpu + 10000000);
}

TEST(ThreadCpuClock, OwnClockAgreesWithClockThreadCputime) {
  const qc::thread_cpu_clock own = qc::thread_cpu_clock::this_thread();
  const long before = quendra_test::bare_nanoseconds(CLOCK_THREAD_CPUTIME_ID);
  const long now = count_of(own);
  const long after = quendra_test::bare_nanoseconds(CLOCK_THREAD_CPUTIME_ID);
  EXPECT_LE(before, now);
  EXPECT_LE(now, after);
}

// Every read of `clock` fails with `err` in all three forms, count 0.
void expect_every_read_fails(const qc::thread_cpu_clock& clock, int err) {
  EXPECT_EQ(count_of(clock), 0);
  qs::error_code ec(EDOM, qs::generic_category());
  errno = EXDEV;  // whatever an earlier call left
  EXPECT_EQ(clock.now(ec).time_since_epoch().count(), 0);
  EXPECT_EQ(ec, qs::error_code(err, qs::system_category()));
  try {
    (void)clock.now(qs::throws());
    ADD_FAILURE() << "no exception";
  } catch (const qs::system_error& e) {
    EXPECT_EQ(e.code(), qs::error_code(err, qs::system_category()));
    EXPECT_EQ(std::string(e.what()), std::string("chrono::thread_cpu_clock: ") + std::strerror(err));
  }
}

// The kernel lets go of an ended thread's clock a moment after the C library
// has seen it end: reads may succeed, with its final time, until then.
bool first_failure_soon(const qc::thread_cpu_clock& clock, qs::error_code& ec) {
  // Generous: the loop stops at the first failure, and valgrind or a loaded
  // machine may take long to let a thread end.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  do {
    (void)clock.now(ec);
  } while (!ec && std::chrono::steady_clock::now() < give_up);
  return static_cast<bool>(ec);
}

TEST(ThreadCpuClock, AThreadThatEndedCannotBeRead) {
  worker w(true);
  const qc::thread_cpu_clock clock(w.handle());
  qs::error_code ec;
  EXPECT_GE(clock.now(ec).time_since_epoch().count(), 0);
  ASSERT_FALSE(ec);
  w.end();
  ASSERT_TRUE(first_failure_soon(clock, ec));
  EXPECT_EQ(ec, qs::error_code(EINVAL, qs::system_category()));
  expect_every_read_fails(clock, EINVAL);
}

TEST(ThreadCpuClock, AClockMadeForAThreadThatEndedKeepsTheRefusal) {
  // Ended but not yet joined: the handle is still valid, the thread is gone.
  std::thread t([] {});
  const qc::thread_cpu_clock probe(t.native_handle());
  qs::error_code ec;
  ASSERT_TRUE(first_failure_soon(probe, ec));
  const qc::thread_cpu_clock late(t.native_handle());
  qs::error_code late_ec;
  (void)late.now(late_ec);
  t.join();
  ASSERT_TRUE(late_ec);
  // glibc sees the ended thread and refuses with ESRCH; the kernel, EINVAL.
  EXPECT_TRUE(late_ec.value() == ESRCH || late_ec.value() == EINVAL) << late_ec.value();
  expect_every_read_fails(late, late_ec.value());
}

TEST(ThreadCpuClock, TheMainThreadEndedWithPthreadExitKeepsReadingItsFinalValue) {
  // A program of its own, whose main thread starts a reader and ends with
  // pthread_exit (here, GoogleTest's handlers would catch the unwinding).
  char* const argv[] = {const_cast<char*>(QUENDRA_MAIN_THREAD_EXIT_PROGRAM), nullptr};
  pid_t child = 0;
  const int spawned = ::posix_spawn(&child, QUENDRA_MAIN_THREAD_EXIT_PROGRAM, nullptr, nullptr, argv, environ);
  ASSERT_EQ(spawned, 0) << std::strerror(spawned);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the program's message above says what it saw";
}

class GetCpuClockId : public ::testing::Test {
protected:
  quendra_test::scoped_shim shim;
};

TEST_F(GetCpuClockId, AFailureAtConstructionIsReportedByEveryReadAndEveryCopy) {
  worker w(false);
  for (const int err : {ESRCH, ENOENT, 4321}) {
    SCOPED_TRACE(err);
    quendra_test::fail_getcpuclockid(err);
    const qc::thread_cpu_clock failed(w.handle());
    quendra_test::reset();  // the clock keeps the error, not the shim
    const qc::thread_cpu_clock copy = failed;
    for (int i = 0; i < 3; ++i) expect_every_read_fails(failed, err);
    expect_every_read_fails(copy, err);
    // Assigning a good clock over it ends the refusal.
    qc::thread_cpu_clock replaced = failed;
    replaced = qc::thread_cpu_clock(w.handle());
    qs::error_code ec;
    (void)replaced.now(ec);
    EXPECT_EQ(ec, qs::error_code(0, qs::system_category()));
  }
}

TEST_F(GetCpuClockId, ThisThreadKeepsAFailureToo) {
  quendra_test::fail_getcpuclockid(EPERM);
  const qc::thread_cpu_clock own = qc::thread_cpu_clock::this_thread();
  quendra_test::reset();
  expect_every_read_fails(own, EPERM);
}

TEST_F(GetCpuClockId, AnotherThreadsClockFailsWhereItsIdIsArmed) {
  worker w(true);
  const qc::thread_cpu_clock clock(w.handle());
  clockid_t id{};
  ASSERT_EQ(::pthread_getcpuclockid(w.handle(), &id), 0);
  {
    const quendra::chrono::testing::failing<qc::thread_cpu_clock> refuse(EIO);
    expect_every_read_fails(clock, EIO);
  }
  // Once the failure has ended, the same id reads the worker again.
  qs::error_code ec;
  const long before = quendra_test::bare_nanoseconds(id);
  const long now = clock.now(ec).time_since_epoch().count();
  EXPECT_EQ(ec, qs::error_code(0, qs::system_category()));
  EXPECT_LE(before, now);
  EXPECT_LE(now, quendra_test::bare_nanoseconds(id));
}

}  // namespace
