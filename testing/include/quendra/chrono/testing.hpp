#ifndef QUENDRA_CHRONO_TESTING_HPP
#define QUENDRA_CHRONO_TESTING_HPP

// Make the library's clocks fail or stand still inside a test program, with no
// change to the code under test. For test programs only: link the static
// library quendra::chrono_testing (pkg-config quendra_chrono_testing).
//
// The companion defines clock_gettime, times and getrusage in the program that
// links it. Those definitions come before the C library's, so every call of
// them, the library's and anybody else's, reaches the companion first; with
// nothing armed it passes the call on to the C library at once. While a
// `failing` or `frozen` object is alive, the calls that its clock makes fail
// or return the held time, exactly as if the operating system had done so:
// the library sees a real failed call, with errno set.
//
// Scope rules:
// - An object acts in the thread that made it, for reads made in that thread;
//   given `all_threads` it acts in every thread.
// - Of the objects of one clock visible in a thread, the newest acts; when it
//   ends, the one before acts again.
// - Every object must end in the thread that made it (a local variable
//   does). Ending one in another thread is misuse: the program writes a
//   message to stderr and aborts.
// - Clocks that share one operating-system call share its fate: a failing
//   process_user_cpu_clock fails the other three times() clocks too, and in
//   that thread std::chrono's clocks and any other code see what the library
//   sees. The table of which call each clock makes is in docs/testing.md.
// - A usage clock's reading comes whole from one scope: while a frozen scope
//   of that clock acts, its real, user and system times all come from it,
//   also when other usage clocks or steady_clock are frozen too; otherwise
//   its user and system times are live and its real time is what
//   CLOCK_MONOTONIC gives in that thread. (The reading that starts a usage
//   stopwatch or scoped_cpu_report reads CLOCK_MONOTONIC first, which the
//   companion cannot tell apart: its real time is the thread's
//   CLOCK_MONOTONIC; see docs/testing.md.)
// - A scope made where the program does not call the companion's
//   definitions (the companion linked into a library opened with dlopen)
//   throws std::logic_error.
//
// Linking: the test program must be a dynamically linked executable (the
// quendra libraries themselves may be the static archives). Every call the
// companion defines passes on to the C library's definition, which only the
// dynamic linker finds; in a program linked with -static the companion's
// definitions would replace the C library's with nothing left to call, so
// such a link fails with an undefined reference to __tls_get_addr (the
// dynamic linker's) "in function
// quendra_chrono_testing_requires_a_dynamically_linked_program". Linking the
// target or the pkg-config line brings all of the companion's definitions
// into the program and exports them, also when the program itself names
// none of them.
//
// Waits: the companion also defines nanosleep, clock_nanosleep, usleep,
// sleep, pthread_cond_timedwait, pthread_cond_clockwait,
// pthread_mutex_timedlock, pthread_mutex_clocklock,
// pthread_rwlock_{timed,clock}{rd,wr}lock, sem_timedwait and sem_clockwait;
// syscall (for its futex waits), poll, ppoll, select, pselect, epoll_wait and
// epoll_pwait; pthread_cond_wait, sem_wait, pthread_join, pthread_mutex_lock,
// pthread_rwlock_rdlock and pthread_rwlock_wrlock; pthread_create (which
// makes the members of a virtual_time), time and gettimeofday. A
// frozen<steady_clock> or frozen<system_clock> drives them in its threads (see
// frozen), a virtual_time in its members (see virtual_time): so
// std::this_thread::sleep_for/sleep_until, std::condition_variable(_any),
// std's timed mutexes, std::future's waits and, with libstdc++, C++20's
// semaphores, latches, barriers and atomic waits wait in held or virtual
// time. Not covered: libc++'s C++20 waits (which read the clock in a loop
// before they wait on a futex), and waits made without these calls (sigwait,
// waitpid, a blocking read, ...): the testing guide lists them.
//
// As safe as the calls it replaces: fork() never leaves the companion's lock
// held in the child, which keeps the forking thread's scopes and every
// all_threads scope as they were; a signal handler may read any clock at any
// moment (its read is a read of its thread like any other, seen by that
// thread's scopes); times(NULL) works.

#include <quendra/chrono/process_cpu_clocks.hpp>
#include <quendra/chrono/system_clocks.hpp>
#include <quendra/chrono/thread_clock.hpp>
#include <quendra/chrono/thread_cpu_clock.hpp>
#include <quendra/chrono/usage_clocks.hpp>

