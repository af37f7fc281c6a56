// One virtual time for every thread of a test. Each scenario runs twice: in
// real time, with a unit of 100 ms, and in virtual time, with a unit of one
// second; both must give the same events in the same order, and the virtual
// run the exact times, in a small part of the real time.

#include <quendra/chrono/testing.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <functional>
#include <future>
#include <latch>
#include <mutex>
#include <semaphore>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <semaphore.h>
#include <sys/epoll.h>
#include <sys/select.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qc = quendra::chrono;
namespace qt = quendra::chrono::testing;
using namespace std::chrono_literals;

namespace {

const qc::steady_clock::time_point start_steady{qc::seconds(1000)};
const qc::system_clock::time_point start_system{qc::seconds(1700000000)};

// CLOCK_BOOTTIME is virtual in a member: the thread CPU clock is not.
long thread_cpu_ns() {
  timespec ts{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec * 1000000000L + ts.tv_nsec;
}

// The real time, read in a thread that is no member.
long real_ns() {
  long ns = 0;
  std::thread([&ns] {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    ns = ts.tv_sec * 1000000000L + ts.tv_nsec;
  }).join();
  return ns;
}

// A thread that is no member: started before the virtual time, running what
// it is given.
class outsider {
public:
  outsider() : thread_([this] { serve(); }) {}
  ~outsider() {
    run([this] { done_ = true; });
    thread_.join();
  }
  void run(std::function<void()> job) {
    std::unique_lock<std::mutex> lock(m_);
    job_ = std::move(job);
    cv_.notify_all();
    cv_.wait(lock, [this] { return !job_; });
  }
  void post(std::function<void()> job) {
    const std::lock_guard<std::mutex> lock(m_);
    later_ = std::move(job);
    cv_.notify_all();
  }

private:
  void serve() {
    std::unique_lock<std::mutex> lock(m_);
    while (!done_) {
      cv_.wait(lock, [this] { return job_ || later_; });
      if (later_) {
        auto job = std::move(later_);
        later_ = nullptr;
        lock.unlock();
        job();
        lock.lock();
      }
      if (job_) {
        job_();
        job_ = nullptr;
        cv_.notify_all();
      }
    }
  }
  std::mutex m_;
  std::condition_variable cv_;
  std::function<void()> job_;
  std::function<void()> later_;
  bool done_ = false;
  std::thread thread_;
};

// ---- Event logs ---------------------------------------------------------------

struct event {
  std::string what;
  long tenths;  // tenths of the unit since the scenario began
  bool operator==(const event&) const = default;
};

void PrintTo(const event& e, std::ostream* os) { *os << e.what << "@" << e.tenths; }

class event_log {
public:
  explicit event_log(std::chrono::nanoseconds unit) : unit_(unit), start_(std::chrono::steady_clock::now()) {}
  void add(const std::string& what) {
    const auto since = std::chrono::steady_clock::now() - start_;
    const std::lock_guard<std::mutex> lock(m_);
    events_.push_back({what, static_cast<long>(since * 10 / unit_)});
  }
  std::vector<event> events() {
    const std::lock_guard<std::mutex> lock(m_);
    return events_;
  }
  std::chrono::nanoseconds unit() const { return unit_; }

private:
  std::chrono::nanoseconds unit_;
  std::chrono::steady_clock::time_point start_;
  std::mutex m_;
  std::vector<event> events_;
};

using scenario = void (*)(event_log&);

// A worker flushes every unit until told to stop; the test lets 3.5 units pass.
void periodic_flusher(event_log& log) {
  const auto unit = log.unit();
  std::mutex m;
  std::condition_variable cv;
  bool stop = false;
  std::thread flusher([&] {
    std::unique_lock<std::mutex> lock(m);
    while (!cv.wait_for(lock, unit, [&] { return stop; })) log.add("flush");
  });
  std::this_thread::sleep_for(unit * 35 / 10);
  {
    const std::lock_guard<std::mutex> lock(m);
    stop = true;
  }
  cv.notify_one();
  flusher.join();
  log.add("stopped");
}

// A producer makes an item every unit; a consumer waits for each, untimed.
void producer_consumer(event_log& log) {
  const auto unit = log.unit();
  std::mutex m;
  std::condition_variable cv;
  std::deque<int> items;
  std::thread consumer([&] {
    for (int got = 0; got < 3; ++got) {
      std::unique_lock<std::mutex> lock(m);
      cv.wait(lock, [&] { return !items.empty(); });
      const int item = items.front();
      items.pop_front();
      lock.unlock();
      log.add("consumed " + std::to_string(item));
    }
  });
  for (int i = 1; i <= 3; ++i) {
    std::this_thread::sleep_for(unit);
    {
      const std::lock_guard<std::mutex> lock(m);
      items.push_back(i);
    }
    cv.notify_one();
  }
  consumer.join();
}

// A pool of three threads runs three tasks given at once; the test waits on
// their futures.
void thread_pool(event_log& log) {
  const auto unit = log.unit();
  std::mutex m;
  std::condition_variable cv;
  std::deque<std::packaged_task<int()>> tasks;
  bool closing = false;
  std::vector<std::thread> pool;
  for (int i = 0; i < 3; ++i) {
    pool.emplace_back([&] {
      for (;;) {
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [&] { return closing || !tasks.empty(); });
        if (tasks.empty()) return;
        auto task = std::move(tasks.front());
        tasks.pop_front();
        lock.unlock();
        task();
      }
    });
  }
  std::vector<std::future<int>> results;
  for (int units : {3, 1, 2}) {
    std::packaged_task<int()> task([&log, unit, units] {
      std::this_thread::sleep_for(unit * units);
      log.add("task of " + std::to_string(units));
      return units;
    });
    results.push_back(task.get_future());
    const std::lock_guard<std::mutex> lock(m);
    tasks.push_back(std::move(task));
  }
  cv.notify_all();
  int sum = 0;
  for (auto& r : results) sum += r.get();
  log.add("all done: " + std::to_string(sum));
  {
    const std::lock_guard<std::mutex> lock(m);
    closing = true;
  }
  cv.notify_all();
  for (auto& t : pool) t.join();
}

// Each thread sleeps one unit, then starts the next.
void chained_starts(event_log& log) {
  const auto unit = log.unit();
  std::function<void(int)> link = [&](int depth) {
    std::this_thread::sleep_for(unit);
    log.add("link " + std::to_string(depth));
    if (depth < 3) std::thread(link, depth + 1).join();
  };
  std::thread(link, 1).join();
  log.add("joined");
}

// Two workers sleep with a lock held: a lock() of one, and a condition's
// timed wait, which must take the other again, wait for them.
void sleeping_with_a_lock(event_log& log) {
  const auto unit = log.unit();
  std::mutex m;
  std::mutex cm;
  std::condition_variable cv;
  std::atomic<bool> locked{false};
  std::thread sleeper([&] {
    const std::lock_guard<std::mutex> lock(m);
    locked.store(true);
    std::this_thread::sleep_for(unit * 2);
    log.add("sleeper unlocks");
  });
  std::thread waiter([&] {
    std::unique_lock<std::mutex> lock(cm);
    std::thread cm_sleeper([&] {
      const std::lock_guard<std::mutex> held(cm);  // once the wait below lets it go
      std::this_thread::sleep_for(unit * 3 / 2);
    });
    const bool timed_out = cv.wait_for(lock, unit) == std::cv_status::timeout;
    log.add(timed_out ? "wait timed out" : "wait notified");
    lock.unlock();
    cm_sleeper.join();
  });
  std::this_thread::sleep_for(unit);
  {
    const std::lock_guard<std::mutex> lock(m);
    log.add("main locked");
  }
  sleeper.join();
  waiter.join();
}

#if defined(__GLIBCXX__)
// libstdc++ makes C++20's waits of futex waits. (libc++ 14 reads the clock in
// a loop until 64 us have passed before it waits on a futex: in virtual
// time, where a busy loop never sees the clock move, it spins.)
void semaphore_timeout(event_log& log) {
  std::counting_semaphore<> sem(0);
  log.add(sem.try_acquire_for(log.unit()) ? "acquired" : "semaphore timed out");
}

void futex_waits(event_log& log) {
  const auto unit = log.unit();
  std::counting_semaphore<> sem(0);
  std::thread releaser([&] {
    std::this_thread::sleep_for(unit);
    sem.release();
  });
  sem.acquire();
  log.add("acquired");
  releaser.join();

  std::latch ready(2);
  std::atomic<int> flag{0};
  std::barrier meet(2);
  std::thread a([&] {
    std::this_thread::sleep_for(unit);
    ready.count_down();
    meet.arrive_and_wait();
  });
  std::thread b([&] {
    std::this_thread::sleep_for(unit * 2);
    ready.count_down();
    std::this_thread::sleep_for(unit);
    flag.store(1);
    flag.notify_one();
    meet.arrive_and_wait();
  });
  ready.wait();
  log.add("latch open");
  flag.wait(0);
  log.add("atomic changed");
  a.join();
  b.join();
}
#endif

// A future's waits: a futex with libstdc++, a condition with libc++.
void future_waits(event_log& log) {
  const auto unit = log.unit();
  std::promise<int> later;
  std::future<int> f = later.get_future();
  log.add(f.wait_for(unit) == std::future_status::timeout ? "future timed out" : "future ready");
  std::thread setter([&] {
    std::this_thread::sleep_for(unit);
    later.set_value(1);
  });
  log.add(f.wait_for(unit * 5) == std::future_status::ready ? "future ready" : "future timed out");
  setter.join();
}

int ms_of(std::chrono::nanoseconds d) { return static_cast<int>(d / 1ms); }

// poll, select and epoll_wait: timeouts, and a descriptor made ready.
void descriptor_waits(event_log& log) {
  const auto unit = log.unit();
  int p[2];
  ASSERT_EQ(::pipe2(p, O_CLOEXEC), 0);
  std::thread writer([&] {
    std::this_thread::sleep_for(unit * 2);
    const char c = 'x';
    ASSERT_EQ(::write(p[1], &c, 1), 1);
  });
  pollfd pf{p[0], POLLIN, 0};
  log.add("poll " + std::to_string(::poll(&pf, 1, ms_of(unit))));
  log.add("poll " + std::to_string(::poll(&pf, 1, ms_of(unit * 5))));
  writer.join();
  char c = 0;
  ASSERT_EQ(::read(p[0], &c, 1), 1);

  const int ep = ::epoll_create1(EPOLL_CLOEXEC);
  epoll_event want{};
  want.events = EPOLLIN;
  ASSERT_EQ(::epoll_ctl(ep, EPOLL_CTL_ADD, p[0], &want), 0);
  epoll_event got[2];
  log.add("epoll_wait " + std::to_string(::epoll_wait(ep, got, 2, ms_of(unit * 3))));
  fd_set r;
  FD_ZERO(&r);
  FD_SET(p[0], &r);
  timeval t{static_cast<time_t>(unit / 1s), static_cast<long>(unit % 1s / 1us)};
  log.add("select " + std::to_string(::select(p[0] + 1, &r, nullptr, nullptr, &t)));
  ::close(ep);
  ::close(p[0]);
  ::close(p[1]);
}

bool under_valgrind() {
  const char* preload = std::getenv("LD_PRELOAD");
  return preload != nullptr && std::string(preload).find("vgpreload") != std::string::npos;
}

struct scenario_case {
  const char* name;
  scenario run;
  std::vector<event> expected;
};

const scenario_case scenarios[] = {
    {"periodic flusher", periodic_flusher, {{"flush", 10}, {"flush", 20}, {"flush", 30}, {"stopped", 35}}},
    {"producer and consumer",
     producer_consumer,
     {{"consumed 1", 10}, {"consumed 2", 20}, {"consumed 3", 30}}},
    {"thread pool",
     thread_pool,
     {{"task of 1", 10}, {"task of 2", 20}, {"task of 3", 30}, {"all done: 6", 30}}},
    {"chained thread starts", chained_starts, {{"link 1", 10}, {"link 2", 20}, {"link 3", 30}, {"joined", 30}}},
    {"a worker sleeping with a lock held",
     sleeping_with_a_lock,
     {{"wait timed out", 15}, {"sleeper unlocks", 20}, {"main locked", 20}}},
#if defined(__GLIBCXX__)
    {"a semaphore's timeout", semaphore_timeout, {{"semaphore timed out", 10}}},
    {"futex waits", futex_waits, {{"acquired", 10}, {"latch open", 30}, {"atomic changed", 40}}},
#endif
    {"a future's waits", future_waits, {{"future timed out", 10}, {"future ready", 20}}},
    {"descriptor waits", descriptor_waits, {{"poll 0", 10}, {"poll 1", 20}, {"epoll_wait 0", 50}, {"select 0", 60}}},
};

std::vector<std::string> names_of(const std::vector<event>& events) {
  std::vector<std::string> names;
  for (const event& e : events) names.push_back(e.what);
  return names;
}

TEST(VirtualTime, EveryScenarioGivesTheEventsOfRealTimeAtTheirExactTimes) {
  for (const scenario_case& s : scenarios) {
    SCOPED_TRACE(s.name);
    std::vector<event> in_virtual_time;
    const long real_start = real_ns();
    {
      const qt::virtual_time vt(start_steady, start_system);
      event_log log(1s);
      s.run(log);
      in_virtual_time = log.events();
    }
    EXPECT_EQ(in_virtual_time, s.expected);
    EXPECT_LT(real_ns() - real_start, 2000000000L) << "seconds of virtual time took that long in real time";
    if (under_valgrind()) continue;  // its one-at-a-time scheduling blurs 100 ms
    event_log real_log(100ms);
    s.run(real_log);
    EXPECT_EQ(names_of(real_log.events()), names_of(s.expected)) << "the same scenario in real time";
  }
}

// frozen(tp, all_threads, auto_advance) moves its held time by the same rule,
// with the same members: no wait jumps the time before the others wait (the
// periodic flusher once flushed never, the main thread's sleep jumping the
// time before the flusher began its wait).
TEST(FrozenAllThreadsAutoAdvance, EveryScenarioGivesTheEventsAtTheirExactTimes) {
  for (const scenario_case& s : scenarios) {
    SCOPED_TRACE(s.name);
    std::vector<event> in_held_time;
    const long real_start = real_ns();
    {
      const qt::frozen<qc::steady_clock> clock(start_steady, qt::all_threads, qt::auto_advance);
      event_log log(1s);
      s.run(log);
      in_held_time = log.events();
    }
    EXPECT_EQ(in_held_time, s.expected);
    EXPECT_LT(real_ns() - real_start, 2000000000L);
  }
}

// A member that runs holds the time: the sleep of another ends only after it.
TEST(VirtualTime, AThreadLeftBusyHoldsTheTime) {
  const qt::virtual_time vt(start_steady, start_system);
  std::atomic<bool> worker_done{false};
  qc::steady_clock::time_point seen_before;
  qc::steady_clock::time_point seen_after;
  std::thread worker([&] {
    seen_before = qc::steady_clock::now();
    const long cpu = thread_cpu_ns();
    while (thread_cpu_ns() - cpu < 20000000L) {
    }
    seen_after = qc::steady_clock::now();
    worker_done.store(true);
  });
  std::this_thread::sleep_for(1s);
  EXPECT_TRUE(worker_done.load()) << "the time moved while a member ran";
  worker.join();
  EXPECT_EQ(seen_before, start_steady);
  EXPECT_EQ(seen_after, start_steady);
  EXPECT_EQ(qc::steady_clock::now(), start_steady + qc::seconds(1));
}

TEST(VirtualTime, ClocksOfAMemberMoveTogetherAndOthersStayReal) {
  outsider other;
  const long real_start = real_ns();
  const qt::virtual_time vt(start_steady, start_system);
  EXPECT_EQ(vt.members(), 1U);
  std::this_thread::sleep_for(90s);
  const qc::nanoseconds moved(90000000000L);
  EXPECT_EQ(qc::steady_clock::now(), start_steady + moved);
  EXPECT_EQ(qc::system_clock::now(), start_system + moved);
  EXPECT_EQ(vt.steady_now(), start_steady + moved);
  EXPECT_EQ(vt.system_now(), start_system + moved);
  EXPECT_EQ(::time(nullptr), 1700000090);
  timeval tv{};
  ASSERT_EQ(::gettimeofday(&tv, nullptr), 0);
  EXPECT_EQ(tv.tv_sec, 1700000090);
  for (clockid_t id : {CLOCK_MONOTONIC_RAW, CLOCK_MONOTONIC_COARSE, CLOCK_BOOTTIME}) {
    timespec ts{};
    ASSERT_EQ(::clock_gettime(id, &ts), 0);
    EXPECT_EQ(ts.tv_sec, 1090);
  }
  timespec coarse{};
  ASSERT_EQ(::clock_gettime(CLOCK_REALTIME_COARSE, &coarse), 0);
  EXPECT_EQ(coarse.tv_sec, 1700000090);
  // A thread that no member started reads and sleeps in real time.
  long outside_read = 0;
  other.run([&] {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    outside_read = ts.tv_sec * 1000000000L + ts.tv_nsec;
    std::this_thread::sleep_for(5ms);
  });
  EXPECT_GE(outside_read, real_start);
  EXPECT_LT(outside_read - real_start, 60000000000L);
  EXPECT_EQ(vt.members(), 1U);
}

TEST(VirtualTime, AwaitIdleReturnsOnceEveryOtherMemberWaits) {
  const qt::virtual_time vt(start_steady, start_system);
  std::mutex m;
  std::condition_variable cv;
  bool go = false;
  std::atomic<bool> spin{true};
  std::thread worker([&] {
    while (spin.load()) {
    }
    std::unique_lock<std::mutex> lock(m);
    cv.wait(lock, [&] { return go; });
  });
  EXPECT_EQ(vt.members(), 2U);
  EXPECT_FALSE(vt.await_idle(20ms)) << "a member that runs is not idle";
  spin.store(false);
  vt.await_idle();
  EXPECT_EQ(vt.idle(), 1U);
  EXPECT_TRUE(vt.await_idle(1s));
  EXPECT_EQ(qc::steady_clock::now(), start_steady);
  {
    const std::lock_guard<std::mutex> lock(m);
    go = true;
  }
  cv.notify_one();
  worker.join();
  EXPECT_EQ(vt.members(), 1U);
}

TEST(VirtualTime, TheDestructorWaitsForEveryMemberInVirtualTime) {
  std::atomic<bool> worker_done{false};
  qc::steady_clock::time_point worker_saw;
  const long real_start = real_ns();
  {
    const qt::virtual_time vt(start_steady, start_system);
    std::thread([&] {
      std::this_thread::sleep_for(1h);
      worker_saw = qc::steady_clock::now();
      worker_done.store(true);
    }).detach();
  }
  EXPECT_TRUE(worker_done.load());
  EXPECT_EQ(worker_saw, start_steady + qc::seconds(3600));
  EXPECT_LT(real_ns() - real_start, 2000000000L);
  // The thread reads real time again.
  EXPECT_NE(qc::steady_clock::now(), start_steady + qc::seconds(3600));
}

TEST(VirtualTime, OneAtATimeAndNotWithAFrozenScopeOfEveryThread) {
  {
    const qt::virtual_time vt;
    EXPECT_THROW(qt::virtual_time second, std::logic_error);
    EXPECT_THROW(qt::frozen<qc::steady_clock> f(start_steady, qt::all_threads), std::logic_error);
    EXPECT_THROW(qt::frozen<qc::system_clock> f(start_system, qt::all_threads, qt::auto_advance), std::logic_error);
    // A frozen scope of the member itself acts on top of the virtual time.
    const qt::frozen<qc::steady_clock> mine(start_steady);
    EXPECT_EQ(qc::steady_clock::now(), start_steady);
  }
  {
    const qt::frozen<qc::steady_clock> f(start_steady, qt::all_threads);
    EXPECT_THROW(qt::virtual_time vt, std::logic_error);
  }
  EXPECT_THROW(qt::virtual_time vt(qc::steady_clock::time_point(qc::seconds(-1)), start_system), std::out_of_range);
}

// A child forked by a member has only the forking thread, and no virtual
// time: it reads and sleeps in real time.
TEST(VirtualTime, AForkedChildLeavesIt) {
  if (under_valgrind()) GTEST_SKIP() << "valgrind checks the child's leaks, with its parent's threads gone";
  const qt::virtual_time vt(start_steady, start_system);
  std::this_thread::sleep_for(10s);
  const pid_t child = ::fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    const auto before = qc::steady_clock::now();
    std::this_thread::sleep_for(1ms);
    const auto after = qc::steady_clock::now();
    const bool real = before != start_steady + qc::seconds(10) && after - before >= qc::milliseconds(1);
    ::_exit(real ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(qc::steady_clock::now(), start_steady + qc::seconds(10));
}

// Every member waiting, none with a deadline: a report on standard error,
// and the wait goes on (here a thread outside ends it).
class DeadlockReport : public ::testing::Test {
protected:
  void SetUp() override { ::setenv("QUENDRA_TESTING_DEADLOCK_REPORT_MS", "50", 1); }
  void TearDown() override { ::unsetenv("QUENDRA_TESTING_DEADLOCK_REPORT_MS"); }
};

TEST_F(DeadlockReport, NamesEveryMemberAndTheCallItWaitsIn) {
  outsider other;
  sem_t s;
  ASSERT_EQ(::sem_init(&s, 0, 0), 0);
  ::testing::internal::CaptureStderr();
  {
    const qt::virtual_time vt(start_steady, start_system);
    std::mutex m;
    std::condition_variable cv;
    bool go = false;
    std::thread worker([&] {
      ::pthread_setname_np(::pthread_self(), "stuck-worker");
      std::unique_lock<std::mutex> lock(m);
      cv.wait(lock, [&] { return go; });
    });
    other.post([&s] {
      std::this_thread::sleep_for(300ms);
      ::sem_post(&s);
    });
    ASSERT_EQ(::sem_wait(&s), 0);
    {
      const std::lock_guard<std::mutex> lock(m);
      go = true;
    }
    cv.notify_one();
    worker.join();
  }
  const std::string report = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(report.find("virtual time stands still"), std::string::npos) << report;
  EXPECT_NE(report.find("(stuck-worker) waits in pthread_cond_wait"), std::string::npos) << report;
  EXPECT_NE(report.find("waits in sem_wait"), std::string::npos) << report;
  EXPECT_EQ(report.find("virtual time stands still"), report.rfind("virtual time stands still")) << "one report";
  ::sem_destroy(&s);
}

TEST_F(DeadlockReport, TheDestructorAbortsOnAMemberThatNeverEnds) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        const qt::virtual_time vt(start_steady, start_system);
        std::thread([] {
          std::mutex m;
          std::condition_variable cv;
          std::unique_lock<std::mutex> lock(m);
          cv.wait(lock, [] { return false; });
        }).detach();
      },
      "waits in ~virtual_time");
}

}  // namespace
