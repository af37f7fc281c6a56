// Timeouts tested as users test them: the code under test sleeps or waits
// with a timeout, the test holds the time still, lets the code block, and
// moves the time when it chooses. Nothing here waits for real time to pass
// except where a test shows that it does not.

#include <quendra/chrono/testing.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <ctime>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <pthread.h>
#include <semaphore.h>

namespace qc = quendra::chrono;
namespace qt = quendra::chrono::testing;
using namespace std::chrono_literals;

namespace {

// Whole seconds keep the expected values exact: a wait of 5 s that starts here has its deadline at
// 1005 s with no nanoseconds left over.
const qc::steady_clock::time_point start_steady{qc::seconds(1000)};
const qc::system_clock::time_point start_system{qc::seconds(1700000000)};

// Real time, whatever is frozen: no frozen scope holds the boot-time clock.
void pause_real(int ms) {
  // Splits the milliseconds so that tv_nsec stays below one second: 300 gives {0, 300000000} and
  // 1500 gives {1, 500000000}.
  const timespec t{ms / 1000, (ms % 1000) * 1000000L};
  (void)::clock_nanosleep(CLOCK_BOOTTIME, 0, &t, nullptr);
}

// Only differences between two readings mean anything; the tests use them to bound how long a step
// really took.
long real_ns() {
  timespec ts{};
  ::clock_gettime(CLOCK_BOOTTIME, &ts);  // no scope holds it
  return ts.tv_sec * 1000000000L + ts.tv_nsec;
}

// Counts the CPU of the calling thread alone, so it has to be called inside the thread being
// measured, as worker does.
long thread_cpu_ns() {
  timespec ts{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec * 1000000000L + ts.tv_nsec;
}

// ---- The code under test --------------------------------------------------

// Waits up to 5 s for `ready`; true when it came.
struct mailbox {
  std::mutex m;
  std::condition_variable cv;
  // Guarded by m while a waiter may be running.
  bool ready = false;

  bool wait_for_ready() {
    std::unique_lock<std::mutex> lock(m);
    // The predicate form returns the last value of ready, so false means that the deadline passed
    // without a delivery. A spurious wake-up goes back to waiting for the same deadline, and a
    // flag already set returns without blocking.
    return cv.wait_for(lock, 5s, [this] { return ready; });
  }
  void deliver() {
    {
      // Setting the flag under the mutex keeps it from changing between the waiter's check and its
      // going to sleep, where the notification would be lost.
      const std::lock_guard<std::mutex> lock(m);
      ready = true;
    }
    // Notifies after the lock is released, so the woken thread does not run straight into a mutex
    // still held here.
    cv.notify_one();
  }
};

// Runs `body` in a thread and keeps its result and the CPU it used.
template <class R>
class worker {
public:
  // The thread starts during construction. Whatever the body captures by reference must outlive
  // the worker, so the tests declare those objects first.
  template <class Body>
  explicit worker(Body body)
      : thread_([this, body] {
          // Both CPU readings are taken in the worker thread around the body, which leaves out the
          // cost of starting the thread.
          const long cpu = thread_cpu_ns();
          R r = body();
          cpu_ = thread_cpu_ns() - cpu;
          result_.store(true);
          value_ = r;
        }) {}
  // Joins when get() was not called, since destroying a std::thread that is still joinable ends
  // the process.
  ~worker() {
    if (thread_.joinable()) thread_.join();
  }
  // Tells that the body has returned, without blocking. It does not promise that value_ is stored
  // yet, so the result is read through get().
  bool done() const { return result_.load(); }
  // Blocks until the thread ends, and the join is what makes value_ and cpu_ readable here. Call
  // it once: a second join on the same thread throws.
  R get() {
    thread_.join();
    return *value_;
  }
  // cpu_ is a plain long written by the thread, so read it only after get() has joined.
  long cpu_ns() const { return cpu_; }
  // Usable only before get(), because a joined thread has no handle any more.
  std::thread::native_handle_type native_handle() { return thread_.native_handle(); }

private:
  std::atomic<bool> result_{false};
  // Empty until the body returns, so R needs no default constructor.
  std::optional<R> value_;
  long cpu_ = 0;
  // Declared last so that it is initialised last: the new thread writes the members above, which
  // must exist before it starts.
  std::thread thread_;
};

// ---- condition_variable ------------------------------------------------------

TEST(ConditionVariableTimeout, TimesOutWhenTheTestAdvancesFiveSecondsAndNotBefore) {
  const long real_start = real_ns();
  qt::frozen<qc::steady_clock> clock(start_steady, qt::all_threads);
  mailbox box;
  worker<bool> w([&box] { return box.wait_for_ready(); });
  // The worker has to have taken its deadline, 1005 s, before the time moves. Had the advance come
  // first, the deadline would lie 5 s after the moved time and the steps below would not reach it.
  clock.await_waiting(1);
  pause_real(300);  // a real spin or an early return would show now
  EXPECT_FALSE(w.done());
  EXPECT_EQ(clock.waiting(), 1U);
  // Held time becomes 1004.999 s, one millisecond short of the deadline.
  clock.advance(4999ms);
  // Gives a worker woken too early the real time it needs to finish and show up in done().
  pause_real(50);
  EXPECT_FALSE(w.done()) << "returned before its deadline";
  // Reaches 1005 s exactly; a deadline counts as passed when the time equals it.
  clock.advance(1ms);
  EXPECT_FALSE(w.get());
  EXPECT_EQ(clock.waiting(), 0U);
  // Includes the 350 ms of deliberate pauses, and its 2 s limit is still well below the 5 s
  // timeout, so a wait in real time would fail it.
  const long real = real_ns() - real_start;
  EXPECT_LT(w.cpu_ns(), 20000000L) << "the waiter used CPU while blocked";
  EXPECT_LT(real, 2000000000L);
  RecordProperty("real_us", std::to_string(real / 1000));
  RecordProperty("waiter_cpu_us", std::to_string(w.cpu_ns() / 1000));
}

TEST(ConditionVariableTimeout, ANotificationBeforeTheDeadlineSucceeds) {
  qt::frozen<qc::steady_clock> clock(start_steady, qt::all_threads);
  mailbox box;
  worker<bool> w([&box] { return box.wait_for_ready(); });
  clock.await_waiting(1);
  // Held time is 1003 s, so 2 s of the timeout remain when the delivery comes.
  clock.advance(3s);
  box.deliver();
  EXPECT_TRUE(w.get());
  // The notification ended the wait; the clock stands where the test put it and did not run on to
  // the deadline.
  EXPECT_EQ(qc::steady_clock::now(), start_steady + qc::seconds(3));
}

TEST(ConditionVariableTimeout, AutoAdvanceTimesOutAtOnceAndMovesTheClock) {
  const long real_start = real_ns();
  const long cpu_start = thread_cpu_ns();
  // No second thread is needed: the test thread itself blocks, and its wait moves the time from
  // 1000 s to 1005 s.
  const qt::frozen<qc::steady_clock> clock(start_steady, qt::auto_advance);
  mailbox box;
  EXPECT_FALSE(box.wait_for_ready());
  EXPECT_EQ(qc::steady_clock::now(), start_steady + qc::seconds(5));
  // Set without the mutex, which is fine here because no other thread uses this mailbox.
  box.ready = true;
  EXPECT_TRUE(box.wait_for_ready());  // satisfied at once: the time stays
  EXPECT_EQ(qc::steady_clock::now(), start_steady + qc::seconds(5));
  const long real = real_ns() - real_start;
  EXPECT_LT(real, 100000000L);
  RecordProperty("real_us", std::to_string(real / 1000));
  RecordProperty("cpu_us", std::to_string((thread_cpu_ns() - cpu_start) / 1000));
}

// What the C library reports when the frozen clock ends under its waits.
// (std then compares its deadline, taken in held time, with the real clock.)
TEST(EndOfTheFrozenClock, EndsItsWaitsAsTimeouts) {
  // Held in an optional so that the test can end the frozen clock while the workers are still
  // inside their waits.
  std::optional<qt::frozen<qc::steady_clock>> clock;
  clock.emplace(start_steady, qt::all_threads);
  pthread_mutex_t m = PTHREAD_MUTEX_INITIALIZER;
  pthread_cond_t c = PTHREAD_COND_INITIALIZER;
  worker<int> condition([&] {
    ::pthread_mutex_lock(&m);
    // An absolute time one hour after the start, 1000 + 3600 = 4600 s, which the held time does
    // not reach in this test.
    const timespec deadline{static_cast<time_t>(start_steady.time_since_epoch().count() / 1000000000L + 3600), 0};
    // The call names its clock, so the default realtime attribute of c does not matter.
    const int r = ::pthread_cond_clockwait(&c, &m, CLOCK_MONOTONIC, &deadline);
    ::pthread_mutex_unlock(&m);
    return r;
  });
  worker<int> sleeper([] {
    const timespec an_hour{3600, 0};
    return ::nanosleep(&an_hour, nullptr);
  });
  // Both threads must be blocked before the clock ends; one that arrived later would begin a real
  // wait of up to an hour.
  clock->await_waiting(2);
  clock.reset();
  EXPECT_EQ(condition.get(), ETIMEDOUT);
  // The sleep reports success, as if its hour had passed, and not an interruption.
  EXPECT_EQ(sleeper.get(), 0);
}

TEST(ConditionVariableTimeout, AWaitUntilADeadlineAlreadyReachedTimesOutAtOnce) {
  // Without auto_advance nothing in this test moves the time, so these waits have to return
  // because their deadlines are already reached.
  const qt::frozen<qc::steady_clock> clock(start_steady);
  std::mutex m;
  std::condition_variable cv;
  std::unique_lock<std::mutex> lock(m);
  // The time stands still, so this deadline equals the current time exactly: the boundary case.
  EXPECT_EQ(cv.wait_until(lock, std::chrono::steady_clock::now()), std::cv_status::timeout);
  EXPECT_EQ(cv.wait_until(lock, std::chrono::steady_clock::now() - 1s), std::cv_status::timeout);
  // With a zero timeout the predicate decides the result, and it is false.
  EXPECT_FALSE(cv.wait_for(lock, 0s, [] { return false; }));
}

// ---- Sleeps ----------------------------------------------------------------

TEST(Sleeps, SleepForEndsWhenTheHeldTimeGetsThere) {
  qt::frozen<qc::steady_clock> clock(start_steady, qt::all_threads);
  worker<int> w([] {
    std::this_thread::sleep_for(3s);
    return 0;
  });
  clock.await_waiting(1);
  // Stops at 1002 s, one second before the sleep's end at 1003 s.
  clock.advance(2s);
  pause_real(30);
  EXPECT_FALSE(w.done());
  // Sets an absolute time where the step above was relative; both must wake the sleeper.
  clock.set(start_steady + qc::seconds(3));
  (void)w.get();
  EXPECT_LT(w.cpu_ns(), 50000000L);
}

TEST(Sleeps, SleepUntilOnAFrozenSystemClock) {
  qt::frozen<qc::system_clock> clock(start_system, qt::all_threads);
  // Taken before the thread starts, so the wake-up time is fixed at the start plus 600 s, however
  // late the worker gets going.
  const auto wake_at = std::chrono::system_clock::now() + 10min;
  worker<int> w([wake_at] {
    std::this_thread::sleep_until(wake_at);
    return 0;
  });
  clock.await_waiting(1);
  clock.advance(9min);
  // The sleeper must be counted as waiting again after the partial advance, with one minute still
  // to go.
  clock.await_waiting(1);
  pause_real(30);
  EXPECT_FALSE(w.done());
  clock.advance(1min);
  (void)w.get();
  EXPECT_EQ(std::chrono::system_clock::now(), wake_at);
}

TEST(Sleeps, AutoAdvanceMakesEverySleepInstant) {
  const long real_start = real_ns();
  const qt::frozen<qc::steady_clock> clock(start_steady, qt::auto_advance);
  std::this_thread::sleep_for(30s);
  std::this_thread::sleep_until(std::chrono::steady_clock::now() + 1h);
  ::usleep(500000);
  // sleep() returns the seconds left unslept, so zero means that it ran to its end.
  EXPECT_EQ(::sleep(2), 0U);
  const timespec rel{1, 0};
  // clock_nanosleep returns its error number directly and does not use errno.
  EXPECT_EQ(::clock_nanosleep(CLOCK_MONOTONIC, 0, &rel, nullptr), 0);
  // The five sleeps add up: 30 s, 3600 s, 0.5 s, 2 s and 1 s make 3633.5 s.
  EXPECT_EQ(qc::steady_clock::now(), start_steady + qc::seconds(30 + 3600 + 3) + qc::milliseconds(500));
  const timespec earlier{1, 0};  // an absolute deadline long past: no move backwards
  EXPECT_EQ(::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &earlier, nullptr), 0);
  EXPECT_EQ(qc::steady_clock::now(), start_steady + qc::seconds(30 + 3600 + 3) + qc::milliseconds(500));
  EXPECT_LT(real_ns() - real_start, 100000000L);
}

// A sleep on a clock nothing holds is real.
TEST(Sleeps, OtherClocksSleepInRealTime) {
  const qt::frozen<qc::system_clock> clock(start_system, qt::auto_advance);
  const long real_start = real_ns();
  const timespec rel{0, 20000000};
  EXPECT_EQ(::clock_nanosleep(CLOCK_BOOTTIME, 0, &rel, nullptr), 0);
  EXPECT_GE(real_ns() - real_start, 20000000L);
  // The real sleep has not moved the frozen clock, even though that one advances by itself.
  EXPECT_EQ(qc::system_clock::now(), start_system);
}

// ---- Locks -----------------------------------------------------------------

TEST(TimedLocks, TimedMutexTryLockForTimesOutOnlyInHeldTime) {
  qt::frozen<qc::steady_clock> clock(start_steady, qt::all_threads);
  std::timed_mutex m;
  // The test thread keeps the mutex throughout the wait, so the worker can only time out.
  m.lock();
  worker<bool> w([&m] {
    const bool got = m.try_lock_for(2s);
    // A lock that was taken must be given back by the thread that took it, before that thread
    // ends.
    if (got) m.unlock();
    return got;
  });
  clock.await_waiting(1);
  pause_real(30);
  EXPECT_FALSE(w.done());
  clock.advance(2s);
  EXPECT_FALSE(w.get());
  m.unlock();
}

TEST(TimedLocks, TimedMutexTakenWhenUnlockedBeforeTheDeadline) {
  qt::frozen<qc::steady_clock> clock(start_steady, qt::all_threads);
  std::timed_mutex m;
  m.lock();
  worker<bool> w([&m] {
    const bool got = m.try_lock_for(2s);
    if (got) m.unlock();
    return got;
  });
  clock.await_waiting(1);
  // The time is not advanced in this test, so the unlock alone has to wake the worker.
  m.unlock();
  EXPECT_TRUE(w.get());
  // Past its deadline a free lock is still taken: the real call's one attempt.
  EXPECT_TRUE(m.try_lock_until(std::chrono::steady_clock::now() - 1s));
  m.unlock();
}

// What the lock guards is handed over with it (ThreadSanitizer checks that
// the companion's wait still goes through its interceptors).
TEST(TimedLocks, ALockTakenInHeldTimeHandsOverWhatItGuards) {
  qt::frozen<qc::steady_clock> clock(start_steady, qt::all_threads);
  std::timed_mutex m;
  // A plain long: only m orders the accesses of the two threads.
  long guarded = 0;
  m.lock();
  worker<long> w([&] {
    // -1 marks a lock that was not obtained, so it cannot be taken for the values 0 or 1 that
    // guarded may hold here.
    if (!m.try_lock_for(10s)) return -1L;
    const long seen = guarded;
    guarded = 2;
    m.unlock();
    return seen;
  });
  clock.await_waiting(1);
  // Written while the test still owns m, so the worker sees 1 once it gets the lock and not the
  // initial 0.
  guarded = 1;
  m.unlock();
  EXPECT_EQ(w.get(), 1);
  const std::lock_guard<std::timed_mutex> lock(m);
  EXPECT_EQ(guarded, 2);
}

TEST(TimedLocks, SharedTimedMutexBothWays) {
  qt::frozen<qc::steady_clock> clock(start_steady, qt::all_threads);
  std::shared_timed_mutex m;
  // A shared hold keeps a writer out; the second half turns this round, with an exclusive hold
  // that keeps a reader out.
  m.lock_shared();
  worker<bool> writer([&m] {
    const bool got = m.try_lock_for(1s);
    if (got) m.unlock();
    return got;
  });
  clock.await_waiting(1);
  clock.advance(1s);
  EXPECT_FALSE(writer.get());
  m.unlock_shared();

  m.lock();
  worker<bool> reader([&m] {
    const bool got = m.try_lock_shared_for(1s);
    if (got) m.unlock_shared();
    return got;
  });
  // The writer has been joined, so the one thread counted here is the reader.
  clock.await_waiting(1);
  m.unlock();
  EXPECT_TRUE(reader.get());
}

// ---- POSIX calls ---------------------------------------------------------------

timespec plus(const timespec& t, long seconds) { return timespec{t.tv_sec + seconds, t.tv_nsec}; }

// Reads the time as the code under test sees it, so a deadline built from it lies in held time
// when that clock is frozen.
timespec now_of(clockid_t id) {
  timespec ts{};
  ::clock_gettime(id, &ts);
  return ts;
}

TEST(PosixWaits, SemaphoreTimedWaitOnTheRealtimeClock) {
  qt::frozen<qc::system_clock> clock(start_system, qt::all_threads);
  sem_t s;
  ASSERT_EQ(::sem_init(&s, 0, 0), 0);
  worker<int> timeout([&s] {
    const timespec deadline = plus(now_of(CLOCK_REALTIME), 1);
    // sem_timedwait returns -1 and leaves the reason in errno, which is per thread and so must be
    // read here in the worker.
    return ::sem_timedwait(&s, &deadline) == 0 ? 0 : errno;
  });
  clock.await_waiting(1);
  clock.advance(1s);
  EXPECT_EQ(timeout.get(), ETIMEDOUT);

  worker<int> posted([&s] {
    // Computed from the advanced time, so this deadline is 2 s after the start and has not been
    // reached when the post comes.
    const timespec deadline = plus(now_of(CLOCK_REALTIME), 1);
    return ::sem_timedwait(&s, &deadline) == 0 ? 0 : errno;
  });
  clock.await_waiting(1);
  ASSERT_EQ(::sem_post(&s), 0);
  EXPECT_EQ(posted.get(), 0);
  ::sem_destroy(&s);
}

TEST(PosixWaits, SemaphoreClockWaitOnTheMonotonicClock) {
  const qt::frozen<qc::steady_clock> clock(start_steady, qt::auto_advance);
  sem_t s;
  // The initial count of 1 satisfies the first wait below; the second finds 0 and has to time out.
  ASSERT_EQ(::sem_init(&s, 0, 1), 0);
  // One deadline, 1007 s, serves both waits, because the first does not move the time.
  const timespec deadline = plus(now_of(CLOCK_MONOTONIC), 7);
  EXPECT_EQ(::sem_clockwait(&s, CLOCK_MONOTONIC, &deadline), 0);  // posted: taken, no move
  EXPECT_EQ(qc::steady_clock::now(), start_steady);
  errno = 0;
  EXPECT_EQ(::sem_clockwait(&s, CLOCK_MONOTONIC, &deadline), -1);
  EXPECT_EQ(errno, ETIMEDOUT);
  EXPECT_EQ(qc::steady_clock::now(), start_steady + qc::seconds(7));
  ::sem_destroy(&s);
}

// A condition whose clock attribute is the realtime one, waited on with
// pthread_cond_timedwait: held under a frozen system_clock, real otherwise.
struct realtime_condition {
  pthread_mutex_t m = PTHREAD_MUTEX_INITIALIZER;
  pthread_cond_t c = PTHREAD_COND_INITIALIZER;
  bool signalled = false;

