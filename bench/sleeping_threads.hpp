#ifndef QUENDRA_BENCH_SLEEPING_THREADS_HPP
#define QUENDRA_BENCH_SLEEPING_THREADS_HPP

// Threads that do nothing while a benchmark runs, so that it runs in a
// process of so many threads.

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace quendra_bench {

// `n` - 1 threads beside the caller, asleep until the object ends.
class sleeping_threads {
public:
  explicit sleeping_threads(int n) {
    for (int i = 1; i < n; ++i) threads_.emplace_back([this] {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [this] { return stop_; });
      });
  }
  sleeping_threads(const sleeping_threads&) = delete;
  sleeping_threads& operator=(const sleeping_threads&) = delete;
  ~sleeping_threads() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
  }

private:
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace quendra_bench

#endif
