// Sleeps and timed waits while something is armed. A wait on a clock that a
// frozen scope holds in this thread, or any wait of a member of the virtual
// time, runs in the held or virtual time (held_waits.cpp keeps the list); any
// other is the real call.
//
// How a wait in held time blocks without CPU and still ends when the held or
// virtual time reaches its deadline:
// - a sleep polls an eventfd of its own, which the companion writes to end
//   it, with every signal blocked outside the poll, so that a handler's
//   EINTR ends it as it ends a real sleep;
// - a condition is the real untimed wait, which the companion ends by
//   broadcasting the condition (a spurious wakeup for its other waiters,
//   which every condition allows) once the waiter is seen asleep in it;
// - a lock or a semaphore, which nothing can wake from outside, waits in
//   short real slices, looking at the held time between them.

#include "interposition.hpp"
#include "event_descriptor.hpp"
#include "linked_wait.hpp"

#include <cerrno>
#include <climits>

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>

namespace quendra::chrono::testing::testing_detail {
namespace {

constexpr long slice = 1000000L;  // a lock's real wait between looks

// The real `id` clock `ahead` nanoseconds from now.
timespec real_in(clockid_t id, long ahead) noexcept {
  timespec now{};
  (void)next_clock_gettime(id, &now);
  now.tv_nsec += ahead % nanoseconds_per_second;
  now.tv_sec += ahead / nanoseconds_per_second + now.tv_nsec / nanoseconds_per_second;
  now.tv_nsec %= nanoseconds_per_second;
  return now;
}

// The clock a call names, when it is one that frozen scopes or the virtual
// time hold.
bool held_clock(clockid_t id, wait_clock& clock) noexcept {
  if (id == CLOCK_MONOTONIC || (id == CLOCK_BOOTTIME && reads_virtual_time())) {
    clock = wait_clock::steady;
    return true;
  }
  if (id == CLOCK_REALTIME) {
    clock = wait_clock::system;
    return true;
  }
  return false;
}

// A condition's own clock, which pthread_cond_timedwait measures on: glibc
// keeps it in bit 1 of __wrefs (set by pthread_condattr_setclock), which no
// wait changes.
clockid_t clock_of(const pthread_cond_t* c) noexcept {
#if defined(__GLIBC__)
  return (__atomic_load_n(&c->__data.__wrefs, __ATOMIC_RELAXED) & 2U) != 0 ? CLOCK_MONOTONIC : CLOCK_REALTIME;
#else
  (void)c;
  return CLOCK_REALTIME;
#endif
}

// ---- Sleeps ----------------------------------------------------------------

enum class slept { real, done, interrupted };

// Every signal blocked while a thread is not inside ppoll() below, the
// C library's cancellation signal included (by the system call itself, since
// pthread_sigmask leaves that one out): a signal that comes before the poll
// is handled inside it, and ends the sleep as it ends a real one; a
// cancellation acts inside it.
class signals_held {
public:
  signals_held() noexcept {
    sigset_t all;
    sigfillset(&all);
    (void)next_syscall(SYS_rt_sigprocmask, SIG_SETMASK, reinterpret_cast<long>(&all), reinterpret_cast<long>(&before_),
                       kernel_sigset_size, 0, 0);
  }
  ~signals_held() {
    (void)next_syscall(SYS_rt_sigprocmask, SIG_SETMASK, reinterpret_cast<long>(&before_), 0, kernel_sigset_size, 0, 0);
  }
  signals_held(const signals_held&) = delete;
  signals_held& operator=(const signals_held&) = delete;