  // Returns 0 when signalled and ETIMEDOUT otherwise. The flag is not reset by any member, so
  // waits after a signal() return 0 at once.
  int wait_seconds(long seconds) {
    ::pthread_mutex_lock(&m);
    // Absolute and computed once before the loop, so a spurious wake-up does not lengthen the
    // wait.
    const timespec deadline = plus(now_of(CLOCK_REALTIME), seconds);
    int r = 0;
    while (!signalled && r == 0) r = ::pthread_cond_timedwait(&c, &m, &deadline);
    ::pthread_mutex_unlock(&m);
    return r;
  }
  void signal() {
    ::pthread_mutex_lock(&m);
    // Changed under the mutex, so a waiter cannot miss it between testing the flag and blocking.
    signalled = true;
    ::pthread_cond_signal(&c);
    ::pthread_mutex_unlock(&m);
  }
};

TEST(PosixWaits, CondTimedWaitOnARealtimeConditionUnderAFrozenSystemClock) {
  qt::frozen<qc::system_clock> clock(start_system, qt::all_threads);
  realtime_condition rc;
  worker<int> timeout([&rc] { return rc.wait_seconds(2); });
  clock.await_waiting(1);
  pause_real(30);
  EXPECT_FALSE(timeout.done());
  clock.advance(2s);
  EXPECT_EQ(timeout.get(), ETIMEDOUT);
  EXPECT_LT(timeout.cpu_ns(), 20000000L);

  // The time now stands 2 s after the start, so this second wait has its deadline at 4 s.
  worker<int> signalled([&rc] { return rc.wait_seconds(2); });
  clock.await_waiting(1);
  rc.signal();
  EXPECT_EQ(signalled.get(), 0);
}

TEST(PosixWaits, ARealtimeConditionIsRealWhileOnlySteadyClockIsFrozen) {
  const qt::frozen<qc::steady_clock> clock(start_steady, qt::auto_advance);
  realtime_condition rc;
  const long real_start = real_ns();
  ::pthread_mutex_lock(&rc.m);
  timespec deadline = now_of(CLOCK_REALTIME);
  deadline.tv_nsec += 30000000;
  // tv_nsec must stay below one second or the wait is rejected as invalid. For example 980000000 +
  // 30000000 = 1010000000 becomes 10000000 with one second carried.
  if (deadline.tv_nsec >= 1000000000L) {
    deadline.tv_nsec -= 1000000000L;
    ++deadline.tv_sec;
  }
  int r = 0;
  while (r == 0) r = ::pthread_cond_timedwait(&rc.c, &rc.m, &deadline);
  ::pthread_mutex_unlock(&rc.m);
  EXPECT_EQ(r, ETIMEDOUT);
  // Asks for 25 ms of the 30, leaving room because the deadline is on the realtime clock and the
  // measurement on the boot-time one.
  EXPECT_GE(real_ns() - real_start, 25000000L);
  EXPECT_EQ(qc::steady_clock::now(), start_steady);
}

TEST(PosixWaits, AConditionOnTheMonotonicClockFollowsSteadyClock) {
  const qt::frozen<qc::steady_clock> clock(start_steady, qt::auto_advance);
  pthread_condattr_t attr;
  ::pthread_condattr_init(&attr);
  ::pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
  // pthread_cond_timedwait takes no clock argument: it follows the attribute set above, where a
  // statically initialised condition would use the realtime clock.
  pthread_cond_t c;
  ::pthread_cond_init(&c, &attr);
  pthread_mutex_t m = PTHREAD_MUTEX_INITIALIZER;
  ::pthread_mutex_lock(&m);
  const timespec deadline = plus(now_of(CLOCK_MONOTONIC), 60);
  EXPECT_EQ(::pthread_cond_timedwait(&c, &m, &deadline), ETIMEDOUT);
  ::pthread_mutex_unlock(&m);
  EXPECT_EQ(qc::steady_clock::now(), start_steady + qc::seconds(60));
  ::pthread_cond_destroy(&c);
  ::pthread_condattr_destroy(&attr);
}

TEST(PosixWaits, WaitingCountsTheThreadsAsleepInTheHeldTime) {
  qt::frozen<qc::steady_clock> clock(start_steady, qt::all_threads);
  worker<int> a([] {
    std::this_thread::sleep_for(1s);
    return 0;
  });
  worker<int> b([] {
    std::this_thread::sleep_for(2s);
    return 0;
  });
  // Both sleeps must have begun at 1000 s, so that they end at 1001 s and 1002 s.
  clock.await_waiting(2);
  EXPECT_EQ(clock.waiting(), 2U);
  clock.advance(1s);
  (void)a.get();
  // Checked after the join, when the first sleeper has certainly left its wait.
  EXPECT_EQ(clock.waiting(), 1U);
  clock.advance(1s);
  (void)b.get();
  EXPECT_EQ(clock.waiting(), 0U);
}

// Every covered call, on each clock it can name: with both clocks frozen and
// auto_advance, a wait that its lock, semaphore or condition does not satisfy
// moves exactly its own clock to its deadline and times out.
struct held_resources {
  pthread_mutex_t m = PTHREAD_MUTEX_INITIALIZER;  // held by the test thread: a lock never free
  pthread_mutex_t cm = PTHREAD_MUTEX_INITIALIZER;
  // Has the default realtime attribute, and also serves the clockwait calls, which name their own
  // clock.
  pthread_cond_t realtime_c = PTHREAD_COND_INITIALIZER;
  pthread_rwlock_t l = PTHREAD_RWLOCK_INITIALIZER;  // write-locked by another thread
  // Has no static initialiser, so the test sets it up, with a count of 0 that nobody raises.
  sem_t s;
};

struct covered_call {
  // More than a label: a name containing "sleep" makes the test expect 0 in place of ETIMEDOUT.
  const char* name;
  bool on_steady;  // else system_clock
  // A plain function pointer, so the lambdas in the table capture nothing and get the locks and
  // the deadline as arguments.
  int (*wait)(held_resources&, const timespec& deadline);  // 0 for a sleep that ended, else its error
};

// Call it after the clocks are frozen; the absolute deadline is then 5 s after the held start.
timespec in_5s(bool steady) { return plus(now_of(steady ? CLOCK_MONOTONIC : CLOCK_REALTIME), 5); }
constexpr timespec five_seconds{5, 0};

// Relative sleeps ignore the deadline and use five_seconds. The relative clock_nanosleep names
// CLOCK_REALTIME yet is listed as steady, since a relative sleep is not affected by setting the
// realtime clock.
const covered_call covered_calls[] = {
    {"nanosleep", true, [](held_resources&, const timespec&) { return ::nanosleep(&five_seconds, nullptr); }},
    {"usleep", true, [](held_resources&, const timespec&) { return ::usleep(5000000); }},
    {"sleep", true, [](held_resources&, const timespec&) { return static_cast<int>(::sleep(5)); }},
    {"clock_nanosleep relative", true,
     [](held_resources&, const timespec&) { return ::clock_nanosleep(CLOCK_REALTIME, 0, &five_seconds, nullptr); }},
    {"clock_nanosleep monotonic", true,
     [](held_resources&, const timespec& d) { return ::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &d, nullptr); }},
    {"clock_nanosleep realtime", false,
     [](held_resources&, const timespec& d) { return ::clock_nanosleep(CLOCK_REALTIME, TIMER_ABSTIME, &d, nullptr); }},
    {"pthread_cond_timedwait", false,
     [](held_resources& r, const timespec& d) {
       ::pthread_mutex_lock(&r.cm);
       // The caller must own the mutex when it waits, and owns it again on return even after a
       // timeout, hence the unlock that follows.
       const int e = ::pthread_cond_timedwait(&r.realtime_c, &r.cm, &d);
       ::pthread_mutex_unlock(&r.cm);
       return e;
     }},
    {"pthread_cond_clockwait monotonic", true,
     [](held_resources& r, const timespec& d) {
       ::pthread_mutex_lock(&r.cm);
       const int e = ::pthread_cond_clockwait(&r.realtime_c, &r.cm, CLOCK_MONOTONIC, &d);
       ::pthread_mutex_unlock(&r.cm);
       return e;
     }},
    {"pthread_cond_clockwait realtime", false,
     [](held_resources& r, const timespec& d) {
       ::pthread_mutex_lock(&r.cm);
       const int e = ::pthread_cond_clockwait(&r.realtime_c, &r.cm, CLOCK_REALTIME, &d);
       ::pthread_mutex_unlock(&r.cm);
       return e;
     }},
    {"pthread_mutex_timedlock", false,
     [](held_resources& r, const timespec& d) { return ::pthread_mutex_timedlock(&r.m, &d); }},
    {"pthread_mutex_clocklock monotonic", true,
     [](held_resources& r, const timespec& d) { return ::pthread_mutex_clocklock(&r.m, CLOCK_MONOTONIC, &d); }},
    {"pthread_mutex_clocklock realtime", false,
     [](held_resources& r, const timespec& d) { return ::pthread_mutex_clocklock(&r.m, CLOCK_REALTIME, &d); }},
    {"pthread_rwlock_timedrdlock", false,
     [](held_resources& r, const timespec& d) { return ::pthread_rwlock_timedrdlock(&r.l, &d); }},
    {"pthread_rwlock_timedwrlock", false,
     [](held_resources& r, const timespec& d) { return ::pthread_rwlock_timedwrlock(&r.l, &d); }},
    {"pthread_rwlock_clockrdlock monotonic", true,
     [](held_resources& r, const timespec& d) { return ::pthread_rwlock_clockrdlock(&r.l, CLOCK_MONOTONIC, &d); }},
    {"pthread_rwlock_clockwrlock realtime", false,
     [](held_resources& r, const timespec& d) { return ::pthread_rwlock_clockwrlock(&r.l, CLOCK_REALTIME, &d); }},
    {"sem_timedwait", false,
     [](held_resources& r, const timespec& d) { return ::sem_timedwait(&r.s, &d) == 0 ? 0 : errno; }},
    {"sem_clockwait monotonic", true,
     [](held_resources& r, const timespec& d) { return ::sem_clockwait(&r.s, CLOCK_MONOTONIC, &d) == 0 ? 0 : errno; }},
};

