// The program's clock_gettime, times and getrusage, and its sleeps and timed
// waits. With nothing armed each costs a thread-local and a relaxed load
// before the next definition's function.

#include "interposition.hpp"

#include <atomic>

#include <dlfcn.h>

// The sanitizer runtimes call some of these functions while they start up,
// before instrumented code may run: the fast paths stay uninstrumented. What
// runs when something is armed (scopes.cpp, waits.cpp) is instrumented as usual.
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

// A sanitizer linked statically into the executable defines these functions
// too, as interceptors that the companion's definitions override: the
// companion then calls the interceptor, so that the sanitizer still sees
// every lock and wait. Elsewhere the next definition is the C library's (or a
// shared sanitizer runtime's, loaded before it).
[[gnu::cold]] QUENDRA_UNINSTRUMENTED void* find_next(const char* name) noexcept {
  char interceptor[64] = "__interceptor_";
  std::size_t n = 14;
  for (const char* c = name; *c != '\0' && n + 1 < sizeof interceptor; ++c) interceptor[n++] = *c;
  interceptor[n] = '\0';
  if (void* f = ::dlsym(RTLD_DEFAULT, interceptor)) return f;
  return ::dlsym(RTLD_NEXT, name);
}

// The next definition of `Tag::name` after ours. The pointer starts at
// `first`, which looks the function up and keeps it: no guard variable
// (whose lock a sanitizer runtime may not be ready for), and once bound, a
// call is one load and one jump.
// The waits that are cancellation points are not noexcept: a cancelled
// thread unwinds through them.
template <class Tag, bool NoExcept, class R, class... Args>
struct next_call {
  using fn = R (*)(Args...) noexcept(NoExcept);  // noexcept, or no call through it could be a jump

  // No next definition (a statically linked program): never a jump to zero.
  [[gnu::cold]] QUENDRA_UNINSTRUMENTED static R missing(Args...) noexcept(NoExcept) {
    quendra_chrono_testing_requires_a_dynamically_linked_program(Tag::name);
  }
  [[gnu::cold]] QUENDRA_UNINSTRUMENTED static fn bind() noexcept {
    fn found = reinterpret_cast<fn>(find_next(Tag::name));
    if (found == nullptr) found = missing;
    target.store(found, std::memory_order_relaxed);
    return found;
  }
  [[gnu::cold]] QUENDRA_UNINSTRUMENTED static R first(Args... args) noexcept(NoExcept) { return bind()(args...); }

  static constexpr bool no_except = NoExcept;
  static inline std::atomic<fn> target{first};

  QUENDRA_UNINSTRUMENTED static R call(Args... args) noexcept(NoExcept) {
    return target.load(std::memory_order_relaxed)(args...);
  }
};

#define QUENDRA_NEXT(alias, name_text, no_except, ...) \
  struct alias##_name {                                 \
    static constexpr const char* name = name_text;      \
  };                                                    \
  using alias = next_call<alias##_name, no_except, __VA_ARGS__>

QUENDRA_NEXT(next_gettime, "clock_gettime", true, int, clockid_t, timespec*);
QUENDRA_NEXT(next_times_call, "times", true, clock_t, tms*);
QUENDRA_NEXT(next_getrusage_call, "getrusage", true, int, int, rusage*);
QUENDRA_NEXT(next_nanosleep_call, "nanosleep", false, int, const timespec*, timespec*);
QUENDRA_NEXT(next_clock_nanosleep_call, "clock_nanosleep", false, int, clockid_t, int, const timespec*, timespec*);
QUENDRA_NEXT(next_usleep_call, "usleep", false, int, useconds_t);
QUENDRA_NEXT(next_sleep_call, "sleep", false, unsigned, unsigned);
QUENDRA_NEXT(next_cond_timedwait_call, "pthread_cond_timedwait", false, int, pthread_cond_t*, pthread_mutex_t*,
             const timespec*);
QUENDRA_NEXT(next_cond_clockwait_call, "pthread_cond_clockwait", false, int, pthread_cond_t*, pthread_mutex_t*, clockid_t,
             const timespec*);
