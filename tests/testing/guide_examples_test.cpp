// virtual_time_test.cpp: a worker's timeout, a periodic task and a thread pool, tested in virtual time.
// No driver thread and no real time; the last test is a frozen scope's first wait.

#include <quendra/chrono/testing.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace qc = quendra::chrono;
namespace qt = quendra::chrono::testing;
using namespace std::chrono_literals;

namespace {

// ---- The code under test --------------------------------------------------------

// Waits for a reply for up to 30 s.
class request {
public:
  bool wait_for_reply() {
    std::unique_lock<std::mutex> lock(m_);
    return cv_.wait_for(lock, 30s, [this] { return replied_; });
  }
  void reply() {
    {
      const std::lock_guard<std::mutex> lock(m_);
      replied_ = true;
    }
    cv_.notify_all();
  }

private:
  std::mutex m_;
  std::condition_variable cv_;
  bool replied_ = false;
};

// Calls `task` every `period` until stopped.
class periodic {
public:
  periodic(std::chrono::steady_clock::duration period, std::function<void()> task)
      : period_(period), task_(std::move(task)), thread_([this] { run(); }) {}
  ~periodic() {
    {
      const std::lock_guard<std::mutex> lock(m_);
      stop_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }

private:
  void run() {
    std::unique_lock<std::mutex> lock(m_);
    while (!cv_.wait_for(lock, period_, [this] { return stop_; })) task_();
  }
  std::chrono::steady_clock::duration period_;
  std::function<void()> task_;
  std::mutex m_;
  std::condition_variable cv_;
  bool stop_ = false;
  std::thread thread_;
};

// A fixed pool of threads that run what they are given.
class pool {
public:
  explicit pool(int threads) {
    for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { work(); });
  }
  ~pool() {
    {
      const std::lock_guard<std::mutex> lock(m_);
      closing_ = true;
    }
    cv_.notify_all();
    for (auto& t : threads_) t.join();
  }
  std::future<void> run(std::function<void()> job) {
    std::packaged_task<void()> task(std::move(job));
    std::future<void> done = task.get_future();
    {
      const std::lock_guard<std::mutex> lock(m_);
      jobs_.push_back(std::move(task));
    }
    cv_.notify_one();
    return done;
  }

private:
  void work() {
    for (;;) {
      std::unique_lock<std::mutex> lock(m_);
      cv_.wait(lock, [this] { return closing_ || !jobs_.empty(); });
      if (jobs_.empty()) return;
      auto job = std::move(jobs_.front());
      jobs_.pop_front();
      lock.unlock();
      job();
    }
  }
  std::mutex m_;
  std::condition_variable cv_;
  std::deque<std::packaged_task<void()>> jobs_;
  bool closing_ = false;
  std::vector<std::thread> threads_;
};

// ---- The guide's tests ------------------------------------------------------------

TEST(Guide, AWorkersTimeout) {
  const qt::virtual_time vt;
  const auto start = std::chrono::steady_clock::now();
  request r;
  bool replied = true;
  std::thread worker([&] { replied = r.wait_for_reply(); });
  worker.join();  // the worker's 30 s pass at once: every member waits
  EXPECT_FALSE(replied);
  EXPECT_EQ(std::chrono::steady_clock::now() - start, 30s);
}

TEST(Guide, APeriodicTask) {
  const qt::virtual_time vt;
  std::mutex m;
  std::vector<std::chrono::steady_clock::duration> runs;
  const auto start = std::chrono::steady_clock::now();
  {
    periodic flush(1s, [&] {
      const std::lock_guard<std::mutex> lock(m);
      runs.push_back(std::chrono::steady_clock::now() - start);
    });
    std::this_thread::sleep_for(3500ms);  // the test's own sleep lets the time pass
  }
  EXPECT_EQ(runs, (std::vector<std::chrono::steady_clock::duration>{1s, 2s, 3s}));
}

TEST(Guide, AThreadPool) {
  const qt::virtual_time vt;
  const auto start = std::chrono::steady_clock::now();
  pool workers(2);
  std::vector<std::future<void>> done;
  for (auto d : {3s, 1s, 2s}) done.push_back(workers.run([d] { std::this_thread::sleep_for(d); }));
  for (auto& f : done) f.get();
  // Two threads: 1 s and 3 s at once, then 2 s after the first.
  EXPECT_EQ(std::chrono::steady_clock::now() - start, 3s);
}

TEST(Guide, FirstWaitingExample) {
  qt::frozen<qc::steady_clock> clock(qc::steady_clock::now(), qt::all_threads);
  request r;
  bool replied = true;
  std::thread worker([&] { replied = r.wait_for_reply(); });
  // The worker waits in the held time (with all_threads); a worker whose
  // waits were real would make this false after 5 s instead of hanging.
  EXPECT_TRUE(clock.await_waiting(1, 5s));
  clock.advance(30s);
  worker.join();
  EXPECT_FALSE(replied);
}

}  // namespace
