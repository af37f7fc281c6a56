// How long a wait blocked in held time takes to end once the held time
// reaches its deadline: the real time from just before advance() to the
// waiter's return, over 1000 wake-ups of each kind of wait; with
// QUENDRA_VIRTUAL_TIME, also the real time that each one-second sleep of a
// member of a virtual_time takes. Prints p50, p99 and max in microseconds.
// A plain program (not a benchmark suite): it reports a distribution.

#include <quendra/chrono/testing.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <thread>
#include <vector>

namespace qc = quendra::chrono;
namespace qt = quendra::chrono::testing;
using namespace std::chrono_literals;

namespace {

long real_ns() {
  timespec ts{};
  ::clock_gettime(CLOCK_BOOTTIME, &ts);  // held by no frozen scope
  return ts.tv_sec * 1000000000L + ts.tv_nsec;
}

void report(const char* what, std::vector<long> ns) {
  std::sort(ns.begin(), ns.end());
  const auto at = [&](std::size_t per_mille) { return static_cast<double>(ns[per_mille * (ns.size() - 1) / 1000]) / 1e3; };
  std::printf("%-32s p50 %8.1f us  p99 %8.1f us  max %8.1f us  (%zu)\n", what, at(500), at(990),
              static_cast<double>(ns.back()) / 1e3, ns.size());
}

template <class Wait>
void measure(const char* what, Wait wait) {
  qt::frozen<qc::steady_clock> clock(qc::steady_clock::time_point(qc::seconds(100)), qt::all_threads);
  std::vector<long> latencies;
  for (int i = 0; i < 1000; ++i) {
    std::atomic<long> ended{0};
    std::thread waiter([&] {
      wait();
      ended.store(real_ns());
    });
    clock.await_waiting(1);
    const long start = real_ns();
    clock.advance(1s);
    waiter.join();
    latencies.push_back(ended.load() - start);
  }
  report(what, latencies);
}

}  // namespace

int main() {
  std::mutex m;
  std::condition_variable cv;
  std::timed_mutex busy;
  busy.lock();
  measure("condition_variable::wait_for", [&] {
    std::unique_lock<std::mutex> lock(m);
    (void)cv.wait_for(lock, 1s);
  });
  measure("this_thread::sleep_for", [] { std::this_thread::sleep_for(1s); });
  measure("timed_mutex::try_lock_for", [&] { (void)busy.try_lock_for(1s); });
  busy.unlock();
#ifdef QUENDRA_VIRTUAL_TIME
  {
    const qt::virtual_time vt;
    std::vector<long> each;
    // CLOCK_TAI is real in a member, where the boot-time clock is virtual.
    const auto tai_ns = [] {
      timespec ts{};
      ::clock_gettime(CLOCK_TAI, &ts);
      return ts.tv_sec * 1000000000L + ts.tv_nsec;
    };
    std::thread member([&] {
      for (int i = 0; i < 1000; ++i) {
        const long start = tai_ns();
        std::this_thread::sleep_for(1s);
        each.push_back(tai_ns() - start);
      }
    });
    member.join();
    report("virtual_time: a 1 s sleep", each);
  }
#endif
  return 0;
}