QUENDRA_NEXT(next_mutex_timedlock_call, "pthread_mutex_timedlock", true, int, pthread_mutex_t*, const timespec*);
QUENDRA_NEXT(next_mutex_clocklock_call, "pthread_mutex_clocklock", true, int, pthread_mutex_t*, clockid_t,
             const timespec*);
QUENDRA_NEXT(next_rwlock_timedrdlock_call, "pthread_rwlock_timedrdlock", true, int, pthread_rwlock_t*, const timespec*);
QUENDRA_NEXT(next_rwlock_timedwrlock_call, "pthread_rwlock_timedwrlock", true, int, pthread_rwlock_t*, const timespec*);
QUENDRA_NEXT(next_rwlock_clockrdlock_call, "pthread_rwlock_clockrdlock", true, int, pthread_rwlock_t*, clockid_t,
             const timespec*);
QUENDRA_NEXT(next_rwlock_clockwrlock_call, "pthread_rwlock_clockwrlock", true, int, pthread_rwlock_t*, clockid_t,
             const timespec*);
QUENDRA_NEXT(next_sem_timedwait_call, "sem_timedwait", false, int, sem_t*, const timespec*);
QUENDRA_NEXT(next_sem_clockwait_call, "sem_clockwait", false, int, sem_t*, clockid_t, const timespec*);

#undef QUENDRA_NEXT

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
  (void)next_nanosleep_call::bind();
  (void)next_clock_nanosleep_call::bind();
  (void)next_usleep_call::bind();
  (void)next_sleep_call::bind();
  (void)next_cond_timedwait_call::bind();
  (void)next_cond_clockwait_call::bind();
  (void)next_mutex_timedlock_call::bind();
  (void)next_mutex_clocklock_call::bind();
  (void)next_rwlock_timedrdlock_call::bind();
  (void)next_rwlock_timedwrlock_call::bind();
  (void)next_rwlock_clockrdlock_call::bind();
  (void)next_rwlock_clockwrlock_call::bind();
  (void)next_sem_timedwait_call::bind();
  (void)next_sem_clockwait_call::bind();
}

