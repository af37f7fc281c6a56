#ifndef QUENDRA_CHRONO_TESTING_SRC_INTERPOSITION_HPP
#define QUENDRA_CHRONO_TESTING_SRC_INTERPOSITION_HPP

// What the interposed functions (interposers.cpp), the scope bookkeeping
// (scopes.cpp), the waits in held time (held_waits.cpp) and the interposed
// waits (waits.cpp) share. Internal to the companion.

#include <quendra/chrono/testing.hpp>

#include <atomic>
#include <csignal>
#include <ctime>

#include <poll.h>
#include <pthread.h>
#include <sys/epoll.h>
#include <sys/select.h>
#include <sys/time.h>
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
  unsigned armed;        // live scopes of this thread, of every clock, and 1 while a member of a virtual time
  const void* member;    // this thread's record as a member of the virtual time, or null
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

/// How a linked wait blocks, and so how the companion ends it when the held
/// or virtual time reaches its deadline.
enum class wait_kind : unsigned char {
  descriptors,  // ppoll on `event_fd` (sleeps and the poll family): written to end it
  condition,    // the real condition wait on `condition`: broadcast to end it
  futex,        // the real futex wait on `futex_word`: woken to end it
  sliced,       // a lock or a semaphore: the real call in short slices, looking at `over`
  untimed,      // a wait with no deadline: only what satisfies it ends it
};

/// One thread's wait in a frozen scope's held time or in virtual time. Lives
/// on the waiting thread's stack, linked into the companion's list while the
/// wait lasts; every field but `returned` is guarded by the lock.
struct held_wait {
  scope_state* scope;         // the frozen scope whose time it waits in; null in virtual time or once the scope ended
  bool in_virtual_time;       // a member's wait, counted idle until `woken`
  bool timed;                 // has a deadline
  long deadline;              // nanoseconds on the scope's clock, or on the virtual steady clock
  wait_kind kind;
  pthread_cond_t* condition;  // condition: the one waited on
  pthread_mutex_t* mutex;     // condition: its mutex, which a woken waiter takes again
  int* futex_word;            // futex: the word waited on, and the private flag of the call
  int futex_private;
  int event_fd;               // descriptors: the eventfd the wait polls besides its own
  const void* joins;          // pthread_join: the member record of the thread joined
  int tid;                    // the waiting thread
  const char* call;           // the call it waits in, for the deadlock report
  bool over;                  // the held time reached the deadline, or the scope ended
  bool woken;                 // no longer idle: over, or its thread joined has ended
  bool jumps;                 // auto_advance: linked only until its one attempt fails
  std::atomic<bool> returned; // set without the lock once the real call returned
  held_wait* prev;
  held_wait* next;
};

/// Which clock a wait is measured on: steady_clock's, system_clock's, or
/// (for a relative wait) that of whichever of the two is frozen in the
/// thread, steady_clock first; `none` for a wait without a deadline.
enum class wait_clock { steady, system, relative, none };

/// How a wait starts.
enum class wait_start {
  real,     // no frozen scope of its clock acts in this thread, not in virtual time: the real call
  reached,  // the held time is at or past the deadline
  jumps,    // auto_advance: the one attempt, then jump_to_deadline(w) if it failed
  blocks    // `w` is linked: block until w.over or the real call is satisfied
};

/// Decides how a wait on `clock` until `deadline` (for a relative wait: for
/// `deadline` nanoseconds) starts; for `blocks`, links `w`, whose kind and
/// kind's fields the caller has set.
wait_start start_wait(held_wait& w, wait_clock clock, long deadline) noexcept;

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

/// Called with the lock held: ends `w` as a timeout and wakes its thread.
void end_as_timeout(held_wait& w) noexcept;

/// The first linked wait (guarded by the lock).
held_wait* linked_waits() noexcept;

/// Changes that waiters of the companion look for (a wait linked, unlinked or
/// ended, a member started or ended): bumped, and its futex woken, under the
/// lock.
extern std::atomic<unsigned> wait_changes;
void note_wait_change() noexcept;
/// Blocks, without the lock, until `wait_changes` differs from `seen` or
/// `real_deadline` (CLOCK_MONOTONIC ns, 0 for none) passes; false on the latter.
bool await_wait_change(unsigned seen, long real_deadline) noexcept;

/// The real CLOCK_MONOTONIC time, nanoseconds.
long real_monotonic_ns() noexcept;

// ---- Virtual time (virtual_time.cpp) ----------------------------------------

