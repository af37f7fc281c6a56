// The waits with no deadline of their own (pthread_cond_wait, sem_wait, a
// blocked pthread_mutex_lock or rwlock lock, pthread_join of a member) and
// the futex waits that std makes through syscall(SYS_futex, ...). While
// something is armed, a wait that blocks is linked: a member of the virtual
// time is idle in it, and a frozen scope's waiting() counts it.

#include "interposition.hpp"
#include "linked_wait.hpp"

#include <cerrno>
#include <cstdint>
#include <cstring>

#include <linux/futex.h>
#include <sys/syscall.h>

namespace quendra::chrono::testing::testing_detail {
namespace {

// The real call, linked as an untimed wait when it blocks.
template <class Real>
auto linked_untimed(const char* call, Real real, const void* joins = nullptr) {
  linked_wait lw(wait_kind::untimed, call);
  lw.w.joins = joins;
  if (lw.start(wait_clock::none, 0) == wait_start::real) return real();
  const auto r = real();
  (void)lw.end();
  return r;
}

// A system call's argument, a register's bits, as the pointer it holds.
template <class T>
T* pointer_of(long argument) noexcept {
  static_assert(sizeof(std::uintptr_t) == sizeof argument, "a register holds a pointer");
  std::uintptr_t bits = 0;
  std::memcpy(&bits, &argument, sizeof bits);
  T* p = nullptr;
  std::memcpy(static_cast<void*>(&p), &bits, sizeof bits);
  return p;
}

}  // namespace

int armed_cond_wait(pthread_cond_t* c, pthread_mutex_t* m) {
  linked_wait lw(wait_kind::untimed, "pthread_cond_wait");
  lw.w.mutex = m;
  if (lw.start(wait_clock::none, 0) == wait_start::real) return next_cond_wait(c, m);
  const int r = next_cond_wait(c, m);
  (void)lw.end();
  return r;
}

int armed_sem_wait(sem_t* s) {
  const int saved = errno;
  if (sem_trywait(s) == 0) return 0;
  if (errno != EAGAIN) return next_sem_wait(s);
  errno = saved;
  return linked_untimed("sem_wait", [s] { return next_sem_wait(s); });
}

// Only a lock that another thread holds blocks: the try first, so that a
// free lock costs no more than the real call.
int armed_mutex_lock(pthread_mutex_t* m) noexcept {
  if (pthread_mutex_trylock(m) == 0) return 0;
  return linked_untimed("pthread_mutex_lock", [m] { return next_mutex_lock(m); });
}

int armed_rwlock_rdlock(pthread_rwlock_t* l) noexcept {
  if (pthread_rwlock_tryrdlock(l) == 0) return 0;
  return linked_untimed("pthread_rwlock_rdlock", [l] { return next_rwlock_rdlock(l); });
}

int armed_rwlock_wrlock(pthread_rwlock_t* l) noexcept {
  if (pthread_rwlock_trywrlock(l) == 0) return 0;
  return linked_untimed("pthread_rwlock_wrlock", [l] { return next_rwlock_wrlock(l); });
}

// ---- Futexes ------------------------------------------------------------------

// FUTEX_WAIT counts its timeout from now on CLOCK_MONOTONIC; FUTEX_WAIT_BITSET
// waits until an absolute time, on CLOCK_REALTIME with FUTEX_CLOCK_REALTIME.
// The real wait is made without a timeout; the companion wakes it when the
// held or virtual time reaches the deadline, and it then reports ETIMEDOUT.
long armed_futex(long a1, long a2, long a3, long a4, long a5, long a6) {
  const int op = static_cast<int>(a2);
  const int command = op & FUTEX_CMD_MASK;
  if (command != FUTEX_WAIT && command != FUTEX_WAIT_BITSET) return next_syscall(SYS_futex, a1, a2, a3, a4, a5, a6);
  int* const word = pointer_of<int>(a1);
  const timespec* const timeout = pointer_of<const timespec>(a4);
  if (timeout != nullptr && (!valid(timeout) || timeout->tv_sec < 0)) {
    return next_syscall(SYS_futex, a1, a2, a3, a4, a5, a6);
  }
  wait_clock clock = wait_clock::none;
  if (timeout != nullptr) {
    clock = command == FUTEX_WAIT ? wait_clock::relative
            : (op & FUTEX_CLOCK_REALTIME) != 0 ? wait_clock::system
                                               : wait_clock::steady;
  }
  linked_wait lw(timeout != nullptr ? wait_kind::futex : wait_kind::untimed, "futex");
  lw.w.futex_word = word;
  lw.w.futex_private = op & FUTEX_PRIVATE_FLAG;
  // The one attempt of the real call: a word that no longer holds the value.
  if (__atomic_load_n(word, __ATOMIC_SEQ_CST) != static_cast<int>(a3)) {
    errno = EAGAIN;
    return -1;
  }
  switch (lw.start(clock, timeout != nullptr ? nanoseconds_of(*timeout) : 0)) {
    case wait_start::real: return next_syscall(SYS_futex, a1, a2, a3, a4, a5, a6);
    case wait_start::reached: errno = ETIMEDOUT; return -1;
    case wait_start::jumps: lw.jump(); errno = ETIMEDOUT; return -1;
    case wait_start::blocks: break;
  }
  const long r = next_syscall(SYS_futex, a1, op & ~FUTEX_CLOCK_REALTIME, a3, 0, a5, a6);
  const int error = errno;
  (void)lw.end();
  if (lw.w.over) {
    errno = ETIMEDOUT;
    return -1;
  }
  errno = error;
  return r;
}

}  // namespace quendra::chrono::testing::testing_detail