TEST(PosixWaits, EveryCoveredCallWaitsOnItsOwnClock) {
  held_resources r;
  ASSERT_EQ(::sem_init(&r.s, 0, 0), 0);
  ::pthread_mutex_lock(&r.m);
  std::atomic<bool> release{false};
  std::atomic<bool> locked{false};
  // The write lock belongs to another thread, because a thread that asks again for a lock it
  // already holds for writing may get EDEADLK and not a timeout.
  std::thread writer([&] {
    ::pthread_rwlock_wrlock(&r.l);
    locked.store(true);
    while (!release.load()) std::this_thread::yield();
    ::pthread_rwlock_unlock(&r.l);
  });
  while (!locked.load()) std::this_thread::yield();
  for (const covered_call& call : covered_calls) {
    SCOPED_TRACE(call.name);
    // New scopes for each call put both clocks back to their starts, so no call sees the time
    // moved by the one before.
    const qt::frozen<qc::steady_clock> steady(start_steady, qt::auto_advance);
    const qt::frozen<qc::system_clock> system(start_system, qt::auto_advance);
    const long real_start = real_ns();
    // The deadline is taken here, inside both scopes: 1005 s for steady calls, 1700000005 s for
    // the others.
    const int result = call.wait(r, in_5s(call.on_steady));
    EXPECT_LT(real_ns() - real_start, 1000000000L);
    const bool sleep = std::string(call.name).find("sleep") != std::string::npos;
    EXPECT_EQ(result, sleep ? 0 : ETIMEDOUT);
    // Checks both clocks: the call's own must be 5 s on, and the other must not have moved at all.
    EXPECT_EQ(qc::steady_clock::now(), start_steady + qc::seconds(call.on_steady ? 5 : 0));
    EXPECT_EQ(qc::system_clock::now(), start_system + qc::seconds(call.on_steady ? 0 : 5));
  }
  // The writer keeps spinning until this is set, so it must come before the join.
  release.store(true);
  writer.join();
  ::pthread_mutex_unlock(&r.m);
  ::sem_destroy(&r.s);
}

