// The throw path: a read whose OS call fails (armed through the shim) with the
// throwing sentinel, caught as system_error, beside throwing and catching a
// std::system_error with the same text. "<clock>/throw" catches only;
// "<clock>/throw_what" also asks for the message, which std::system_error has
// already composed when constructed and ours composes at the first what().
// "system_error/construct" and ".../construct_what" differ by a first
// what(); ".../what_repeated" reads the composed text again.

#include <quendra/chrono/process_cpu_clocks.hpp>
#include <quendra/chrono/system_clocks.hpp>
#include <quendra/chrono/thread_clock.hpp>
#include <quendra/chrono/usage_clocks.hpp>
#include <quendra/system/error_code.hpp>
#include <quendra/system/system_error.hpp>

#include "os_shim.hpp"

#include <benchmark/benchmark.h>

#include <array>
#include <cerrno>
#include <string>
#include <system_error>

namespace {

// Times clock reads that fail, and the same error thrown directly as a std::system_error. Each row
// in register_throws ties a clock to the function that arms a failure of an OS call behind its
// read; failing_read arms, reads and catches, while std_throw needs no read. Three more loops
// handle an exception object without throwing it, which leaves out the cost of unwinding. Both
// sides share this one error number, so their messages describe the same error.
constexpr int failure = EINVAL;

// One failure at a time, armed just before the read that takes it: the
// benchmark's own timers read clock_gettime in this thread between iterations.
template <clockid_t Id>
void arm_gettime() {
  // Taking the id as a template argument leaves a function without parameters, which fits the
  // plain pointer in failing_clock::arm.
  quendra_test::fail_clock(Id, failure);
}

void arm_times() { quendra_test::fail_times(failure); }

template <int Who>
void arm_getrusage() {
  // A usage clock also reads CLOCK_MONOTONIC, but only its getrusage call is made to fail.
  quendra_test::fail_getrusage(Who, failure);
}

template <class Clock, bool What>
void failing_read(benchmark::State& state, void (*arm)()) {
  const quendra_test::scoped_shim disarm;
  quendra::system::error_code& sentinel = quendra::system::throws();
  for (auto _ : state) {
    // Arming is repeated in every iteration and is therefore part of the measured time; std_throw
    // has no such step. The armed call must be one that Clock::now makes, since a read that
    // succeeds skips the handler and is timed all the same.
    arm();
    try {
      benchmark::DoNotOptimize(Clock::now(sentinel));
    } catch (const quendra::system::system_error& e) {
      // Decided at compile time, so the catch-only loop carries no test and no call to what().
      if constexpr (What) benchmark::DoNotOptimize(e.what());
      benchmark::DoNotOptimize(&e);
    }
  }
}

template <bool What>
void std_throw(benchmark::State& state, const char* text) {
  for (auto _ : state) {
    try {
      throw std::system_error(failure, std::system_category(), text);
    } catch (const std::system_error& e) {
      if constexpr (What) benchmark::DoNotOptimize(e.what());
      benchmark::DoNotOptimize(&e);
    }
  }
}

void construct(benchmark::State& state) {
  for (auto _ : state) {
    const quendra::system::system_error e(failure, quendra::system::system_category(),
                                          "chrono::steady_clock");
    // Letting the address escape keeps the compiler from dropping an object nobody reads.
    benchmark::DoNotOptimize(&e);
  }
}

void construct_what(benchmark::State& state) {
  for (auto _ : state) {
    // The object must be new in each iteration: only its first what() composes the message, so one
    // kept outside the loop would measure what_repeated instead.
    const quendra::system::system_error e(failure, quendra::system::system_category(),
                                          "chrono::steady_clock");
    benchmark::DoNotOptimize(e.what());
  }
}

void what_repeated(benchmark::State& state) {
  const quendra::system::system_error e(failure, quendra::system::system_category(),
                                        "chrono::steady_clock");
  // Composes the message before timing starts, so the loop sees only later calls.
  benchmark::DoNotOptimize(e.what());
  for (auto _ : state) benchmark::DoNotOptimize(e.what());
}

BENCHMARK(construct)->Name("system_error/construct");
BENCHMARK(construct_what)->Name("system_error/construct_what");
BENCHMARK(what_repeated)->Name("system_error/what_repeated");

struct failing_clock {
  const char* name;
  // The context string given to the std::system_error twin. It is kept apart from the name because
  // it can't be derived from it: process_cpu_clock goes with chrono::process_clock.
  const char* text;
  void (*arm)();
  void (*throw_only)(benchmark::State&, void (*)());
  void (*throw_what)(benchmark::State&, void (*)());
};

template <class Clock>
constexpr failing_clock failing(const char* name, const char* text, void (*arm)()) {
  return {name, text, arm, failing_read<Clock, false>, failing_read<Clock, true>};
}

bool register_throws() {
  namespace qc = quendra::chrono;
  // The size must match the rows: a missing one would leave a null name for the loop below.
  // thread_cpu_clock has no row because its now() needs an object, while failing_read calls
  // Clock::now statically.
  static const std::array<failing_clock, 11> clocks = {
      failing<qc::system_clock>("system_clock", "chrono::system_clock", arm_gettime<CLOCK_REALTIME>),
      failing<qc::steady_clock>("steady_clock", "chrono::steady_clock", arm_gettime<CLOCK_MONOTONIC>),
      failing<qc::thread_clock>("thread_clock", "chrono::thread_clock",
                                arm_gettime<CLOCK_THREAD_CPUTIME_ID>),
      failing<qc::process_real_cpu_clock>("process_real_cpu_clock", "chrono::process_real_cpu_clock",
                                          arm_times),
      failing<qc::process_user_cpu_clock>("process_user_cpu_clock", "chrono::process_user_cpu_clock",
                                          arm_times),
      failing<qc::process_system_cpu_clock>("process_system_cpu_clock",
                                            "chrono::process_system_cpu_clock", arm_times),
      failing<qc::process_cpu_clock>("process_cpu_clock", "chrono::process_clock", arm_times),
      failing<qc::process_cputime_clock>("process_cputime_clock", "chrono::process_cputime_clock",
                                         arm_gettime<CLOCK_PROCESS_CPUTIME_ID>),
      failing<qc::process_usage_clock>("process_usage_clock", "chrono::process_usage_clock",
                                       arm_getrusage<RUSAGE_SELF>),
      failing<qc::thread_usage_clock>("thread_usage_clock", "chrono::thread_usage_clock",
                                      arm_getrusage<RUSAGE_THREAD>),
      failing<qc::children_usage_clock>("children_usage_clock", "chrono::children_usage_clock",
                                        arm_getrusage<RUSAGE_CHILDREN>),
  };
  for (const auto& c : clocks) {
    const std::string base = c.name;
    // The trailing arguments are stored and handed to the loop when it runs, after this function
    // has returned; the texts are string literals, so their pointers stay valid.
    benchmark::RegisterBenchmark((base + "/throw").c_str(), c.throw_only, c.arm);
    benchmark::RegisterBenchmark((base + "/throw_what").c_str(), c.throw_what, c.arm);
    benchmark::RegisterBenchmark((base + "/std_throw").c_str(), std_throw<false>, c.text);
    benchmark::RegisterBenchmark((base + "/std_throw_what").c_str(), std_throw<true>, c.text);
  }
  return true;
}

// Initialising this constant is what runs the registration, ahead of main, as the BENCHMARK lines
// above do for theirs.
const bool registered = register_throws();

}  // namespace