QUENDRA_UNINSTRUMENTED int next_clock_gettime(clockid_t id, timespec* ts) noexcept {
  return next_gettime::call(id, ts);
}
QUENDRA_UNINSTRUMENTED clock_t next_times(tms* buffer) noexcept { return next_times_call::call(buffer); }
QUENDRA_UNINSTRUMENTED int next_getrusage(int who, rusage* usage) noexcept {
  return next_getrusage_call::call(who, usage);
}
int next_nanosleep(const timespec* request, timespec* remaining) {
  return next_nanosleep_call::call(request, remaining);
}
int next_clock_nanosleep(clockid_t id, int flags, const timespec* request, timespec* remaining) {
  return next_clock_nanosleep_call::call(id, flags, request, remaining);
}
int next_usleep(useconds_t us) { return next_usleep_call::call(us); }
unsigned next_sleep(unsigned seconds) { return next_sleep_call::call(seconds); }
int next_cond_timedwait(pthread_cond_t* c, pthread_mutex_t* m, const timespec* at) {
  return next_cond_timedwait_call::call(c, m, at);
}
int next_cond_clockwait(pthread_cond_t* c, pthread_mutex_t* m, clockid_t id, const timespec* at) {
  return next_cond_clockwait_call::call(c, m, id, at);
}
int next_mutex_timedlock(pthread_mutex_t* m, const timespec* at) noexcept {
  return next_mutex_timedlock_call::call(m, at);
}
int next_mutex_clocklock(pthread_mutex_t* m, clockid_t id, const timespec* at) noexcept {
  return next_mutex_clocklock_call::call(m, id, at);
}
int next_rwlock_timedrdlock(pthread_rwlock_t* l, const timespec* at) noexcept {
  return next_rwlock_timedrdlock_call::call(l, at);
}
int next_rwlock_timedwrlock(pthread_rwlock_t* l, const timespec* at) noexcept {
  return next_rwlock_timedwrlock_call::call(l, at);
}
int next_rwlock_clockrdlock(pthread_rwlock_t* l, clockid_t id, const timespec* at) noexcept {
  return next_rwlock_clockrdlock_call::call(l, id, at);
}
int next_rwlock_clockwrlock(pthread_rwlock_t* l, clockid_t id, const timespec* at) noexcept {
  return next_rwlock_clockwrlock_call::call(l, id, at);
}
int next_sem_timedwait(sem_t* s, const timespec* at) { return next_sem_timedwait_call::call(s, at); }
int next_sem_clockwait(sem_t* s, clockid_t id, const timespec* at) {
  return next_sem_clockwait_call::call(s, id, at);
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

// This definition of clock_gettime by a name of the companion's own, which
// nothing can interpose: what the program's clock_gettime must be.
extern "C" __attribute__((visibility("hidden"), alias("clock_gettime"), nonnull(2))) int quendra_companion_clock_gettime(
    clockid_t id, timespec* ts) noexcept;

bool td::companion_is_called() noexcept {
  return ::dlsym(RTLD_DEFAULT, "clock_gettime") == reinterpret_cast<void*>(&quendra_companion_clock_gettime);
}

// The waits: with nothing armed, the next definition at once.
#define QUENDRA_WAIT(ret, name, armed_name, next_name, params, args)          \
  extern "C" QUENDRA_UNINSTRUMENTED ret name params noexcept(td::next_name::no_except) { \
    if (__builtin_expect(td::armed(), 0)) return td::armed_name args;         \
    return td::next_name::call args;                                          \
  }

QUENDRA_WAIT(int, nanosleep, armed_nanosleep, next_nanosleep_call, (const timespec* request, timespec* remaining),
             (request, remaining))
QUENDRA_WAIT(int, clock_nanosleep, armed_clock_nanosleep, next_clock_nanosleep_call,
             (clockid_t id, int flags, const timespec* request, timespec* remaining), (id, flags, request, remaining))
QUENDRA_WAIT(int, usleep, armed_usleep, next_usleep_call, (useconds_t us), (us))
QUENDRA_WAIT(unsigned, sleep, armed_sleep, next_sleep_call, (unsigned seconds), (seconds))
QUENDRA_WAIT(int, pthread_cond_timedwait, armed_cond_timedwait, next_cond_timedwait_call,
             (pthread_cond_t * c, pthread_mutex_t* m, const timespec* at), (c, m, at))
QUENDRA_WAIT(int, pthread_cond_clockwait, armed_cond_clockwait, next_cond_clockwait_call,
             (pthread_cond_t * c, pthread_mutex_t* m, clockid_t id, const timespec* at), (c, m, id, at))
QUENDRA_WAIT(int, pthread_mutex_timedlock, armed_mutex_timedlock, next_mutex_timedlock_call,
             (pthread_mutex_t * m, const timespec* at), (m, at))
QUENDRA_WAIT(int, pthread_mutex_clocklock, armed_mutex_clocklock, next_mutex_clocklock_call,
             (pthread_mutex_t * m, clockid_t id, const timespec* at), (m, id, at))
QUENDRA_WAIT(int, pthread_rwlock_timedrdlock, armed_rwlock_timedrdlock, next_rwlock_timedrdlock_call,
             (pthread_rwlock_t * l, const timespec* at), (l, at))
QUENDRA_WAIT(int, pthread_rwlock_timedwrlock, armed_rwlock_timedwrlock, next_rwlock_timedwrlock_call,
             (pthread_rwlock_t * l, const timespec* at), (l, at))
QUENDRA_WAIT(int, pthread_rwlock_clockrdlock, armed_rwlock_clockrdlock, next_rwlock_clockrdlock_call,
             (pthread_rwlock_t * l, clockid_t id, const timespec* at), (l, id, at))
QUENDRA_WAIT(int, pthread_rwlock_clockwrlock, armed_rwlock_clockwrlock, next_rwlock_clockwrlock_call,
             (pthread_rwlock_t * l, clockid_t id, const timespec* at), (l, id, at))
QUENDRA_WAIT(int, sem_timedwait, armed_sem_timedwait, next_sem_timedwait_call, (sem_t * s, const timespec* at),
             (s, at))
QUENDRA_WAIT(int, sem_clockwait, armed_sem_clockwait, next_sem_clockwait_call,
             (sem_t * s, clockid_t id, const timespec* at), (s, id, at))

#undef QUENDRA_WAIT
