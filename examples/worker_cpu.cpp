// A supervisor that watches its workers: a small thread pool runs tasks of
// uneven size, and the supervisor reads each worker's CPU time with
// thread_cpu_clock, from its own thread, before and after the batch. For a
// second batch two snapshots of every thread (thread_cpu_times) find the
// workers by themselves, and thread_cpu_report shows where the CPU went,
// thread by thread, under their names.

#include <quendra/chrono.hpp>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <pthread.h>

namespace qc = quendra::chrono;
namespace qs = quendra::system;

namespace {

// Work in user space, `rounds` steps of a shift-register generator.
std::uint64_t task(long rounds) {
  std::uint64_t x = 88172645463325252u + static_cast<std::uint64_t>(rounds);
  for (long i = 0; i < rounds; ++i) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
  }
  return x;
}

// Workers take tasks from one queue until it is closed and empty.
class pool {
public:
  explicit pool(int workers) {
    for (int i = 0; i < workers; ++i) {
      threads_.emplace_back([this] { work(); });
      // Names show in the thread report, in top -H and in a debugger.
      const std::string name = "pool-" + std::to_string(i);
      ::pthread_setname_np(threads_.back().native_handle(), name.c_str());
    }
  }
  pool(const pool&) = delete;
  pool& operator=(const pool&) = delete;
  ~pool() { close(); }

  void submit(long rounds) {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      tasks_.push_back(rounds);
    }
    ready_.notify_one();
  }

  // Waits until every task has been done; the workers stay alive.
  void drain() {
    std::unique_lock<std::mutex> lock(mutex_);
    idle_.wait(lock, [this] { return tasks_.empty() && busy_ == 0; });
  }

  void close() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      closed_ = true;
    }
    ready_.notify_all();
    for (std::thread& t : threads_)
      if (t.joinable()) t.join();
  }

  std::vector<qc::thread_cpu_clock> clocks() {
    std::vector<qc::thread_cpu_clock> result;
    for (std::thread& t : threads_) result.emplace_back(t.native_handle());
    return result;
  }

  std::uint64_t checksum() const { return checksum_; }

private:
  void work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      ready_.wait(lock, [this] { return closed_ || !tasks_.empty(); });
      if (tasks_.empty()) return;
      const long rounds = tasks_.front();
      tasks_.pop_front();
      ++busy_;
      lock.unlock();
      const std::uint64_t r = task(rounds);
      lock.lock();
      checksum_ ^= r;
      if (--busy_ == 0 && tasks_.empty()) idle_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable ready_;
  std::condition_variable idle_;
  std::deque<long> tasks_;
  int busy_ = 0;
  bool closed_ = false;
  std::uint64_t checksum_ = 0;
  std::vector<std::thread> threads_;
};

}  // namespace

int main() {
  constexpr int workers = 4;
  pool p(workers);
  const std::vector<qc::thread_cpu_clock> clocks = p.clocks();

  std::vector<qc::thread_cpu_clock::time_point> start;
  for (const qc::thread_cpu_clock& c : clocks) start.push_back(c.now(qs::throws()));
  const auto wall_start = qc::steady_clock::now();

  // Tasks of uneven size: a few large ones and many small ones.
  for (int i = 0; i < 40; ++i) p.submit(i % 8 == 0 ? 8'000'000 : 1'000'000);
  p.drain();

  // Read before the workers end: the clock of an ended thread reads nothing.
  std::vector<qc::thread_cpu_clock::duration> used;
  qc::thread_cpu_clock::duration total = qc::thread_cpu_clock::duration::zero();
  for (std::size_t i = 0; i < clocks.size(); ++i) {
    qs::error_code ec;
    const auto now = clocks[i].now(ec);
    if (ec) {
      std::cout << "worker " << i << ": " << ec.message() << '\n';
      return 1;
    }
    used.push_back(now - start[i]);
    total += used.back();
  }
  const auto wall = qc::steady_clock::now() - wall_start;

  std::cout << "checksum " << p.checksum() << ", wall " << qc::readable(wall) << ", CPU of all workers "
            << qc::readable(total) << '\n';
  if (total <= qc::thread_cpu_clock::duration::zero()) return 1;
  for (std::size_t i = 0; i < used.size(); ++i) {
    const double share = static_cast<double>(used[i].count()) / static_cast<double>(total.count());
    std::cout << "worker " << i << ": " << qc::readable(used[i]);
    std::printf("  %5.1f%% of the workers' CPU\n", 100.0 * share);
  }
  std::cout.flush();

  // The same without a clock per worker: every thread of the process, named.
  const auto batch_start = qc::steady_clock::now();
  const std::vector<qc::thread_cpu_sample> before = qc::thread_cpu_times(qs::throws());
  for (int i = 0; i < 40; ++i) p.submit(i % 8 == 0 ? 8'000'000 : 1'000'000);
  p.drain();
  const std::vector<qc::thread_cpu_sample> after = qc::thread_cpu_times(qs::throws());
  const qc::nanoseconds batch_wall = qc::steady_clock::now() - batch_start;
  p.close();
  std::cout << "second batch, thread by thread:\n" << qc::thread_cpu_report(before, after, batch_wall);

  // Every worker is there under its name, and together they did the work.
  int named = 0;
  qc::nanoseconds workers_cpu = qc::nanoseconds::zero();
  for (const qc::thread_cpu_sample& s : after) {
    if (s.name.rfind("pool-", 0) != 0) continue;
    ++named;
    for (const qc::thread_cpu_sample& b : before)
      if (b.tid == s.tid) workers_cpu += s.cpu - b.cpu;
  }
  return named == workers && workers_cpu > qc::nanoseconds::zero() ? 0 : 1;
}
