#ifndef QUENDRA_CHRONO_TESTING_SRC_INTERPOSITION_HPP
#define QUENDRA_CHRONO_TESTING_SRC_INTERPOSITION_HPP

// What the interposed functions (interposers.cpp), the scope bookkeeping
// (scopes.cpp), the waits in held time (held_waits.cpp) and the interposed
// waits (waits.cpp) share. Internal to the companion.

#include <quendra/chrono/testing.hpp>

#include <atomic>
#include <csignal>
#include <ctime>

#include <pthread.h>
#include <semaphore.h>
#include <sys/resource.h>
#include <sys/times.h>
#include <unistd.h>

/// What a call of `name` does when the C library has no definition of it
/// after the companion's, as in a statically linked program
/// (dynamic_linking.cpp): writes why to stderr and aborts. Its object file
/// refers to the dynamic linker, so that a static link fails naming it.
extern "C" [[noreturn, gnu::cold, gnu::visibility("hidden")]] void
quendra_chrono_testing_requires_a_dynamically_linked_program(const char* name) noexcept;

namespace quendra::chrono::testing::testing_detail {

/// The scopes of one thread: what the interposers look at first.
struct thread_scopes {
  unsigned long number;  // 0 until the thread first arms a scope
  unsigned armed;        // live scopes of this thread, of every clock
  scope_state* newest[clock_kinds];
};

/// The calling thread's scopes.
thread_scopes& this_thread_scopes() noexcept;

/// Live all_threads scopes. Read without the lock on every call: only
/// whether it is 0 matters there, and the lock orders the rest.
extern std::atomic<unsigned> all_threads_armed;

/// The companion's one lock, over every list and every scope's state. Held
/// with every signal blocked, so that a handler that reads a clock never
/// finds its own thread holding it; taken around fork() (see scopes.cpp), so
/// that no child starts with it held.
class locked {
public:
  locked() noexcept;
  ~locked();
  locked(const locked&) = delete;
  locked& operator=(const locked&) = delete;

private:
  sigset_t saved_;
};

/// Finds the C library's functions now, so that no armed call ever has to.
void bind_next() noexcept;

/// True when the program's clock_gettime is this companion's: false when the
/// companion sits in a library opened with dlopen or in a static executable.
bool companion_is_called() noexcept;

// The next definitions after the companion's: the C library's, or a
// sanitizer's interceptor in front of it.
int next_clock_gettime(clockid_t id, timespec* ts) noexcept;
clock_t next_times(tms* buffer) noexcept;
int next_getrusage(int who, rusage* usage) noexcept;
int next_nanosleep(const timespec* request, timespec* remaining);
int next_clock_nanosleep(clockid_t id, int flags, const timespec* request, timespec* remaining);
int next_usleep(useconds_t us);
unsigned next_sleep(unsigned seconds);
int next_cond_timedwait(pthread_cond_t* c, pthread_mutex_t* m, const timespec* at);
int next_cond_clockwait(pthread_cond_t* c, pthread_mutex_t* m, clockid_t id, const timespec* at);
int next_mutex_timedlock(pthread_mutex_t* m, const timespec* at) noexcept;
int next_mutex_clocklock(pthread_mutex_t* m, clockid_t id, const timespec* at) noexcept;
int next_rwlock_timedrdlock(pthread_rwlock_t* l, const timespec* at) noexcept;
int next_rwlock_timedwrlock(pthread_rwlock_t* l, const timespec* at) noexcept;
int next_rwlock_clockrdlock(pthread_rwlock_t* l, clockid_t id, const timespec* at) noexcept;
int next_rwlock_clockwrlock(pthread_rwlock_t* l, clockid_t id, const timespec* at) noexcept;
int next_sem_timedwait(sem_t* s, const timespec* at);
int next_sem_clockwait(sem_t* s, clockid_t id, const timespec* at);

// The reads made while something is armed in this thread or in all threads.
int armed_clock_gettime(clockid_t id, timespec* ts) noexcept;
clock_t armed_times(tms* buffer) noexcept;
int armed_getrusage(int who, rusage* usage) noexcept;

// The waits made while something is armed (waits.cpp).
int armed_nanosleep(const timespec* request, timespec* remaining);
int armed_clock_nanosleep(clockid_t id, int flags, const timespec* request, timespec* remaining);
int armed_usleep(useconds_t us);
unsigned armed_sleep(unsigned seconds);
int armed_cond_timedwait(pthread_cond_t* c, pthread_mutex_t* m, const timespec* at);
int armed_cond_clockwait(pthread_cond_t* c, pthread_mutex_t* m, clockid_t id, const timespec* at);
int armed_mutex_timedlock(pthread_mutex_t* m, const timespec* at) noexcept;
int armed_mutex_clocklock(pthread_mutex_t* m, clockid_t id, const timespec* at) noexcept;
int armed_rwlock_timedrdlock(pthread_rwlock_t* l, const timespec* at) noexcept;
int armed_rwlock_timedwrlock(pthread_rwlock_t* l, const timespec* at) noexcept;
int armed_rwlock_clockrdlock(pthread_rwlock_t* l, clockid_t id, const timespec* at) noexcept;
int armed_rwlock_clockwrlock(pthread_rwlock_t* l, clockid_t id, const timespec* at) noexcept;
int armed_sem_timedwait(sem_t* s, const timespec* at);
int armed_sem_clockwait(sem_t* s, clockid_t id, const timespec* at);

// ---- Waits in held time (held_waits.cpp) ----------------------------------

/// One thread's wait in a frozen scope's held time. Lives on the waiting
/// thread's stack, linked into the companion's list while the wait lasts;
/// every field is guarded by the lock.
struct held_wait {
  scope_state* scope;        // the frozen scope whose time it waits in; null once it ended
  long deadline;             // nanoseconds on that scope's clock
  pthread_cond_t* condition; // broadcast when the wait ends, or null
  bool over;                 // the held time reached the deadline, or the scope ended
  bool jumps;                // auto_advance: linked only until its one attempt fails
  held_wait* prev;
  held_wait* next;
};

/// Which clock a wait is measured on: steady_clock's, system_clock's, or
/// (for a relative wait) that of whichever of the two is frozen in the
/// thread, steady_clock first.
enum class wait_clock { steady, system, relative };

/// How a wait starts.
enum class wait_start {
  real,     // no frozen scope of its clock acts in this thread: the real call
  reached,  // the held time is at or past the deadline
  jumps,    // auto_advance: the one attempt, then jump_to_deadline(w) if it failed
  blocks    // `w` is linked: block until w.over or the real call is satisfied
};

/// Decides how a wait on `clock` until `deadline` (for a relative wait: for
/// `deadline` nanoseconds) starts; for `blocks`, links `w`.
wait_start start_wait(held_wait& w, wait_clock clock, long deadline, pthread_cond_t* condition) noexcept;

/// Moves the held time of the scope of `w` (started as `jumps`) to its
/// deadline, never backwards, and unlinks `w`.
void jump_to_deadline(held_wait& w) noexcept;

/// Whether the held time has ended the linked wait `w`.
bool wait_over(const held_wait& w) noexcept;

/// Unlinks `w`; returns how much of it remained in held time (0 once over).
long end_wait(held_wait& w) noexcept;

/// Called with the lock held: the frozen scope of `kind` acting in this
/// thread, or null (none, or a failing scope acts now).
scope_state* frozen_acting(clock_kind kind) noexcept;

/// Called with the lock held when `s`'s held time changed: ends the waits
/// whose deadline it reached.
void held_time_moved(const scope_state& s) noexcept;

/// Called with the lock held when `s` ends: ends every wait in its time.
void scope_ending(const scope_state& s) noexcept;

/// Called with the lock held: the waits linked in `s`'s time, not yet over.
std::size_t waits_in(const scope_state& s) noexcept;

/// In a child after fork(): only the forking thread lives, and it waits not.
void forget_waits() noexcept;

}  // namespace quendra::chrono::testing::testing_detail

#endif