#include <cstddef>
#include <type_traits>

namespace quendra::chrono::testing {

/// Tag: the object acts in every thread of the process, not only its own.
struct all_threads_t {
  explicit constexpr all_threads_t() = default;
};
inline constexpr all_threads_t all_threads{};

/// Tag for `frozen`: a timed wait that the held time does not satisfy at once
/// moves the held time to its deadline and times out at once.
struct auto_advance_t {
  explicit constexpr auto_advance_t() = default;
};
inline constexpr auto_advance_t auto_advance{};

namespace testing_detail {

enum class clock_kind : unsigned char {
  system,
  steady,
  thread,
  process_real_cpu,
  process_user_cpu,
  process_system_cpu,
  process_cpu,
  process_cputime,
  process_usage,
  thread_usage,
  children_usage,
  thread_cpu,
  count
};

inline constexpr std::size_t clock_kinds = static_cast<std::size_t>(clock_kind::count);

template <class Clock>
struct kind_of {
  static_assert(!std::is_same_v<Clock, Clock>, "testing: not a clock of quendra::chrono");
};
template <clock_kind K>
struct kind_is {
  static constexpr clock_kind value = K;
};
template <> struct kind_of<system_clock> : kind_is<clock_kind::system> {};
template <> struct kind_of<steady_clock> : kind_is<clock_kind::steady> {};
template <> struct kind_of<thread_clock> : kind_is<clock_kind::thread> {};
template <> struct kind_of<process_real_cpu_clock> : kind_is<clock_kind::process_real_cpu> {};
template <> struct kind_of<process_user_cpu_clock> : kind_is<clock_kind::process_user_cpu> {};
template <> struct kind_of<process_system_cpu_clock> : kind_is<clock_kind::process_system_cpu> {};
template <> struct kind_of<process_cpu_clock> : kind_is<clock_kind::process_cpu> {};
template <> struct kind_of<process_cputime_clock> : kind_is<clock_kind::process_cputime> {};
template <> struct kind_of<process_usage_clock> : kind_is<clock_kind::process_usage> {};
template <> struct kind_of<thread_usage_clock> : kind_is<clock_kind::thread_usage> {};
template <> struct kind_of<children_usage_clock> : kind_is<clock_kind::children_usage> {};
template <> struct kind_of<thread_cpu_clock> : kind_is<clock_kind::thread_cpu> {};

/// A held time as nanosecond counts: one count, or real, user and system.
struct counts {
  long value[3];
};

constexpr counts counts_of(long count) noexcept { return {{count, 0, 0}}; }
constexpr counts counts_of(const cpu_time_triple& t) noexcept { return {{t.real, t.user, t.system}}; }

/// A failing scope given no count fails forever.
inline constexpr long fails_forever = -1L - 0x7fffffffffffffffL;

/// What one scope asks for; linked into the companion's lists while alive.
/// Every field after `auto_advance` belongs to the companion and its lock.
struct scope_state {
  clock_kind kind;
  bool all_threads;
  bool fails;
  bool auto_advance;  // frozen: an unsatisfied timed wait jumps to its deadline
  int error;
  long good_reads;     // reads still to succeed before a failing scope fails
  long failures_left;  // failing reads still to come, or fails_forever
  counts held;
  unsigned long serial;  // creation order, process-wide
  unsigned long owner;   // the creating thread's number
  scope_state* older;
  scope_state* newer;
};

/// The common part of `failing` and `frozen`: checks its arguments, links
/// itself in on construction and out on destruction. Neither copied nor
/// moved: the companion's lists hold its address.
class scope {
public:
  scope(const scope&) = delete;
  scope& operator=(const scope&) = delete;

protected:
  // A failing scope: throws std::invalid_argument for errno_value <= 0,
  // after < 0, or a count (other than fails_forever) <= 0.
  scope(clock_kind kind, bool all_threads, int errno_value, long after, long count);
  // A frozen scope: throws std::out_of_range for a time the clock's call
  // cannot return.
  scope(clock_kind kind, bool all_threads, counts held, bool auto_advance);
  ~scope();