// A signal handler's EINTR ends a sleep in held time as it ends a real one,
// with what remained of it in held time.
void no_op_handler(int) {}

TEST(Sleeps, ASignalInterruptsASleepInHeldTime) {
  struct sigaction action {};
  action.sa_handler = no_op_handler;  // no SA_RESTART
  sigemptyset(&action.sa_mask);
  struct sigaction before {};
  // A handler has to be installed even though it does nothing: the default action of SIGUSR2 ends
  // the process, and an ignored signal would not interrupt the sleep.
  ASSERT_EQ(::sigaction(SIGUSR2, &action, &before), 0);
  qt::frozen<qc::steady_clock> clock(start_steady, qt::all_threads);
  // Carries errno out of the worker, since the test thread has its own.
  struct outcome {
    int result;
    int error;
    timespec remaining;
  };
  worker<outcome> w([] {
    const timespec ten{10, 0};
    outcome o{0, 0, {}};
    o.result = ::nanosleep(&ten, &o.remaining);
    o.error = errno;
    return o;
  });
  clock.await_waiting(1);
  // Uses up 3 s of the 10, so the interrupted sleep must report 7 s remaining.
  clock.advance(3s);
  pause_real(10);
  // Directed at the worker's thread, not the process, so that the handler runs in the thread that
  // sleeps.
  ASSERT_EQ(::pthread_kill(w.native_handle(), SIGUSR2), 0);
  const outcome o = w.get();
  ::sigaction(SIGUSR2, &before, nullptr);
  EXPECT_EQ(o.result, -1);
  EXPECT_EQ(o.error, EINTR);
  EXPECT_EQ(o.remaining.tv_sec, 7);
  EXPECT_EQ(o.remaining.tv_nsec, 0);
}

