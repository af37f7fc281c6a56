// thread_cpu_clock: one thread reads another's CPU time, named by its handle
// or its Linux thread id; failures at construction are kept, and a thread that
// has ended can no longer be read, but for the main thread, whose final time
// stays readable.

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
#include <climits>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <type_traits>

#include <spawn.h>
#include <pthread.h>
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
// has seen it end: reads may succeed until then, with its time so far.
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

// A thread started with pthread_create, as code that knows nothing of
// std::thread starts one: it burns `burn_ns` of CPU, tells its tid, and waits.
class plain_thread {
public:
  explicit plain_thread(long burn_ns) : burn_ns_(burn_ns) {
    if (::pthread_create(&thread_, nullptr, &plain_thread::run, this) != 0) throw std::runtime_error("pthread_create");
    while (tid_.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  plain_thread(const plain_thread&) = delete;
  plain_thread& operator=(const plain_thread&) = delete;
  ~plain_thread() { end(); }

  int tid() const { return tid_.load(); }
  pthread_t handle() const { return thread_; }
  void end() {
    if (joined_) return;
    stop_.store(true);
    ::pthread_join(thread_, nullptr);
    joined_ = true;
  }

private:
  static void* run(void* self_) {
    auto* self = static_cast<plain_thread*>(self_);
    const long start = quendra_test::bare_nanoseconds(CLOCK_THREAD_CPUTIME_ID);
    volatile long sink = 0;
    while (quendra_test::bare_nanoseconds(CLOCK_THREAD_CPUTIME_ID) - start < self->burn_ns_) sink = sink + 1;
    self->tid_.store(static_cast<int>(::gettid()));
    while (!self->stop_.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return nullptr;
  }

  long burn_ns_;
  std::atomic<int> tid_{0};
  std::atomic<bool> stop_{false};
  pthread_t thread_{};
  bool joined_ = false;
};

TEST(FromTid, TheMainThreadReadFromAnotherThread) {
  const qc::thread_cpu_clock main_clock = qc::thread_cpu_clock::from_tid(static_cast<int>(::gettid()));
  const long before = quendra_test::bare_nanoseconds(CLOCK_THREAD_CPUTIME_ID);
  long read = -1;
  qs::error_code ec(EDOM, qs::generic_category());
  std::thread reader([&] { read = main_clock.now(ec).time_since_epoch().count(); });
  reader.join();
  const long after = quendra_test::bare_nanoseconds(CLOCK_THREAD_CPUTIME_ID);
  EXPECT_EQ(ec, qs::error_code(0, qs::system_category()));
  EXPECT_LE(before, read);
  EXPECT_LE(read, after);
}

TEST(FromTid, AThreadStartedWithPthreadCreateReadsAsItsHandlesClock) {
  plain_thread t(20000000);
  const qc::thread_cpu_clock by_tid = qc::thread_cpu_clock::from_tid(t.tid());
  const qc::thread_cpu_clock by_handle(t.handle());
  qs::error_code ec;
  const long first = by_tid.now(ec).time_since_epoch().count();
  ASSERT_FALSE(ec) << ec.message();
  const long middle = count_of(by_handle);
  const long last = by_tid.now(ec).time_since_epoch().count();
  EXPECT_GE(first, 20000000);
  EXPECT_LE(first, middle);
  EXPECT_LE(middle, last);
  // The testing companion's scopes act on it as on every thread_cpu_clock.
  {
    const quendra::chrono::testing::failing<qc::thread_cpu_clock> refuse(EIO);
    expect_every_read_fails(by_tid, EIO);
  }
  t.end();
  ASSERT_TRUE(first_failure_soon(by_tid, ec));
  EXPECT_EQ(ec, qs::error_code(EINVAL, qs::system_category()));
}

// The lowest tid no thread can have: tids are below pid_max.
int pid_max() {
  std::ifstream in("/proc/sys/kernel/pid_max");
  int max = 0;
  in >> max;
  return max;
}

TEST(FromTid, TidsOfNoThreadOfThisProcessAreRefusedByEveryRead) {
  const int unused = pid_max();
  ASSERT_GT(unused, 1);
  // A tid of no thread, and ones no thread has or that would name other clocks.
  for (const int tid : {unused, 0, -1, -6, INT_MIN, (INT_MAX >> 3) + 1, INT_MAX}) {
    SCOPED_TRACE(tid);
    expect_every_read_fails(qc::thread_cpu_clock::from_tid(tid), EINVAL);
  }
}

TEST(FromTid, AThreadOfAnotherProcessIsRefused) {
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(ready[0]);
    const char c = 'r';
    (void)!::write(ready[1], &c, 1);
    for (;;) ::pause();
  }
  ::close(ready[1]);
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ::close(ready[0]);
  // Read while the child is certainly alive: the kernel, not the child's end,
  // refuses. Its only thread has its pid as tid.
  const qc::thread_cpu_clock other = qc::thread_cpu_clock::from_tid(static_cast<int>(child));
  expect_every_read_fails(other, EINVAL);
  if (::getpid() != 1) expect_every_read_fails(qc::thread_cpu_clock::from_tid(1), EINVAL);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
}

}  // namespace
