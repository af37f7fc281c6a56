// The program's clock_gettime, times and getrusage, and its sleeps and timed
// waits. With nothing armed each costs a thread-local and a relaxed load
// before the next definition's function.

#include "interposition.hpp"

#include <atomic>

#include <cstdarg>

#define QUENDRA_STRINGIFY_TEXT(x) #x
#define QUENDRA_STRINGIFY(x) QUENDRA_STRINGIFY_TEXT(x)

#include <dlfcn.h>
#include <sys/syscall.h>

// The sanitizer runtimes call some of these functions while they start up,
// before instrumented code may run: the fast paths stay uninstrumented. What
// runs when something is armed (scopes.cpp, waits.cpp) is instrumented as usual.
#if defined(__clang__)
#define QUENDRA_UNINSTRUMENTED __attribute__((disable_sanitizer_instrumentation))
#else
#define QUENDRA_UNINSTRUMENTED __attribute__((no_sanitize("address", "thread", "undefined")))
#endif

// The program's syscall() (end of this file) jumps through this pointer.
extern "C" {
__attribute__((visibility("hidden"))) long quendra_companion_syscall_first(long number, long a1, long a2, long a3,
                                                                          long a4, long a5, long a6) noexcept;
__attribute__((visibility("hidden"))) long quendra_companion_futex_call(long number, long a1, long a2, long a3,
                                                                       long a4, long a5, long a6) noexcept;
__attribute__((visibility("hidden"))) long (*quendra_companion_syscall_next)(long, long, long, long, long, long,
                                                                            long) noexcept =
    quendra_companion_syscall_first;
}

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
QUENDRA_NEXT(next_syscall_call, "syscall", true, long, long, long, long, long, long, long, long);
QUENDRA_NEXT(next_poll_call, "poll", false, int, pollfd*, nfds_t, int);
QUENDRA_NEXT(next_ppoll_call, "ppoll", false, int, pollfd*, nfds_t, const timespec*, const sigset_t*);
QUENDRA_NEXT(next_select_call, "select", false, int, int, fd_set*, fd_set*, fd_set*, timeval*);
QUENDRA_NEXT(next_pselect_call, "pselect", false, int, int, fd_set*, fd_set*, fd_set*, const timespec*,
             const sigset_t*);
QUENDRA_NEXT(next_epoll_wait_call, "epoll_wait", false, int, int, epoll_event*, int, int);
QUENDRA_NEXT(next_epoll_pwait_call, "epoll_pwait", false, int, int, epoll_event*, int, int, const sigset_t*);
QUENDRA_NEXT(next_cond_wait_call, "pthread_cond_wait", false, int, pthread_cond_t*, pthread_mutex_t*);
QUENDRA_NEXT(next_sem_wait_call, "sem_wait", false, int, sem_t*);
QUENDRA_NEXT(next_join_call, "pthread_join", false, int, pthread_t, void**);
QUENDRA_NEXT(next_mutex_lock_call, "pthread_mutex_lock", true, int, pthread_mutex_t*);
QUENDRA_NEXT(next_rwlock_rdlock_call, "pthread_rwlock_rdlock", true, int, pthread_rwlock_t*);
QUENDRA_NEXT(next_rwlock_wrlock_call, "pthread_rwlock_wrlock", true, int, pthread_rwlock_t*);
QUENDRA_NEXT(next_create_call, "pthread_create", true, int, pthread_t*, const pthread_attr_t*, void* (*)(void*),
             void*);