  void hold(counts held);
  void shift(counts by);
  std::size_t waiters() const noexcept;
  void await_waiters(std::size_t n) const;
  bool await_waiters(std::size_t n, long real_timeout) const;

private:
  bool await_waiters_until(std::size_t n, long real_deadline) const;

private:
  scope_state state_;
};

}  // namespace testing_detail

/// While alive, the reads of `Clock` fail with errno `errno_value` as the
/// operating system would make them fail: now() returns zero, now(ec) stores
/// `errno_value` in the system category, and now(throws()) throws
/// system_error naming the clock. The first `after` reads succeed; then
/// `count` reads fail and the reads after them succeed again (without a
/// count, every read from then on fails). A succeeding read is what the read
/// would be without this object: an older scope's, or the real clock's.
/// For thread_cpu_clock every object fails. Reads are counted per object,
/// over the reads that reach it (in every thread for an all_threads object).
/// Throws std::invalid_argument for `errno_value` <= 0 (no call fails with
/// 0), `after` < 0 or `count` <= 0.
template <class Clock>
class failing : testing_detail::scope {
public:
  explicit failing(int errno_value, int after = 0)
      : scope(testing_detail::kind_of<Clock>::value, false, errno_value, after, testing_detail::fails_forever) {}
  failing(int errno_value, all_threads_t)
      : scope(testing_detail::kind_of<Clock>::value, true, errno_value, 0, testing_detail::fails_forever) {}
  failing(int errno_value, int after, all_threads_t)
      : scope(testing_detail::kind_of<Clock>::value, true, errno_value, after, testing_detail::fails_forever) {}
  failing(int errno_value, int after, int count)
      : scope(testing_detail::kind_of<Clock>::value, false, errno_value, after, count) {}
  failing(int errno_value, int after, int count, all_threads_t)
      : scope(testing_detail::kind_of<Clock>::value, true, errno_value, after, count) {}
};

/// While alive, every read of `Clock` returns the held time point, in all
/// three forms, and succeeds. Clocks whose call counts coarser than the
/// nanosecond read the held value rounded down to what that call can give:
/// the times() clocks to a whole tick (sysconf(_SC_CLK_TCK), 10 ms at 100
/// ticks/s), the user and system times of the usage clocks to a microsecond.
///
/// A time point that the clock's call cannot return is refused with
/// std::out_of_range, at construction, by `set` and by `advance` (which never
/// wraps); a refused `set` or `advance` leaves the held time as it was. Only
/// system_clock may be held before its epoch: the other clocks' calls never
/// return a negative time (nor times() its failure value, (clock_t)-1).
///
/// Timed waits: while a frozen<steady_clock> or frozen<system_clock> acts in
/// a thread, that thread's sleeps and timed waits measured on its clock run
/// in the held time (the calls covered, and those that are not, are listed
/// in docs/testing.md):
/// - a wait whose deadline the held time has reached times out at once,
///   after the one attempt the real call makes (a free lock is taken, a
///   posted semaphore taken, a pending signal of a condition consumed);
/// - any other blocks, using no CPU, until it is satisfied as the real call
///   would be, or until `set` or `advance` (from any thread) brings the held
///   time to its deadline; then it times out;
/// - a relative wait (nanosleep, usleep, sleep, a relative clock_nanosleep)
///   counts from the held time when it starts: of a frozen<steady_clock>
///   acting in the thread, else of a frozen<system_clock>;
/// - ending this object ends every wait in its held time as a timeout (a std
///   wait that then reads the clock again, now real, waits on if its
///   deadline lies ahead of the real clock: end the waits first);
/// - with `auto_advance`, a wait that is not satisfied at once moves the held
///   time to its deadline (never backwards) and times out at once; given
///   `all_threads` too, the held time moves instead by the rule of
///   virtual_time, with the thread that made the object and the threads
///   started while it acts as members: to the earliest deadline, once every
///   member waits;
/// - the futex, poll-family and untimed waits are held too (an untimed wait
///   is idle for the rule above, and ended only by what satisfies it;
///   `waiting()` counts the timed waits alone);
/// - a frozen usage clock holds the steady waits of its threads as a
///   frozen<steady_clock> at its real count would.
/// `set` and `advance` may be called from any thread.
template <class Clock>
class frozen : testing_detail::scope {
public:
  using time_point = typename Clock::time_point;
  using duration = typename Clock::duration;

