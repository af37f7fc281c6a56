// Waits in held time at their edges: a frozen usage clock, an owner's timed
// re-lock, a negative deadline, a worker that never waits in the held time,
// and an advance() that races a condition wait.

#include <quendra/chrono/testing.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <optional>
#include <thread>

#include <pthread.h>
#include <unistd.h>

namespace qc = quendra::chrono;
namespace qt = quendra::chrono::testing;
using namespace std::chrono_literals;

namespace {

const qc::system_clock::time_point start_system{qc::seconds(1700000000)};

long real_ns() {
  timespec ts{};
  ::clock_gettime(CLOCK_BOOTTIME, &ts);  // no frozen scope holds it
  return ts.tv_sec * 1000000000L + ts.tv_nsec;
}

long thread_cpu_ns() {
  timespec ts{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec * 1000000000L + ts.tv_nsec;
}

// ---- A frozen usage clock holds its thread's steady waits ---------------------

// Its real count is what steady_clock reads in the thread: std's timed waits
// count from it and wait in it, as under a frozen<steady_clock> there (they
// once spun, or waited for the real clock to get there, or returned at once).
template <class Usage>
void holds_steady_waits(long held_real_ns) {
  const typename Usage::time_point held{typename Usage::duration(qc::cpu_time_triple{held_real_ns, 0, 0})};
  std::optional<qt::frozen<Usage>> clock(std::in_place, held, qt::all_threads);
  std::timed_mutex busy;
  busy.lock();
  std::atomic<long> cpu{0};
  std::atomic<int> timeouts{0};
  std::thread worker([&] {
    const long start = thread_cpu_ns();
    std::mutex m;
    std::condition_variable cv;
    std::unique_lock<std::mutex> lock(m);
    if (!cv.wait_for(lock, 50ms, [] { return false; })) timeouts.fetch_add(1);
    if (!busy.try_lock_for(50ms)) timeouts.fetch_add(1);
    cpu.store(thread_cpu_ns() - start);
  });
  bool all_held = true;
  for (int waits = 1; waits <= 2 && all_held; ++waits) {
    all_held = clock->await_waiting(1, 5s);
    EXPECT_TRUE(all_held) << "wait " << waits << " is not in the held time";
    if (!all_held) break;
    EXPECT_EQ(timeouts.load(), waits - 1);
    clock->advance(typename Usage::duration(qc::cpu_time_triple{50000000, 0, 0}));
  }
  // The scope ends after the worker (a std wait that re-reads the clock after
  // the scope's end would wait for the real clock), unless a wait was real.
  if (!all_held) clock.reset();
  worker.join();
  busy.unlock();
  EXPECT_EQ(timeouts.load(), 2);
  EXPECT_LT(cpu.load(), 50000000L);
}

TEST(FrozenUsageClocks, HoldTheSteadyWaitsOfTheirThreadsBehindAndAheadOfTheRealClock) {
  for (long held : {10000000000L, 100000000000000L}) {
    SCOPED_TRACE(held);
    holds_steady_waits<qc::process_usage_clock>(held);
    holds_steady_waits<qc::thread_usage_clock>(held);
    holds_steady_waits<qc::children_usage_clock>(held);
  }
}

// ---- An owner's timed re-lock -------------------------------------------------------

timespec at(qc::system_clock::time_point t) {
  const long ns = t.time_since_epoch().count();
  return timespec{ns / 1000000000L, ns % 1000000000L};
}

struct owned_locks {
  pthread_mutex_t m;
  pthread_rwlock_t l = PTHREAD_RWLOCK_INITIALIZER;
  owned_locks() {
    pthread_mutexattr_t attr;
    ::pthread_mutexattr_init(&attr);
    ::pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_ERRORCHECK);
    ::pthread_mutex_init(&m, &attr);
    ::pthread_mutexattr_destroy(&attr);
    ::pthread_mutex_lock(&m);
    ::pthread_rwlock_wrlock(&l);
  }
  ~owned_locks() {
    ::pthread_rwlock_unlock(&l);
    ::pthread_rwlock_destroy(&l);
    ::pthread_mutex_unlock(&m);
    ::pthread_mutex_destroy(&m);
  }
  owned_locks(const owned_locks&) = delete;
  owned_locks& operator=(const owned_locks&) = delete;
};

// The real calls refuse the owner at once, whatever the deadline; so in held
// time, with the deadline passed or ahead, with or without auto_advance,
// which then leaves the held time where it was.
TEST(OwnersTimedRelock, IsEDEADLKWhereverTheDeadlineLies) {
  struct relock {
    const char* name;
    int (*call)(owned_locks&, const timespec&);
  };
  const relock relocks[] = {
      {"pthread_mutex_timedlock", [](owned_locks& o, const timespec& t) { return ::pthread_mutex_timedlock(&o.m, &t); }},
      {"pthread_mutex_clocklock",
       [](owned_locks& o, const timespec& t) { return ::pthread_mutex_clocklock(&o.m, CLOCK_REALTIME, &t); }},
      {"pthread_rwlock_timedwrlock",
       [](owned_locks& o, const timespec& t) { return ::pthread_rwlock_timedwrlock(&o.l, &t); }},
      {"pthread_rwlock_timedrdlock",
       [](owned_locks& o, const timespec& t) { return ::pthread_rwlock_timedrdlock(&o.l, &t); }},
  };
  owned_locks locks;
  for (const relock& r : relocks) {
    SCOPED_TRACE(r.name);
    for (const bool jumps : {false, true}) {
      for (const qc::seconds from_held : {qc::seconds(-1), qc::seconds(0), qc::seconds(30)}) {
        std::optional<qt::frozen<qc::system_clock>> clock;
        if (jumps) {
          clock.emplace(start_system, qt::auto_advance);
        } else {
          clock.emplace(start_system);
        }
        EXPECT_EQ(r.call(locks, at(start_system + from_held)), EDEADLK) << from_held.count() << " s from the held time";
        EXPECT_EQ(qc::system_clock::now(), start_system);
      }
    }
  }
}

// ---- A negative absolute deadline -----------------------------------------------------

TEST(NegativeDeadline, IsEINVALAsFromTheRealCall) {
  const timespec minus_five{-5, 0};
  {
    const qt::frozen<qc::steady_clock> steady(qc::steady_clock::time_point(qc::seconds(100)));
    EXPECT_EQ(::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &minus_five, nullptr), EINVAL);
  }
  {
    // Held before the deadline, with auto_advance so that a wait taken for a
    // good one would not block the test.
    const qt::frozen<qc::system_clock> system(qc::system_clock::time_point(qc::seconds(-100)), qt::auto_advance);
    EXPECT_EQ(::clock_nanosleep(CLOCK_REALTIME, TIMER_ABSTIME, &minus_five, nullptr), EINVAL);
    EXPECT_EQ(qc::system_clock::now(), qc::system_clock::time_point(qc::seconds(-100)));
  }
}