QUENDRA_NEXT(next_time_call, "time", true, time_t, time_t*);
QUENDRA_NEXT(next_gettimeofday_call, "gettimeofday", true, int, timeval*, void*);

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
  __atomic_store_n(&quendra_companion_syscall_next, next_syscall_call::bind(), __ATOMIC_RELAXED);
  (void)next_poll_call::bind();
  (void)next_ppoll_call::bind();
  (void)next_select_call::bind();
  (void)next_pselect_call::bind();
  (void)next_epoll_wait_call::bind();
  (void)next_epoll_pwait_call::bind();
  (void)next_cond_wait_call::bind();
  (void)next_sem_wait_call::bind();
  (void)next_join_call::bind();
  (void)next_mutex_lock_call::bind();
  (void)next_rwlock_rdlock_call::bind();
  (void)next_rwlock_wrlock_call::bind();
  (void)next_create_call::bind();
  (void)next_time_call::bind();
  (void)next_gettimeofday_call::bind();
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
long next_syscall(long number, long a1, long a2, long a3, long a4, long a5, long a6) noexcept {
  return next_syscall_call::call(number, a1, a2, a3, a4, a5, a6);
}
int cancellable_ppoll(pollfd* fds, nfds_t n, const timespec* timeout, const sigset_t* mask) {
  // ThreadSanitizer's interceptor, left by a cancellation's unwind, goes on
  // ignoring the thread's locks: past it to the C library's own there.
  // AddressSanitizer's must stay, to clean the unwound frames' stack.
  using ppoll_fn = int (*)(pollfd*, nfds_t, const timespec*, const sigset_t*);
  static const ppoll_fn call = ::dlsym(RTLD_DEFAULT, "__tsan_init") != nullptr
                                   ? reinterpret_cast<ppoll_fn>(::dlsym(RTLD_NEXT, "ppoll"))
                                   : next_ppoll_call::target.load(std::memory_order_relaxed);
  return call(fds, n, timeout, mask);
}
int next_poll(pollfd* fds, nfds_t n, int timeout) { return next_poll_call::call(fds, n, timeout); }
int next_ppoll(pollfd* fds, nfds_t n, const timespec* timeout, const sigset_t* mask) {
  return next_ppoll_call::call(fds, n, timeout, mask);
}
int next_select(int n, fd_set* r, fd_set* w, fd_set* e, timeval* timeout) {
  return next_select_call::call(n, r, w, e, timeout);
}
int next_pselect(int n, fd_set* r, fd_set* w, fd_set* e, const timespec* timeout, const sigset_t* mask) {
  return next_pselect_call::call(n, r, w, e, timeout, mask);
}
int next_epoll_wait(int epfd, epoll_event* events, int max, int timeout) {
  return next_epoll_wait_call::call(epfd, events, max, timeout);
}
int next_epoll_pwait(int epfd, epoll_event* events, int max, int timeout, const sigset_t* mask) {
  return next_epoll_pwait_call::call(epfd, events, max, timeout, mask);
}
int next_cond_wait(pthread_cond_t* c, pthread_mutex_t* m) { return next_cond_wait_call::call(c, m); }
int next_sem_wait(sem_t* s) { return next_sem_wait_call::call(s); }
int next_join(pthread_t t, void** result) { return next_join_call::call(t, result); }
QUENDRA_UNINSTRUMENTED int next_mutex_lock(pthread_mutex_t* m) noexcept { return next_mutex_lock_call::call(m); }
int next_rwlock_rdlock(pthread_rwlock_t* l) noexcept { return next_rwlock_rdlock_call::call(l); }
int next_rwlock_wrlock(pthread_rwlock_t* l) noexcept { return next_rwlock_wrlock_call::call(l); }
int next_create(pthread_t* t, const pthread_attr_t* attr, void* (*start)(void*), void* arg) noexcept {
  return next_create_call::call(t, attr, start, arg);
}
time_t next_time(time_t* t) noexcept { return next_time_call::call(t); }
int next_gettimeofday(timeval* tv, void* tz) noexcept { return next_gettimeofday_call::call(tv, tz); }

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

QUENDRA_WAIT(int, poll, armed_poll, next_poll_call, (pollfd * fds, nfds_t n, int timeout), (fds, n, timeout))
QUENDRA_WAIT(int, ppoll, armed_ppoll, next_ppoll_call,
             (pollfd * fds, nfds_t n, const timespec* timeout, const sigset_t* mask), (fds, n, timeout, mask))
QUENDRA_WAIT(int, select, armed_select, next_select_call, (int n, fd_set* r, fd_set* w, fd_set* e, timeval* timeout),
             (n, r, w, e, timeout))
QUENDRA_WAIT(int, pselect, armed_pselect, next_pselect_call,
             (int n, fd_set* r, fd_set* w, fd_set* e, const timespec* timeout, const sigset_t* mask),
             (n, r, w, e, timeout, mask))
QUENDRA_WAIT(int, epoll_wait, armed_epoll_wait, next_epoll_wait_call,
             (int epfd, epoll_event* events, int max, int timeout), (epfd, events, max, timeout))