  // ppoll with the signals of before unblocked while it waits: the C
  // library's, a cancellation point, where a cancellation acts.
  int poll(pollfd* fds, nfds_t n, const timespec* timeout) const { return cancellable_ppoll(fds, n, timeout, &before_); }

private:
  static constexpr long kernel_sigset_size = 8;  // the kernel's sigset: 64 signals
  sigset_t before_{};
};

// Sleeps in held time; on an interruption `left` is what remained.
slept held_sleep(wait_clock clock, long deadline, long& left, const char* call) {
  const event_descriptor event;
  linked_wait lw(event.fd() >= 0 ? wait_kind::descriptors : wait_kind::sliced, call);
  lw.w.event_fd = event.fd();
  switch (lw.start(clock, deadline)) {
    case wait_start::real: return slept::real;
    case wait_start::reached: return slept::done;
    case wait_start::jumps:
      lw.jump();
      return slept::done;
    case wait_start::blocks: break;
  }
  const signals_held held;
  pollfd ended{event.fd(), POLLIN, 0};
  const timespec a_slice = timespec_of(slice);  // only without an eventfd
  for (;;) {
    const bool polls = event.fd() >= 0;
    if (held.poll(polls ? &ended : nullptr, polls ? 1 : 0, polls ? nullptr : &a_slice) < 0 && errno == EINTR) {
      left = lw.end();
      errno = EINTR;
      return slept::interrupted;
    }
    if (lw.over()) return slept::done;
  }
}

// ---- Locks and semaphores ---------------------------------------------------

// Acquires in held time: `attempt()` is the one try without waiting (0,
// EBUSY, or the call's error), `slice_of(at)` the real timed call until the
// realtime `at`; `real()` the call as made when nothing is held.
template <class Attempt, class Slice, class Real>
int held_acquire(wait_clock clock, long deadline, const char* call, Attempt attempt, Slice slice_of, Real real) {
  linked_wait lw(wait_kind::sliced, call);
  switch (lw.start(clock, deadline)) {
    case wait_start::real: return real();
    case wait_start::reached: {
      const int r = attempt();
      return r == EBUSY ? ETIMEDOUT : r;
    }
    case wait_start::jumps: {
      const int r = attempt();
      if (r != EBUSY) return r;
      lw.jump();
      return ETIMEDOUT;
    }
    case wait_start::blocks: break;
  }
  for (;;) {
    const timespec at = real_in(CLOCK_REALTIME, slice);
    const int r = slice_of(&at);
    if (r != ETIMEDOUT) return r;
    if (lw.over()) {
      const int last = attempt();
      return last == EBUSY ? ETIMEDOUT : last;
    }
  }
}

// A timed call with a deadline already past is the one attempt the real call
// makes: it takes a free lock, refuses an owner's re-lock with EDEADLK as
// the real call does, and otherwise times out (EBUSY here).
constexpr timespec long_past{0, 0};
int busy_if_timed_out(int r) noexcept { return r == ETIMEDOUT ? EBUSY : r; }

int mutex_wait(pthread_mutex_t* m, clockid_t id, const timespec* at, int (*real)(pthread_mutex_t*, clockid_t,
                                                                                  const timespec*)) noexcept {
  wait_clock clock;
  if (!valid(at) || !held_clock(id, clock)) return real(m, id, at);
  return held_acquire(
      clock, nanoseconds_of(*at), "pthread_mutex_timedlock",
      [m] { return busy_if_timed_out(next_mutex_timedlock(m, &long_past)); },
      [m](const timespec* t) { return next_mutex_timedlock(m, t); }, [&] { return real(m, id, at); });
}

int rwlock_wait(pthread_rwlock_t* l, bool write, clockid_t id, const timespec* at,
                int (*real)(pthread_rwlock_t*, clockid_t, const timespec*)) noexcept {
  wait_clock clock;
  if (!valid(at) || !held_clock(id, clock)) return real(l, id, at);
  return held_acquire(
      clock, nanoseconds_of(*at), write ? "pthread_rwlock_timedwrlock" : "pthread_rwlock_timedrdlock",
      [l, write] {
        return busy_if_timed_out(write ? next_rwlock_timedwrlock(l, &long_past) : next_rwlock_timedrdlock(l, &long_past));
      },
      [l, write](const timespec* t) {
        return write ? next_rwlock_timedwrlock(l, t) : next_rwlock_timedrdlock(l, t);
      },
      [&] { return real(l, id, at); });
}

// Semaphores report in errno: as error numbers here, back to errno at the end.
int error_of(int result) noexcept { return result == 0 ? 0 : errno == EAGAIN ? EBUSY : errno; }
int as_sem_result(int error) noexcept {
  if (error == 0) return 0;
  errno = error;
  return -1;
}

int sem_wait_in(sem_t* s, clockid_t id, const timespec* at, int (*real)(sem_t*, clockid_t, const timespec*)) {
  wait_clock clock;
  if (!valid(at) || !held_clock(id, clock)) return real(s, id, at);
  int real_result = 0;
  const int error = held_acquire(
      clock, nanoseconds_of(*at), "sem_timedwait", [s] { return error_of(sem_trywait(s)); },
      [s](const timespec* t) { return error_of(next_sem_timedwait(s, t)); },
      [&] {
        real_result = real(s, id, at);
        return -1;
      });
  return error == -1 ? real_result : as_sem_result(error);
}

// ---- Conditions --------------------------------------------------------------

// The one attempt at a condition: a signal already sent to this waiter is taken.
int attempt_once(pthread_cond_t* c, pthread_mutex_t* m) {
  const timespec past{0, 0};
  return next_cond_clockwait(c, m, CLOCK_MONOTONIC, &past);
}

// A woken waiter whose mutex another thread holds waits for that lock, as
// idle as a blocked pthread_mutex_lock: `mutex` lets the virtual time see it.
int condition_wait(pthread_cond_t* c, pthread_mutex_t* m, clockid_t id, const timespec* at,
                   int (*real)(pthread_cond_t*, pthread_mutex_t*, clockid_t, const timespec*)) {
  wait_clock clock;
  if (!valid(at) || !held_clock(id, clock)) return real(c, m, id, at);
  linked_wait lw(wait_kind::condition, "pthread_cond_timedwait");
  lw.w.condition = c;
  lw.w.mutex = m;
  switch (lw.start(clock, nanoseconds_of(*at))) {
    case wait_start::real: return real(c, m, id, at);
    case wait_start::reached: return attempt_once(c, m);
    case wait_start::jumps: {
      const int r = attempt_once(c, m);
      if (r != ETIMEDOUT) return r;
      lw.jump();
      return r;
    }
    case wait_start::blocks: break;
  }
  const int r = next_cond_wait(c, m);
  (void)lw.end();
  // Ended in held time: the broadcast that ended it woke every waiter, so
  // that no signal taken here is lost to another.
  return lw.w.over ? ETIMEDOUT : r;
}

// The real calls, by the clock they name.
int real_mutex_timed(pthread_mutex_t* m, clockid_t, const timespec* at) noexcept { return next_mutex_timedlock(m, at); }
int real_rdlock_timed(pthread_rwlock_t* l, clockid_t, const timespec* at) noexcept {
  return next_rwlock_timedrdlock(l, at);
}
int real_wrlock_timed(pthread_rwlock_t* l, clockid_t, const timespec* at) noexcept {
  return next_rwlock_timedwrlock(l, at);
}
int real_sem_timed(sem_t* s, clockid_t, const timespec* at) { return next_sem_timedwait(s, at); }
int real_cond_timed(pthread_cond_t* c, pthread_mutex_t* m, clockid_t, const timespec* at) {
  return next_cond_timedwait(c, m, at);
}

}  // namespace

int armed_nanosleep(const timespec* request, timespec* remaining) {
  if (!valid(request) || request->tv_sec < 0) return next_nanosleep(request, remaining);
  long left = 0;
  switch (held_sleep(wait_clock::relative, nanoseconds_of(*request), left, "nanosleep")) {
    case slept::real: return next_nanosleep(request, remaining);
    case slept::done: return 0;
    case slept::interrupted: break;
  }
  if (remaining != nullptr) *remaining = timespec_of(left);
  errno = EINTR;
  return -1;
}

int armed_clock_nanosleep(clockid_t id, int flags, const timespec* request, timespec* remaining) {
  wait_clock clock;
  if (!valid(request) || !held_clock(id, clock)) return next_clock_nanosleep(id, flags, request, remaining);
  const bool absolute = (flags & TIMER_ABSTIME) != 0;
  // A negative time is EINVAL from the real call, absolute or relative.
  if (request->tv_sec < 0) return next_clock_nanosleep(id, flags, request, remaining);
  long left = 0;
  const int saved = errno;
  switch (held_sleep(absolute ? clock : wait_clock::relative, nanoseconds_of(*request), left, "clock_nanosleep")) {
    case slept::real: return next_clock_nanosleep(id, flags, request, remaining);
    case slept::done: return 0;
    case slept::interrupted: break;
  }
  errno = saved;  // clock_nanosleep reports by its result alone
  if (!absolute && remaining != nullptr) *remaining = timespec_of(left);
  return EINTR;
}

int armed_usleep(useconds_t us) {
  long left = 0;
  switch (held_sleep(wait_clock::relative, static_cast<long>(us) * 1000L, left, "usleep")) {
    case slept::real: return next_usleep(us);
    case slept::done: return 0;
    case slept::interrupted: break;
  }
  errno = EINTR;
  return -1;
}

unsigned armed_sleep(unsigned seconds) {
  long left = 0;
  switch (held_sleep(wait_clock::relative, static_cast<long>(seconds) * nanoseconds_per_second, left, "sleep")) {
    case slept::real: return next_sleep(seconds);
    case slept::done: return 0;
    case slept::interrupted: break;
  }
  // The seconds not slept, rounded up as the real call counts them.
  return static_cast<unsigned>((left + nanoseconds_per_second - 1) / nanoseconds_per_second);
}

int armed_cond_timedwait(pthread_cond_t* c, pthread_mutex_t* m, const timespec* at) {
  return condition_wait(c, m, clock_of(c), at, real_cond_timed);
}
int armed_cond_clockwait(pthread_cond_t* c, pthread_mutex_t* m, clockid_t id, const timespec* at) {
  return condition_wait(c, m, id, at, next_cond_clockwait);
}
int armed_mutex_timedlock(pthread_mutex_t* m, const timespec* at) noexcept {
  return mutex_wait(m, CLOCK_REALTIME, at, real_mutex_timed);
}
int armed_mutex_clocklock(pthread_mutex_t* m, clockid_t id, const timespec* at) noexcept {
  return mutex_wait(m, id, at, next_mutex_clocklock);
}
int armed_rwlock_timedrdlock(pthread_rwlock_t* l, const timespec* at) noexcept {
  return rwlock_wait(l, false, CLOCK_REALTIME, at, real_rdlock_timed);
}
int armed_rwlock_timedwrlock(pthread_rwlock_t* l, const timespec* at) noexcept {
  return rwlock_wait(l, true, CLOCK_REALTIME, at, real_wrlock_timed);
}
int armed_rwlock_clockrdlock(pthread_rwlock_t* l, clockid_t id, const timespec* at) noexcept {
  return rwlock_wait(l, false, id, at, next_rwlock_clockrdlock);
}
int armed_rwlock_clockwrlock(pthread_rwlock_t* l, clockid_t id, const timespec* at) noexcept {
  return rwlock_wait(l, true, id, at, next_rwlock_clockwrlock);
}
int armed_sem_timedwait(sem_t* s, const timespec* at) { return sem_wait_in(s, CLOCK_REALTIME, at, real_sem_timed); }
int armed_sem_clockwait(sem_t* s, clockid_t id, const timespec* at) {
  return sem_wait_in(s, id, at, next_sem_clockwait);
}

}  // namespace quendra::chrono::testing::testing_detail
