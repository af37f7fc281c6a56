#ifndef QUENDRA_BENCH_BENCH_CLOCKS_HPP
#define QUENDRA_BENCH_BENCH_CLOCKS_HPP

// The timed loops every suite shares: the library's three reads of a clock,
// the bare operating-system call each clock wraps and the std::chrono twin,
// one table row per clock, so that every suite times exactly the same code.

#include <quendra/chrono/process_cpu_clocks.hpp>
#include <quendra/chrono/system_clocks.hpp>
#include <quendra/chrono/thread_clock.hpp>
#include <quendra/chrono/thread_cpu_clock.hpp>
#include <quendra/chrono/usage_clocks.hpp>
#include <quendra/system/error_code.hpp>

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <ctime>
#include <thread>

#include <pthread.h>
#include <sys/resource.h>
#include <sys/times.h>
#include <unistd.h>

namespace quendra_bench {

using loop = void (*)(benchmark::State&);

template <clockid_t Id>
void bare_gettime(benchmark::State& state) {
  for (auto _ : state) {
    timespec ts;
    const int result = ::clock_gettime(Id, &ts);
    benchmark::DoNotOptimize(result);
    benchmark::DoNotOptimize(ts);
  }
}

// The bare call and the multiply-add that every read must add to it: tells the
// cost of the wrapping apart from the cost of producing one count.
template <clockid_t Id>
void bare_gettime_ns(benchmark::State& state) {
  for (auto _ : state) {
    timespec ts;
    if (::clock_gettime(Id, &ts) != 0) ts = timespec{};
    benchmark::DoNotOptimize(ts.tv_sec * 1000000000L + ts.tv_nsec);
  }
}

inline void bare_times(benchmark::State& state) {
  for (auto _ : state) {
    tms record;
    const clock_t elapsed = ::times(&record);
    benchmark::DoNotOptimize(elapsed);
    benchmark::DoNotOptimize(record);
  }
}

// The two calls of a getrusage clock's reading.
template <int Who>
void bare_usage(benchmark::State& state) {
  for (auto _ : state) {
    rusage usage;
    timespec real;
    const int got_usage = ::getrusage(Who, &usage);
    const int got_real = ::clock_gettime(CLOCK_MONOTONIC, &real);
    benchmark::DoNotOptimize(got_usage);
    benchmark::DoNotOptimize(got_real);
    benchmark::DoNotOptimize(usage);
    benchmark::DoNotOptimize(real);
  }
}

// Another thread of the process, asleep until the process ends: the one
// whose CPU clock the thread_cpu_clock loops read. Started once, before any
// benchmark runs, so every run sees the same number of threads.
inline std::thread::native_handle_type other_thread() {
  static const std::thread::native_handle_type handle = [] {
    std::thread sleeper([] {
      for (;;) ::pause();
    });
    const std::thread::native_handle_type h = sleeper.native_handle();
    sleeper.detach();
    return h;
  }();
  return handle;
}

inline clockid_t other_thread_clock_id() {
  static const clockid_t id = [] {
    clockid_t c{};
    ::pthread_getcpuclockid(other_thread(), &c);
    return c;
  }();
  return id;
}

inline void bare_other_thread(benchmark::State& state) {
  const clockid_t id = other_thread_clock_id();
  for (auto _ : state) {
    timespec ts;
    const int result = ::clock_gettime(id, &ts);
    benchmark::DoNotOptimize(result);
    benchmark::DoNotOptimize(ts);
  }
}

inline void bare_other_thread_ns(benchmark::State& state) {
  const clockid_t id = other_thread_clock_id();
  for (auto _ : state) {
    timespec ts;
    if (::clock_gettime(id, &ts) != 0) ts = timespec{};
    benchmark::DoNotOptimize(ts.tv_sec * 1000000000L + ts.tv_nsec);
  }
}

inline void other_thread_now(benchmark::State& state) {
  const quendra::chrono::thread_cpu_clock clock(other_thread());
  for (auto _ : state) benchmark::DoNotOptimize(clock.now());
}

inline void other_thread_now_ec(benchmark::State& state) {
  const quendra::chrono::thread_cpu_clock clock(other_thread());
  quendra::system::error_code ec;
  for (auto _ : state) benchmark::DoNotOptimize(clock.now(ec));
  benchmark::DoNotOptimize(ec);
}

inline void other_thread_now_throws(benchmark::State& state) {
  const quendra::chrono::thread_cpu_clock clock(other_thread());
  quendra::system::error_code& sentinel = quendra::system::throws();
  for (auto _ : state) benchmark::DoNotOptimize(clock.now(sentinel));
}

template <class Clock>
void now(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(Clock::now());
}

// A real code, written by every successful read but process_cpu_clock's.
template <class Clock>
void now_ec(benchmark::State& state) {
  quendra::system::error_code ec;
  for (auto _ : state) benchmark::DoNotOptimize(Clock::now(ec));
  benchmark::DoNotOptimize(ec);
}

// The sentinel is fetched once, as a caller reading in a loop would; what is
// timed is the read.
template <class Clock>
void now_throws(benchmark::State& state) {
  quendra::system::error_code& sentinel = quendra::system::throws();
  for (auto _ : state) benchmark::DoNotOptimize(Clock::now(sentinel));
}

template <class StdClock>
void std_now(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(StdClock::now());
}

/// One clock: the loops of its reads, its bare call and its std::chrono twin.
struct clock_entry {
  const char* name;
  loop now;
  loop now_ec;
  loop now_throws;
  loop bare;
  loop bare_ns;   // nullptr for times(): its counts need the tick factor too
  loop std_twin;  // nullptr when <chrono> has no such clock
  bool vdso;      // read in user space, without entering the kernel
};

template <class Clock>
constexpr clock_entry entry(const char* name, loop bare, loop bare_ns, bool vdso,
                            loop std_twin = nullptr) {
  return {name, now<Clock>, now_ec<Clock>, now_throws<Clock>, bare, bare_ns, std_twin, vdso};
}

inline const std::array<clock_entry, 12>& all_clocks() {
  namespace qc = quendra::chrono;
  (void)other_thread();
  static const std::array<clock_entry, 12> clocks = {
      entry<qc::system_clock>("system_clock", bare_gettime<CLOCK_REALTIME>,
                              bare_gettime_ns<CLOCK_REALTIME>, true,
                              std_now<std::chrono::system_clock>),
      entry<qc::steady_clock>("steady_clock", bare_gettime<CLOCK_MONOTONIC>,
                              bare_gettime_ns<CLOCK_MONOTONIC>, true,
                              std_now<std::chrono::steady_clock>),
      entry<qc::thread_clock>("thread_clock", bare_gettime<CLOCK_THREAD_CPUTIME_ID>,
                              bare_gettime_ns<CLOCK_THREAD_CPUTIME_ID>, false),
      entry<qc::process_real_cpu_clock>("process_real_cpu_clock", bare_times, nullptr, false),
      entry<qc::process_user_cpu_clock>("process_user_cpu_clock", bare_times, nullptr, false),
      entry<qc::process_system_cpu_clock>("process_system_cpu_clock", bare_times, nullptr, false),
      entry<qc::process_cpu_clock>("process_cpu_clock", bare_times, nullptr, false),
      entry<qc::process_cputime_clock>("process_cputime_clock", bare_gettime<CLOCK_PROCESS_CPUTIME_ID>,
                                       bare_gettime_ns<CLOCK_PROCESS_CPUTIME_ID>, false),
      entry<qc::process_usage_clock>("process_usage_clock", bare_usage<RUSAGE_SELF>, nullptr, false),
      entry<qc::thread_usage_clock>("thread_usage_clock", bare_usage<RUSAGE_THREAD>, nullptr, false),
      entry<qc::children_usage_clock>("children_usage_clock", bare_usage<RUSAGE_CHILDREN>, nullptr,
                                      false),
      // Another thread's clock: an object, so its loops are written out above.
      {"thread_cpu_clock", other_thread_now, other_thread_now_ec, other_thread_now_throws,
       bare_other_thread, bare_other_thread_ns, nullptr, false},
  };
  return clocks;
}

/// The reads of one clock under the names the report looks for.
template <class Register>
void for_each_read(const clock_entry& c, Register reg) {
  reg("now", c.now);
  reg("now_ec", c.now_ec);
  reg("now_throws", c.now_throws);
  reg("bare", c.bare);
  if (c.bare_ns != nullptr) reg("bare_ns", c.bare_ns);
  if (c.std_twin != nullptr) reg("std", c.std_twin);
}

}  // namespace quendra_bench

#endif
