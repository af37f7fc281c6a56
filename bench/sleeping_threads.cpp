// The per-thread clocks and the process clocks while 0, 1, 16 or 256 other
// threads of the process are alive and asleep (besides the one whose clock
// thread_cpu_clock reads): times(), CLOCK_PROCESS_CPUTIME_ID and
// getrusage(RUSAGE_SELF) account for every thread of the process,
// CLOCK_THREAD_CPUTIME_ID and RUSAGE_THREAD for one. Named
// "sleepers/<clock>/<read>/<sleepers>"; now() beside the bare call.

#include "bench_clocks.hpp"

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Threads that block on a condition variable from construction until
// destruction; the constructor returns once every one of them waits.
class sleepers {
public:
  explicit sleepers(std::size_t count) {
    threads_.reserve(count);
    for (std::size_t i = 0; i < count; ++i) threads_.emplace_back([this] { sleep(); });
    std::unique_lock<std::mutex> lock(mutex_);
    all_asleep_.wait(lock, [this] { return asleep_ == threads_.size(); });
  }
  sleepers(const sleepers&) = delete;
  sleepers& operator=(const sleepers&) = delete;
  ~sleepers() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      wake_ = true;
    }
    wake_up_.notify_all();
    for (auto& t : threads_) t.join();
  }

private:
  void sleep() {
    std::unique_lock<std::mutex> lock(mutex_);
    ++asleep_;
    all_asleep_.notify_one();
    wake_up_.wait(lock, [this] { return wake_; });
  }

  std::mutex mutex_;
  std::condition_variable all_asleep_;
  std::condition_variable wake_up_;
  std::size_t asleep_ = 0;
  bool wake_ = false;
  std::vector<std::thread> threads_;
};

bool register_sleepers() {
  for (const auto& c : quendra_bench::all_clocks()) {
    if (c.vdso) continue;  // reads in user space see no other thread
    quendra_bench::for_each_read(c, [&c](const char* read, quendra_bench::loop fn) {
      if (std::string(read) != "now" && std::string(read) != "bare") return;
      const std::string name = std::string("sleepers/") + c.name + "/" + read;
      benchmark::RegisterBenchmark(name.c_str(), [fn](benchmark::State& state) {
        const sleepers others(static_cast<std::size_t>(state.range(0)));
        fn(state);
      })->Arg(0)->Arg(1)->Arg(16)->Arg(256);
    });
  }
  return true;
}

const bool registered = register_sleepers();

}  // namespace
