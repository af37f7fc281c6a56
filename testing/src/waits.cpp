// Sleeps and timed waits while something is armed. A wait on a clock that a
// frozen scope holds in this thread runs in the held time (held_waits.cpp
// keeps the list); any other is the real call.
//
// How a wait in held time blocks without CPU and still ends when set() or
// advance() reaches its deadline:
// - on a condition, the real wait, which advance() ends by broadcasting the
//   condition (a spurious wakeup for its other waiters, which every
//   condition allows); a long real deadline covers a broadcast made just
//   before the wait began;
// - a sleep, a lock or a semaphore, which nothing can wake from outside,
//   waits in short real slices, looking at the held time between them (a
//   sleep with signals blocked outside its slices, so that a handler's
//   EINTR is never lost between two).

#include "interposition.hpp"

#include <cerrno>
#include <climits>

#include <poll.h>

namespace quendra::chrono::testing::testing_detail {
namespace {

constexpr long nanoseconds_per_second = 1000000000L;
constexpr long slice = 2000000L;            // a sleep's or a lock's real wait between looks
constexpr long backstop = 100000000L;       // a condition's real wait between looks

bool valid(const timespec* t) noexcept {
  return t != nullptr && t->tv_nsec >= 0 && t->tv_nsec < nanoseconds_per_second;
}

// Nanoseconds, saturated at the ends of long.
long nanoseconds_of(const timespec& t) noexcept {
  long ns;
  if (__builtin_mul_overflow(static_cast<long>(t.tv_sec), nanoseconds_per_second, &ns) ||
      __builtin_add_overflow(ns, t.tv_nsec, &ns)) {
    return t.tv_sec < 0 ? LONG_MIN : LONG_MAX;
  }
  return ns;
}

timespec timespec_of(long ns) noexcept {
  return timespec{ns / nanoseconds_per_second, ns % nanoseconds_per_second};
}

// The real `id` clock `ahead` nanoseconds from now.
timespec real_in(clockid_t id, long ahead) noexcept {
  timespec now{};
  (void)next_clock_gettime(id, &now);
  now.tv_nsec += ahead % nanoseconds_per_second;
  now.tv_sec += ahead / nanoseconds_per_second + now.tv_nsec / nanoseconds_per_second;
  now.tv_nsec %= nanoseconds_per_second;
  return now;
}

// The clock a call names, when it is one that frozen scopes hold.
bool held_clock(clockid_t id, wait_clock& clock) noexcept {
  if (id == CLOCK_MONOTONIC) {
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

// A linked wait, unlinked however its scope is left (a cancelled thread
// unwinds through the real call).
class linked_wait {
public:
  held_wait w{};

  linked_wait() = default;
  linked_wait(const linked_wait&) = delete;
  linked_wait& operator=(const linked_wait&) = delete;
  ~linked_wait() {
    if (linked_) (void)end_wait(w);
  }

  wait_start start(wait_clock clock, long deadline, pthread_cond_t* condition = nullptr) noexcept {
    const wait_start how = start_wait(w, clock, deadline, condition);
    linked_ = how == wait_start::blocks || how == wait_start::jumps;
    return how;
  }
  // After a failed attempt of a wait that jumps.
  void jump() noexcept {
    linked_ = false;
    jump_to_deadline(w);
  }
  bool over() const noexcept { return wait_over(w); }
  // Unlinks; what remained of the wait in held time.
  long end() noexcept {
    linked_ = false;
    return end_wait(w);
  }

private:
  bool linked_ = false;
};

// ---- Sleeps ----------------------------------------------------------------

enum class slept { real, done, interrupted };

// Every signal blocked while a thread is not inside ppoll() below: a signal
// that comes between two slices is then handled inside the next one, and
// ends the sleep as it ends a real one.
class signals_held {
public:
  signals_held() noexcept {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before_);
  }
  ~signals_held() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
  signals_held(const signals_held&) = delete;
  signals_held& operator=(const signals_held&) = delete;
  const sigset_t* before() const noexcept { return &before_; }

private:
  sigset_t before_;
};

// Sleeps in held time; on an interruption `left` is what remained.
slept held_sleep(wait_clock clock, long deadline, long& left) {
  linked_wait lw;
  switch (lw.start(clock, deadline)) {
    case wait_start::real: return slept::real;
    case wait_start::reached: return slept::done;
    case wait_start::jumps:
      lw.jump();
      return slept::done;
    case wait_start::blocks: break;
  }
  const timespec a_slice = timespec_of(slice);
  const signals_held held;
  for (;;) {
    if (::ppoll(nullptr, 0, &a_slice, held.before()) != 0 && errno == EINTR) {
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
int held_acquire(wait_clock clock, long deadline, Attempt attempt, Slice slice_of, Real real) {
  linked_wait lw;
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

int mutex_wait(pthread_mutex_t* m, clockid_t id, const timespec* at, int (*real)(pthread_mutex_t*, clockid_t,
                                                                                  const timespec*)) noexcept {
  wait_clock clock;
  if (!valid(at) || !held_clock(id, clock)) return real(m, id, at);
  return held_acquire(
      clock, nanoseconds_of(*at), [m] { return pthread_mutex_trylock(m); },
      [m](const timespec* t) { return next_mutex_timedlock(m, t); }, [&] { return real(m, id, at); });
}

int rwlock_wait(pthread_rwlock_t* l, bool write, clockid_t id, const timespec* at,
                int (*real)(pthread_rwlock_t*, clockid_t, const timespec*)) noexcept {
  wait_clock clock;
  if (!valid(at) || !held_clock(id, clock)) return real(l, id, at);
  return held_acquire(
      clock, nanoseconds_of(*at),
      [l, write] { return write ? pthread_rwlock_trywrlock(l) : pthread_rwlock_tryrdlock(l); },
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
      clock, nanoseconds_of(*at), [s] { return error_of(sem_trywait(s)); },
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

int condition_wait(pthread_cond_t* c, pthread_mutex_t* m, clockid_t id, const timespec* at,
                   int (*real)(pthread_cond_t*, pthread_mutex_t*, clockid_t, const timespec*)) {
  wait_clock clock;
  if (!valid(at) || !held_clock(id, clock)) return real(c, m, id, at);
  linked_wait lw;
  switch (lw.start(clock, nanoseconds_of(*at), c)) {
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
  for (;;) {
    const timespec until = real_in(CLOCK_MONOTONIC, backstop);
    const int r = next_cond_clockwait(c, m, CLOCK_MONOTONIC, &until);
    // Ended in held time: the broadcast that ended it woke every waiter, so
    // that no signal taken here is lost to another.
    if (lw.over()) return ETIMEDOUT;
    if (r != ETIMEDOUT) return r;
  }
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
  switch (held_sleep(wait_clock::relative, nanoseconds_of(*request), left)) {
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
  if (!absolute && request->tv_sec < 0) return next_clock_nanosleep(id, flags, request, remaining);
  long left = 0;
  const int saved = errno;
  switch (held_sleep(absolute ? clock : wait_clock::relative, nanoseconds_of(*request), left)) {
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
  switch (held_sleep(wait_clock::relative, static_cast<long>(us) * 1000L, left)) {
    case slept::real: return next_usleep(us);
    case slept::done: return 0;
    case slept::interrupted: break;
  }
  errno = EINTR;
  return -1;
}

unsigned armed_sleep(unsigned seconds) {
  long left = 0;
  switch (held_sleep(wait_clock::relative, static_cast<long>(seconds) * nanoseconds_per_second, left)) {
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
