// timeouts_test.cpp: a timeout and a retry with back-off, tested without waiting.
#include <quendra/chrono.hpp>
#include <quendra/chrono/testing.hpp>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace qc = quendra::chrono;
namespace qs = quendra::system;
namespace qt = quendra::chrono::testing;
using namespace std::chrono_literals;

// The code under test: waits up to 5 s for a job.
class job_queue {
public:
  bool wait_for_job() {
    std::unique_lock<std::mutex> lock(m_);
    return cv_.wait_for(lock, 5s, [this] { return pending_; });
  }
  void post() {
    {
      const std::lock_guard<std::mutex> lock(m_);
      pending_ = true;
    }
    cv_.notify_one();
  }

private:
  std::mutex m_;
  std::condition_variable cv_;
  bool pending_ = false;
};

const qc::steady_clock::time_point t0{qc::seconds(100)};

TEST(JobQueue, GivesUpAfterFiveSeconds) {
  qt::frozen<qc::steady_clock> clock{t0, qt::all_threads};
  job_queue queue;
  bool got = true;
  std::thread worker([&] { got = queue.wait_for_job(); });
  clock.await_waiting(1);  // the worker now sleeps in the held time
  clock.advance(qc::milliseconds(4999));
  EXPECT_EQ(clock.waiting(), 1U);  // not yet
  clock.advance(qc::milliseconds(1));
  worker.join();
  EXPECT_FALSE(got);
}

TEST(JobQueue, TakesAJobPostedInTime) {
  qt::frozen<qc::steady_clock> clock{t0, qt::all_threads};
  job_queue queue;
  bool got = false;
  std::thread worker([&] { got = queue.wait_for_job(); });
  clock.await_waiting(1);
  queue.post();
  worker.join();
  EXPECT_TRUE(got);
}

TEST(JobQueue, AutoAdvanceTakesNoRealTime) {
  const qt::frozen<qc::steady_clock> clock{t0, qt::auto_advance};
  job_queue queue;
  EXPECT_FALSE(queue.wait_for_job());  // at once: the held time jumps to the deadline
  EXPECT_EQ(qc::steady_clock::now(), t0 + qc::seconds(5));
}

// The code under test: a time stamp, retried with back-off while the clock is busy.
qs::error_code stamp(qc::system_clock::time_point& out) {
  qs::error_code ec;
  for (auto pause = 10ms; pause <= 1s; pause *= 2) {
    out = qc::system_clock::now(ec);
    if (ec.value() != EAGAIN) break;
    std::this_thread::sleep_for(pause);
  }
  return ec;
}

TEST(Stamp, RecoversAfterTwoFailures) {
  const qt::frozen<qc::steady_clock> sleeps{t0, qt::auto_advance};
  const qt::failing<qc::system_clock> busy(EAGAIN, 0, 2);  // two failures, then good reads
  qc::system_clock::time_point t;
  EXPECT_FALSE(stamp(t));
  EXPECT_EQ(qc::steady_clock::now(), t0 + qc::milliseconds(10 + 20));  // slept in held time
}

TEST(Stamp, GivesUpWhenTheClockStaysBusy) {
  const qt::frozen<qc::steady_clock> sleeps{t0, qt::auto_advance};
  const qt::failing<qc::system_clock> busy(EAGAIN);
  qc::system_clock::time_point t;
  EXPECT_EQ(stamp(t).value(), EAGAIN);
  EXPECT_EQ(qc::steady_clock::now(), t0 + qc::milliseconds(10 + 20 + 40 + 80 + 160 + 320 + 640));
}
