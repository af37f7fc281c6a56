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

// The C library's function `Tag::name` (the next definition after ours).
// The pointer starts at `first`, which looks the function up and keeps it:
// no guard variable (whose lock a sanitizer runtime may not be ready for),
// and once bound, a call is one load and one jump.
template <class Tag, class R, class... Args>
struct next_call {
  using fn = R (*)(Args...) noexcept;  // noexcept, or no call through it could be a jump

  [[gnu::cold]] QUENDRA_UNINSTRUMENTED static fn bind() noexcept {
    const fn found = reinterpret_cast<fn>(::dlsym(RTLD_NEXT, Tag::name));
    target.store(found, std::memory_order_relaxed);
    return found;
  }
  [[gnu::cold]] QUENDRA_UNINSTRUMENTED static R first(Args... args) noexcept { return bind()(args...); }

  static inline std::atomic<fn> target{first};

  QUENDRA_UNINSTRUMENTED static R call(Args... args) noexcept {
    return target.load(std::memory_order_relaxed)(args...);
  }
};

struct gettime_name {
  static constexpr const char* name = "clock_gettime";
};
struct times_name {
  static constexpr const char* name = "times";
};
struct getrusage_name {
  static constexpr const char* name = "getrusage";
};
using next_gettime = next_call<gettime_name, int, clockid_t, timespec*>;
using next_times_call = next_call<times_name, clock_t, tms*>;
using next_getrusage_call = next_call<getrusage_name, int, int, rusage*>;

QUENDRA_UNINSTRUMENTED bool armed() noexcept {
  return (scopes_of_this_thread.armed | all_threads_armed.load(std::memory_order_relaxed)) != 0;
}

}  // namespace

std::atomic<unsigned> all_threads_armed{0};

thread_scopes& this_thread_scopes() noexcept { return scopes_of_this_thread; }

void bind_next() noexcept {
  (void)next_gettime::bind();
  (void)next_times_call::bind();
  (void)next_getrusage_call::bind();
}

QUENDRA_UNINSTRUMENTED int next_clock_gettime(clockid_t id, timespec* ts) noexcept {
  return next_gettime::call(id, ts);
}

QUENDRA_UNINSTRUMENTED clock_t next_times(tms* buffer) noexcept { return next_times_call::call(buffer); }

QUENDRA_UNINSTRUMENTED int next_getrusage(int who, rusage* usage) noexcept {
  return next_getrusage_call::call(who, usage);
}

}  // namespace quendra::chrono::testing::testing_detail

namespace td = quendra::chrono::testing::testing_detail;

extern "C" QUENDRA_UNINSTRUMENTED int clock_gettime(clockid_t id, timespec* ts) noexcept {
  if (__builtin_expect(td::armed(), 0)) return td::armed_clock_gettime(id, ts);
  return td::next_gettime::call(id, ts);
}

extern "C" QUENDRA_UNINSTRUMENTED clock_t times(tms* buffer) noexcept {
  if (__builtin_expect(td::armed(), 0)) return td::armed_times(buffer);
  return td::next_times_call::call(buffer);
}

extern "C" QUENDRA_UNINSTRUMENTED int getrusage(int who, rusage* usage) noexcept {
  if (__builtin_expect(td::armed(), 0)) return td::armed_getrusage(who, usage);
  return td::next_getrusage_call::call(who, usage);
}