// std's timed waits under auto_advance, in every thread: each times out at
// once and moves the held time by exactly its timeout.
TEST(AutoAdvance, EveryStdTimedWaitInEveryThread) {
  std::timed_mutex busy;
  std::shared_timed_mutex busy_shared;
  std::atomic<bool> held{false};
  std::atomic<bool> release{false};
  // A separate thread owns both locks for the whole test, so each timed attempt on them has to run
  // into its timeout.
  std::thread holder([&] {
    busy.lock();
    busy_shared.lock();
    held.store(true);
    while (!release.load()) std::this_thread::yield();
    busy_shared.unlock();
    busy.unlock();
  });
  while (!held.load()) std::this_thread::yield();
  struct std_wait {
    const char* name;
    // The sleeps have no result to report and return true; for them the check is how far the clock
    // moved.
    std::function<bool()> times_out;  // true when the wait reported its timeout
  };
  std::mutex m;
  std::condition_variable cv;
  std::condition_variable_any cv_any;
  const std::vector<std_wait> waits = {
      {"sleep_for", [] { std::this_thread::sleep_for(90s); return true; }},
      {"sleep_until", [] { std::this_thread::sleep_until(std::chrono::steady_clock::now() + 90s); return true; }},
      {"condition_variable::wait_for",
       [&] {
         std::unique_lock<std::mutex> lock(m);
         // The form without a predicate reports the timeout as a status.
         return cv.wait_for(lock, 90s) == std::cv_status::timeout;
       }},
      {"condition_variable_any::wait_for with a predicate",
       [&] {
         std::unique_lock<std::mutex> lock(m);
         // wait_for returns the predicate's value, so false is the timeout and is negated.
         return !cv_any.wait_for(lock, 90s, [] { return false; });
       }},
      {"timed_mutex::try_lock_for", [&] { return !busy.try_lock_for(90s); }},
      {"shared_timed_mutex::try_lock_shared_for", [&] { return !busy_shared.try_lock_shared_for(90s); }},
  };
  // all_threads is needed because each wait runs in a new thread; auto_advance then lets that
  // thread move the time by itself.
  const qt::frozen<qc::steady_clock> clock(start_steady, qt::all_threads, qt::auto_advance);
  qc::steady_clock::time_point expected = start_steady;
  for (const std_wait& w : waits) {
    SCOPED_TRACE(w.name);
    bool timed_out = false;
    const long real_start = real_ns();
    // Joined on the same line, so timed_out can be a plain bool read afterwards.
    std::thread([&] { timed_out = w.times_out(); }).join();
    EXPECT_TRUE(timed_out);
    EXPECT_LT(real_ns() - real_start, 1000000000L);
    // One frozen clock spans the loop, so the timeouts add up: 1090 s after the first wait, 1180 s
    // after the second, 1540 s after the sixth.
    expected += qc::seconds(90);
    EXPECT_EQ(qc::steady_clock::now(), expected);
  }
  release.store(true);
  holder.join();
}