/// Whether the calling thread is a member of the live virtual time (a
/// virtual_time's, or a frozen all_threads auto_advance scope's).
bool in_virtual_time() noexcept;
/// Whether it is a member of a virtual_time, whose clocks it then reads.
bool reads_virtual_time() noexcept;
/// Called with the lock held: whether the thread is a member of the time
/// that the frozen scope `s` moves by the rule of virtual time.
bool in_time_of(const scope_state* s) noexcept;
/// A frozen all_threads auto_advance scope moves its held time by that rule
/// (when no other does already): started once it is linked, stopped before
/// it is unlinked.
void start_held_time_mover(scope_state* s) noexcept;
void stop_held_time_mover(const scope_state* s) noexcept;
/// The virtual steady time, and the calendar time minus it (both nanoseconds).
long virtual_steady_ns() noexcept;
long virtual_offset_ns() noexcept;
/// The read of `id` for a thread no scope gives a value to: the virtual time
/// in a member, else the real clock.
int base_clock_gettime(clockid_t id, timespec* ts) noexcept;
/// Refuses an all_threads frozen scope while a virtual time lives.
void check_no_virtual_time();
/// In a child after fork(): it leaves the virtual time.
void forget_virtual_time() noexcept;
/// What virtual_time's members do (virtual_time.cpp).
void start_virtual_time(long steady, long system);
void end_virtual_time() noexcept;
bool settled_now(long real_deadline) noexcept;
std::size_t member_count() noexcept;
std::size_t idle_count() noexcept;

/// What a scope needs before it acts (scopes.cpp): the companion is the one
/// called, the next definitions found, the fork handlers installed.
void prepare_scopes();
/// Called with the lock held: whether a frozen all_threads scope lives.
bool all_threads_frozen_live() noexcept;

// ---- The further calls covered (untimed_waits.cpp, poll_waits.cpp, threads.cpp)

long next_syscall(long number, long a1, long a2, long a3, long a4, long a5, long a6) noexcept;
/// ppoll for a wait that a cancellation may unwind from.
int cancellable_ppoll(pollfd* fds, nfds_t n, const timespec* timeout, const sigset_t* mask);
int next_poll(pollfd* fds, nfds_t n, int timeout);
int next_ppoll(pollfd* fds, nfds_t n, const timespec* timeout, const sigset_t* mask);
int next_select(int n, fd_set* r, fd_set* w, fd_set* e, timeval* timeout);
int next_pselect(int n, fd_set* r, fd_set* w, fd_set* e, const timespec* timeout, const sigset_t* mask);
int next_epoll_wait(int epfd, epoll_event* events, int max, int timeout);
int next_epoll_pwait(int epfd, epoll_event* events, int max, int timeout, const sigset_t* mask);
int next_cond_wait(pthread_cond_t* c, pthread_mutex_t* m);
int next_sem_wait(sem_t* s);
int next_join(pthread_t t, void** result);
int next_mutex_lock(pthread_mutex_t* m) noexcept;
int next_rwlock_rdlock(pthread_rwlock_t* l) noexcept;
int next_rwlock_wrlock(pthread_rwlock_t* l) noexcept;
int next_create(pthread_t* t, const pthread_attr_t* attr, void* (*start)(void*), void* arg) noexcept;
time_t next_time(time_t* t) noexcept;
int next_gettimeofday(timeval* tv, void* tz) noexcept;

long armed_futex(long a1, long a2, long a3, long a4, long a5, long a6);
int armed_poll(pollfd* fds, nfds_t n, int timeout);
int armed_ppoll(pollfd* fds, nfds_t n, const timespec* timeout, const sigset_t* mask);
int armed_select(int n, fd_set* r, fd_set* w, fd_set* e, timeval* timeout);
int armed_pselect(int n, fd_set* r, fd_set* w, fd_set* e, const timespec* timeout, const sigset_t* mask);
int armed_epoll_wait(int epfd, epoll_event* events, int max, int timeout);
int armed_epoll_pwait(int epfd, epoll_event* events, int max, int timeout, const sigset_t* mask);
int armed_cond_wait(pthread_cond_t* c, pthread_mutex_t* m);
int armed_sem_wait(sem_t* s);
int armed_join(pthread_t t, void** result);
int armed_mutex_lock(pthread_mutex_t* m) noexcept;
int armed_rwlock_rdlock(pthread_rwlock_t* l) noexcept;
int armed_rwlock_wrlock(pthread_rwlock_t* l) noexcept;
int armed_create(pthread_t* t, const pthread_attr_t* attr, void* (*start)(void*), void* arg) noexcept;
time_t armed_time(time_t* t) noexcept;
int armed_gettimeofday(timeval* tv, void* tz) noexcept;

}  // namespace quendra::chrono::testing::testing_detail

#endif
