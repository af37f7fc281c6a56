// The cost of the testing companion to a test program that links it and arms
// nothing. Built twice, with and without the companion; bench/testing_report.py
// runs the two side by side and reports each read's ratio. The linked build
// also times the bare call through the companion beside the C library's own
// function, found with dlsym, in the same process.

#include <quendra/chrono/process_cpu_clocks.hpp>
#include <quendra/chrono/system_clocks.hpp>
#include <quendra/chrono/thread_clock.hpp>
#include <quendra/chrono/thread_cpu_clock.hpp>
#include <quendra/chrono/usage_clocks.hpp>

#include <benchmark/benchmark.h>

#include "bench_clocks.hpp"  // now<> and now_ec<>, the reads every suite times

#include <cerrno>
#include <ctime>
#include <mutex>

#include <poll.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <unistd.h>

#ifdef QUENDRA_BENCH_COMPANION
#include <quendra/chrono/testing.hpp>

#include <dlfcn.h>
#endif

namespace qc = quendra::chrono;

namespace {

using quendra_bench::now;
using quendra_bench::now_ec;

void thread_cpu_now(benchmark::State& state) {
  const qc::thread_cpu_clock clock = qc::thread_cpu_clock::this_thread();
  for (auto _ : state) benchmark::DoNotOptimize(clock.now());
}

BENCHMARK(now<qc::steady_clock>)->Name("steady_clock/now");
BENCHMARK(now_ec<qc::steady_clock>)->Name("steady_clock/now_ec");
BENCHMARK(now<qc::system_clock>)->Name("system_clock/now");
BENCHMARK(now<qc::thread_clock>)->Name("thread_clock/now");
BENCHMARK(now<qc::process_cpu_clock>)->Name("process_cpu_clock/now");
BENCHMARK(now<qc::process_usage_clock>)->Name("process_usage_clock/now");
BENCHMARK(thread_cpu_now)->Name("thread_cpu_clock/now");

// The calls that the companion passes on with one flag test when nothing is
// armed: a lock and unlock pair of std::mutex (pthread_mutex_lock), time(),
// gettimeofday(), a syscall() and a poll() that waits not.
void mutex_pair(benchmark::State& state) {
  std::mutex m;
  for (auto _ : state) {
    m.lock();
    m.unlock();
    benchmark::ClobberMemory();
  }
}
void time_call(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(::time(nullptr));
}
void gettimeofday_call(benchmark::State& state) {
  for (auto _ : state) {
    timeval tv;
    benchmark::DoNotOptimize(::gettimeofday(&tv, nullptr));
    benchmark::DoNotOptimize(tv);
  }
}
void syscall_call(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(::syscall(SYS_getppid));
}
void poll_call(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(::poll(nullptr, 0, 0));
}

BENCHMARK(mutex_pair)->Name("std_mutex/lock_unlock");
BENCHMARK(time_call)->Name("time/call");
BENCHMARK(gettimeofday_call)->Name("gettimeofday/call");
BENCHMARK(syscall_call)->Name("syscall/getppid");
BENCHMARK(poll_call)->Name("poll/no_wait");

#ifdef QUENDRA_BENCH_COMPANION

// A test program arms something at some point: the companion is then linked
// in and bound, as in every real use.
const bool armed_once = [] {
  const quendra::chrono::testing::failing<qc::steady_clock> once(EPERM);
  return true;
}();

using gettime_fn = int (*)(clockid_t, timespec*);

template <bool ThroughCompanion>
void bare_monotonic(benchmark::State& state) {
  const gettime_fn call =
      ThroughCompanion ? &::clock_gettime : reinterpret_cast<gettime_fn>(::dlsym(RTLD_NEXT, "clock_gettime"));
  for (auto _ : state) {
    timespec ts;
    benchmark::DoNotOptimize(call(CLOCK_MONOTONIC, &ts));
    benchmark::DoNotOptimize(ts);
  }
}

BENCHMARK(bare_monotonic<false>)->Name("bare_monotonic/libc");
BENCHMARK(bare_monotonic<true>)->Name("bare_monotonic/companion");

using lock_fn = int (*)(pthread_mutex_t*);

template <bool ThroughCompanion>
void bare_mutex_pair(benchmark::State& state) {
  const lock_fn lock =
      ThroughCompanion ? &::pthread_mutex_lock : reinterpret_cast<lock_fn>(::dlsym(RTLD_NEXT, "pthread_mutex_lock"));
  pthread_mutex_t m = PTHREAD_MUTEX_INITIALIZER;
  for (auto _ : state) {
    benchmark::DoNotOptimize(lock(&m));
    benchmark::DoNotOptimize(::pthread_mutex_unlock(&m));
  }
}

BENCHMARK(bare_mutex_pair<false>)->Name("bare_mutex_pair/libc");
BENCHMARK(bare_mutex_pair<true>)->Name("bare_mutex_pair/companion");

#endif

}  // namespace