// ---- await_waiting gives up --------------------------------------------------------------

// The commonest first mistake: a worker whose waits are real (its scope was
// made without all_threads).
TEST(AwaitWaiting, GivesUpAfterItsRealTimeout) {
  qt::frozen<qc::steady_clock> clock(qc::steady_clock::time_point(qc::seconds(100)));
  std::atomic<bool> stop{false};
  std::thread worker([&] {
    while (!stop.load()) std::this_thread::sleep_for(1ms);
  });
  const long start = real_ns();
  EXPECT_FALSE(clock.await_waiting(1, 30ms));
  EXPECT_GE(real_ns() - start, 30000000L);
  EXPECT_EQ(clock.waiting(), 0U);
  stop.store(true);
  worker.join();
  qt::frozen<qc::steady_clock> shared(qc::steady_clock::time_point(qc::seconds(100)), qt::all_threads);
  std::thread sleeper([] { std::this_thread::sleep_for(1s); });
  EXPECT_TRUE(shared.await_waiting(1, 10s));
  shared.advance(1s);
  sleeper.join();
}

// ---- An advance racing a condition wait ---------------------------------------------------

// advance() right after the waiter is linked, before it sleeps in the real
// wait: no round may wait for a backstop (once 100 ms, in 1 to 89 of 2000).
TEST(AdvanceRacingAConditionWait, NeverLeavesTheWaiterAsleep) {
  qt::frozen<qc::steady_clock> clock(qc::steady_clock::time_point(qc::seconds(100)), qt::all_threads);
  // valgrind makes each round a thousand times slower: fewer rounds there.
  const char* preload = std::getenv("LD_PRELOAD");
  const bool valgrind = preload != nullptr && std::strstr(preload, "vgpreload") != nullptr;
  long slowest = 0;
  for (int round = 0; round < (valgrind ? 100 : 2000); ++round) {
    std::mutex m;
    std::condition_variable cv;
    std::thread waiter([&] {
      std::unique_lock<std::mutex> lock(m);
      (void)cv.wait_for(lock, 1s);
    });
    // Looks as often as it can, and lets others run now and then (valgrind
    // runs one thread at a time, and a spin would starve the waiter there).
    for (int looks = 1; clock.waiting() < 1; ++looks) {
      if (looks % 64 == 0) std::this_thread::yield();
    }
    const long start = real_ns();
    clock.advance(1s);
    waiter.join();
    slowest = std::max(slowest, real_ns() - start);
  }
  EXPECT_LT(slowest, 90000000L);
}

}  // namespace

// ---- A thread cancelled in a held sleep ------------------------------------------------

// Its wait leaves the companion's list during the unwind, under the same lock
// as every look at the list (ThreadSanitizer once saw a race there).
TEST(CancelledInAHeldSleep, LeavesTheListUnderTheLock) {
#if defined(_LIBCPP_VERSION)
  // Debian's libc++abi personality, given glibc's forced unwind by libgcc,
  // calls LLVM libunwind's _Unwind_GetLanguageSpecificData with libgcc's
  // context and crashes in any frame with a cleanup (the held sleep's).
  GTEST_SKIP() << "a cancellation through C++ cleanups crashes Debian's libc++abi";
#endif
  qt::frozen<qc::steady_clock> clock(qc::steady_clock::time_point(qc::seconds(100)), qt::all_threads);
  for (int round = 0; round < 20; ++round) {
    pthread_t t;
    ASSERT_EQ(::pthread_create(
                  &t, nullptr,
                  [](void*) -> void* {
                    // sleep(): no local of this frame for a cancellation's unwind
                    // to leave poisoned, which AddressSanitizer would report.
                    (void)::sleep(10);
                    return nullptr;
                  },
                  nullptr),
              0);
    clock.await_waiting(1);
    ASSERT_EQ(::pthread_cancel(t), 0);
    std::atomic<bool> joined{false};
    std::thread looker([&] {
      while (!joined.load()) {
        (void)clock.waiting();
        std::this_thread::yield();  // under valgrind, one thread runs at a time
      }
    });
    void* result = nullptr;
    ASSERT_EQ(::pthread_join(t, &result), 0);
    joined.store(true);
    looker.join();
    EXPECT_EQ(result, PTHREAD_CANCELED);
    EXPECT_EQ(clock.waiting(), 0U);
  }
}