  explicit frozen(time_point t) : scope(testing_detail::kind_of<Clock>::value, false, held(t), false) {}
  frozen(time_point t, all_threads_t) : scope(testing_detail::kind_of<Clock>::value, true, held(t), false) {}
  frozen(time_point t, auto_advance_t) : scope(testing_detail::kind_of<Clock>::value, false, held(t), true) {}
  frozen(time_point t, all_threads_t, auto_advance_t)
      : scope(testing_detail::kind_of<Clock>::value, true, held(t), true) {}

  /// Every read from now on returns `t`; waits whose deadline `t` reaches
  /// time out.
  void set(time_point t) { hold(held(t)); }
  /// The held time moves by `d` (which may be negative); waits whose
  /// deadline it reaches time out.
  void advance(duration d) { shift(testing_detail::counts_of(d.count())); }

  /// How many threads wait in this object's held time now (timed waits).
  std::size_t waiting() const noexcept { return waiters(); }
  /// Blocks, in real time, until at least `n` threads wait in this object's
  /// held time: a test advances the time once its worker sleeps.
  void await_waiting(std::size_t n) const { await_waiters(n); }
  /// The same, giving up after `real_timeout` of real time: false when fewer
  /// than `n` threads wait in the held time by then (a worker whose waits are
  /// real, made without all_threads, never does).
  bool await_waiting(std::size_t n, nanoseconds real_timeout) const {
    return await_waiters(n, real_timeout.count());
  }

private:
  static testing_detail::counts held(time_point t) noexcept {
    return testing_detail::counts_of(t.time_since_epoch().count());
  }
};

/// One time for every thread of a test, which moves only when all of them
/// wait.
///
/// Members: the thread that makes it and every thread that a member starts
/// while it lives (pthread_create, so std::thread, std::jthread, std::async);
/// a member that ends leaves. In a member, CLOCK_MONOTONIC (with _RAW,
/// _COARSE and CLOCK_BOOTTIME) reads the virtual steady time, CLOCK_REALTIME
/// (with _COARSE), time() and gettimeofday() the virtual calendar time, which
/// moves with it; CPU clocks stay real. Other threads read and wait in real
/// time. `frozen` and `failing` scopes made in a member act on top of it.
///
/// Idle and busy: a member is idle while it blocks in one of the waits the
/// companion covers (the timed waits listed above; futex waits made through
/// syscall(SYS_futex), so std::future, C++20 semaphores, latches, barriers and
/// atomic waits; poll, ppoll, select, pselect, epoll_wait, epoll_pwait;
/// pthread_cond_wait, sem_wait, pthread_join of a member; a
/// pthread_mutex_lock or rwlock lock that blocks). Anything else is busy:
/// running, or blocked in a call the companion does not see.
///
/// The time moves only when every member is idle: to the earliest deadline
/// of their waits, which then time out together; the threads they wake run
/// until all are idle again. A wait that another thread satisfies ends as
/// the real call would, without moving the time. A busy loop that reads the
/// clock never sees it move. When every member is idle and none has a
/// deadline, the companion writes one report of them to standard error after
/// 10 s of real time, and goes on waiting.
///
/// At most one lives at a time in a process (a second throws
/// std::logic_error), and not together with a `frozen(..., all_threads)`
/// scope (std::logic_error from whichever comes second). It must end in the
/// thread that made it; its destructor first waits, in virtual time, until
/// every other member has ended (a member blocked for ever is the deadlock
/// above: reported, then std::abort()).
class virtual_time {
public:
  /// Starts steady and calendar time at the real ones.
  virtual_time();
  /// Starts them at these; a negative steady time, which CLOCK_MONOTONIC
  /// never returns, throws std::out_of_range.
  virtual_time(steady_clock::time_point steady_start, system_clock::time_point system_start);
  ~virtual_time();
  virtual_time(const virtual_time&) = delete;
  virtual_time& operator=(const virtual_time&) = delete;

  /// Blocks until every other live member is idle (the caller does not count
  /// as idle meanwhile, so the time does not move).
  void await_idle() const;
  /// The same; false when that is not so within `real_timeout` of real time.
  bool await_idle(nanoseconds real_timeout) const;

  /// Live members, the maker included; members idle now.
  std::size_t members() const noexcept;
  std::size_t idle() const noexcept;
  /// The virtual steady and calendar times.
  steady_clock::time_point steady_now() const noexcept;
  system_clock::time_point system_now() const noexcept;
};

}  // namespace quendra::chrono::testing

#endif
