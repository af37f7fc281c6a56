// The program's clock_gettime, times and getrusage. With nothing armed each
// costs a thread-local and a relaxed load before the C library's function.

#include "interposition.hpp"

#include <atomic>

#include <dlfcn.h>

// The sanitizer runtimes call some of these functions while they start up,
// before instrumented code may run: the fast paths stay uninstrumented. What
// runs when something is armed (scopes.cpp) is instrumented as usual.
#if defined(__clang__)
#define QUENDRA_UNINSTRUMENTED __attribute__((disable_sanitizer_instrumentation))
#else
#define QUENDRA_UNINSTRUMENTED __attribute__((no_sanitize("address", "thread", "undefined")))
#endif

namespace quendra::chrono::testing::testing_detail {
namespace {

// initial-exec: the companion is linked into the executable, never dlopen()ed,
// so its thread-locals sit at a fixed offset from the thread pointer.
__attribute__((tls_model("initial-exec"))) thread_local thread_scopes scopes_of_this_thread{};

using clock_gettime_fn = int (*)(clockid_t, timespec*);
using times_fn = clock_t (*)(tms*);
using getrusage_fn = int (*)(int, rusage*);

std::atomic<clock_gettime_fn> real_clock_gettime{nullptr};
std::atomic<times_fn> real_times{nullptr};
std::atomic<getrusage_fn> real_getrusage{nullptr};

// The next definition of `name` after ours, looked up once without a guard
// variable (whose lock a sanitizer runtime may not be ready for).
template <class Fn>
QUENDRA_UNINSTRUMENTED Fn next(std::atomic<Fn>& cached, const char* name) noexcept {
  Fn fn = cached.load(std::memory_order_relaxed);
  if (__builtin_expect(fn == nullptr, 0)) {
    fn = reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, name));
    cached.store(fn, std::memory_order_relaxed);
  }
  return fn;
}

QUENDRA_UNINSTRUMENTED bool armed() noexcept {
  return (scopes_of_this_thread.armed | all_threads_armed.load(std::memory_order_relaxed)) != 0;
}

}  // namespace

std::atomic<unsigned> all_threads_armed{0};

thread_scopes& this_thread_scopes() noexcept { return scopes_of_this_thread; }

void bind_next() noexcept {
  (void)next(real_clock_gettime, "clock_gettime");
  (void)next(real_times, "times");
  (void)next(real_getrusage, "getrusage");
}

QUENDRA_UNINSTRUMENTED int next_clock_gettime(clockid_t id, timespec* ts) noexcept {
  return next(real_clock_gettime, "clock_gettime")(id, ts);
}

QUENDRA_UNINSTRUMENTED clock_t next_times(tms* buffer) noexcept { return next(real_times, "times")(buffer); }

QUENDRA_UNINSTRUMENTED int next_getrusage(int who, rusage* usage) noexcept {
  return next(real_getrusage, "getrusage")(who, usage);
}

}  // namespace quendra::chrono::testing::testing_detail

namespace td = quendra::chrono::testing::testing_detail;

extern "C" QUENDRA_UNINSTRUMENTED int clock_gettime(clockid_t id, timespec* ts) noexcept {
  if (__builtin_expect(td::armed(), 0)) return td::armed_clock_gettime(id, ts);
  return td::next_clock_gettime(id, ts);
}

extern "C" QUENDRA_UNINSTRUMENTED clock_t times(tms* buffer) noexcept {
  if (__builtin_expect(td::armed(), 0)) return td::armed_times(buffer);
  return td::next_times(buffer);
}

extern "C" QUENDRA_UNINSTRUMENTED int getrusage(int who, rusage* usage) noexcept {
  if (__builtin_expect(td::armed(), 0)) return td::armed_getrusage(who, usage);
  return td::next_getrusage(who, usage);
}