// ---- Futex waits ------------------------------------------------------------

// std::future's timed wait (a futex wait with libstdc++, a condition with
// libc++) runs in held time like every other: under auto_advance it times
// out at once and moves the held time by its timeout, wherever the held time
// stands against the real clock (behind it, the wait once timed out at once
// without moving it; ahead, it blocked for the difference).
TEST(FutexWaits, FutureWaitForMovesTheHeldTimeByItsTimeout) {
  // Read before any scope exists, so this is the real time.
  const qc::steady_clock::time_point real_now = qc::steady_clock::now();
  for (const qc::steady_clock::time_point held : {start_steady, real_now + qc::seconds(3600)}) {
    const qt::frozen<qc::steady_clock> clock(held, qt::auto_advance);
    // Kept alive through the wait without a value; a promise destroyed earlier would make the
    // future ready with an error. Each round needs its own, because get_future may be called only
    // once.
    std::promise<int> never;
    const long real_start = real_ns();
    EXPECT_EQ(never.get_future().wait_for(20s), std::future_status::timeout);
    EXPECT_LT(real_ns() - real_start, 1000000000L);
    // Measured from the held start of this round, so the same 20 s must show in both positions.
    EXPECT_EQ(qc::steady_clock::now(), held + qc::seconds(20));
  }
}

}  // namespace