QUENDRA_WAIT(int, epoll_pwait, armed_epoll_pwait, next_epoll_pwait_call,
             (int epfd, epoll_event* events, int max, int timeout, const sigset_t* mask),
             (epfd, events, max, timeout, mask))
QUENDRA_WAIT(int, pthread_cond_wait, armed_cond_wait, next_cond_wait_call, (pthread_cond_t * c, pthread_mutex_t* m),
             (c, m))
QUENDRA_WAIT(int, sem_wait, armed_sem_wait, next_sem_wait_call, (sem_t * s), (s))
QUENDRA_WAIT(int, pthread_join, armed_join, next_join_call, (pthread_t t, void** result), (t, result))
QUENDRA_WAIT(int, pthread_mutex_lock, armed_mutex_lock, next_mutex_lock_call, (pthread_mutex_t * m), (m))
QUENDRA_WAIT(int, pthread_rwlock_rdlock, armed_rwlock_rdlock, next_rwlock_rdlock_call, (pthread_rwlock_t * l), (l))
QUENDRA_WAIT(int, pthread_rwlock_wrlock, armed_rwlock_wrlock, next_rwlock_wrlock_call, (pthread_rwlock_t * l), (l))
QUENDRA_WAIT(int, pthread_create, armed_create, next_create_call,
             (pthread_t * t, const pthread_attr_t* attr, void* (*start)(void*), void* arg), (t, attr, start, arg))
QUENDRA_WAIT(time_t, time, armed_time, next_time_call, (time_t * t), (t))

#undef QUENDRA_WAIT

// gettimeofday's second parameter is void* in glibc's declaration (a
// struct timezone* elsewhere).
extern "C" QUENDRA_UNINSTRUMENTED int gettimeofday(timeval* tv, void* tz) noexcept {
  if (__builtin_expect(td::armed(), 0)) return td::armed_gettimeofday(tv, tz);
  return td::next_gettimeofday_call::call(tv, tz);
}

// syscall() is variadic and passes its arguments on as the registers the
// kernel reads: how many a caller gave is unknown, so no C++ definition can
// pass them on without reading past them. On x86-64 the program's syscall()
// is a jump: to the C library's for every call but a futex one, which goes
// to quendra_companion_futex_call with all seven registers and stack slot as
// its arguments (the unused ones hold whatever the caller left there, which
// the kernel ignores for that operation as it would from the real call).

extern "C" QUENDRA_UNINSTRUMENTED long quendra_companion_syscall_first(long number, long a1, long a2, long a3,
                                                                       long a4, long a5, long a6) noexcept {
  return td::next_syscall_call::call(number, a1, a2, a3, a4, a5, a6);
}

extern "C" QUENDRA_UNINSTRUMENTED long quendra_companion_futex_call(long number, long a1, long a2, long a3, long a4,
                                                                    long a5, long a6) noexcept {
  if (__builtin_expect(td::armed(), 0)) return td::armed_futex(a1, a2, a3, a4, a5, a6);
  return td::next_syscall_call::call(number, a1, a2, a3, a4, a5, a6);
}

#if defined(__x86_64__)
__asm__(
    ".pushsection .text\n"
    ".globl syscall\n"
    ".type syscall, @function\n"
    "syscall:\n"
    ".cfi_startproc\n"
    "  cmpq $" QUENDRA_STRINGIFY(SYS_futex) ", %rdi\n"
    "  je 1f\n"
    "  jmp *quendra_companion_syscall_next(%rip)\n"
    "1:\n"
    "  jmp quendra_companion_futex_call\n"
    ".cfi_endproc\n"
    ".size syscall, .-syscall\n"
    ".popsection\n");
#else
// Elsewhere (AArch64) a variadic call passes every argument in a register,
// which va_arg reads from where va_start saved them.
extern "C" QUENDRA_UNINSTRUMENTED long syscall(long number, ...) noexcept {
  va_list args;
  va_start(args, number);
  const long a1 = va_arg(args, long);
  const long a2 = va_arg(args, long);
  const long a3 = va_arg(args, long);
  const long a4 = va_arg(args, long);
  const long a5 = va_arg(args, long);
  const long a6 = va_arg(args, long);
  va_end(args);
  if (number == SYS_futex) return quendra_companion_futex_call(number, a1, a2, a3, a4, a5, a6);
  return td::next_syscall_call::call(number, a1, a2, a3, a4, a5, a6);
}
#endif
