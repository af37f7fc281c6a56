#ifndef QUENDRA_CHRONO_THREAD_CPU_CLOCK_HPP
#define QUENDRA_CHRONO_THREAD_CPU_CLOCK_HPP

#include <quendra/chrono/api.hpp>
#include <quendra/chrono/duration.hpp>
#include <quendra/chrono/time_point.hpp>
#include <quendra/ratio.hpp>
#include <quendra/system/error_code_fwd.hpp>

#include <ctime>
#include <iosfwd>
#include <string>
#include <vector>

#include <pthread.h>

namespace quendra::chrono {

/// The CPU time of one thread of this process, in nanoseconds, read with
/// clock_gettime from the thread's CPU clock (pthread_getcpuclockid's).
/// Unlike the other clocks it is an object: it names the thread it reads,
/// and any thread may read it.
///
/// A failure of pthread_getcpuclockid at construction is kept and reported
/// by every read, with the error that call returned. Once the kernel has
/// released a thread that ended, every read fails with EINVAL, since the
/// kernel no longer knows its clock. Just before that a read may still
/// succeed: `join()` returns when the thread has left its own code, while the
/// kernel may still be finishing it (measured: 1 in 2000 reads right after
/// `join()`, 2 in 100 under load). Such a read gives the thread's CPU time so
/// far: never less than the thread last read itself, never more than its
/// final time (its exit still counts, a few microseconds, up to about 0.15 ms
/// on a loaded machine), and a later read never gives less. The main thread,
/// ended with pthread_exit while other threads live on, stays known as their
/// leader, and its clock goes on reading its final CPU time without an error.
/// The system may reuse a thread's id once the thread has ended: a clock made
/// for an ended thread may then read a newer thread of the process, so keep a
/// clock no longer than the thread it names. Copies read the same thread.
class QUENDRA_CHRONO_API thread_cpu_clock {
public:
  using rep = long;
  using period = nano;
  using duration = chrono::duration<rep, period>;
  using time_point = chrono::time_point<thread_cpu_clock, duration>;
  static constexpr bool is_steady = true;

  /// The clock of `thread`, a thread of this process that has not been
  /// joined or, if detached, has not ended (pthread_getcpuclockid's rule):
  /// what `std::thread::native_handle()` returns, a `pthread_t` here (spelt
  /// so to spare every includer `<thread>`).
  explicit thread_cpu_clock(pthread_t thread) noexcept;
  /// The clock of the calling thread, whichever thread reads it later.
  [[nodiscard]] static thread_cpu_clock this_thread() noexcept;
  /// The clock of the thread of this process whose Linux thread id is `tid`
  /// (`gettid()`, a name in `/proc/self/task`), whoever started it. The
  /// kernel is asked at construction; its refusal is kept and reported by
  /// every read, as a failure of pthread_getcpuclockid is: EINVAL for a tid
  /// of no thread or of a thread of another process (the kernel answers a
  /// per-thread clock only within the thread group), and for a tid below 1
  /// or above 2^28 - 1, which no thread has (the id of a thread's clock holds
  /// 28 bits of its tid; 0 and negative ones would name other clocks).
  [[nodiscard]] static thread_cpu_clock from_tid(int tid) noexcept;

  /// The thread's CPU time; reports nothing, never throws, count 0 on failure.
  [[nodiscard]] time_point now() const noexcept;
  /// The thread's CPU time. Sets `ec` to 0 in the system category on success;
  /// on failure stores the error (the kept one, else `errno` of
  /// clock_gettime) in the system category and returns count 0, or throws
  /// `system_error` when `ec` is `system::throws()`.
  [[nodiscard]] time_point now(system::error_code& ec) const;

private:
  __attribute__((visibility("hidden"))) thread_cpu_clock(clockid_t id, int error) noexcept;

  clockid_t id_;  // the thread's CPU clock; meaningful only when error_ is 0
  int error_;     // what pthread_getcpuclockid, or the kernel for from_tid, refused with
};

/// One thread of the process in a snapshot of `thread_cpu_times()`.
struct thread_cpu_sample {
  int tid;           // the Linux thread id
  std::string name;  // `/proc/self/task/<tid>/comm` without its newline: at most 15 bytes
  nanoseconds cpu;   // the thread's CPU time (user + system), exact, since it started
};

/// Every live thread of the process, sorted by tid: its name and its exact
/// CPU time, read from `/proc/self/task` and each thread's CPU clock. Every
/// thread alive throughout the call is there, however many others end
/// meanwhile; a thread that ends during the call is left out; one that
/// starts during it may be in or out. The call reads each thread's clock and name one after
/// the other, not all at one instant: a thread's time is that of the moment
/// it was read. The cost grows with the number of threads (a clock read and
/// an open, read and close of its name each).
///
/// A failure to list the threads (or to read a thread that is still there)
/// returns an empty vector and reports nothing. May throw `std::bad_alloc`.
[[nodiscard]] QUENDRA_CHRONO_API std::vector<thread_cpu_sample> thread_cpu_times();
/// As above. Sets `ec` to 0 in the system category on success; on failure
/// stores `errno` in the system category and returns an empty vector, or
/// throws `system_error` ("chrono::thread_cpu_times") when `ec` is
/// `system::throws()`.
[[nodiscard]] QUENDRA_CHRONO_API std::vector<thread_cpu_sample> thread_cpu_times(system::error_code& ec);

/// Where the CPU went between two snapshots of `thread_cpu_times()` taken
/// `wall` apart, a table of one line per thread in `after`, busiest first
/// (equal times by tid), then `ended: N threads` when N threads of `before`
/// are not in `after`; every line ends with a newline:
///
///     worker-busy  4713   1.002s  99.8%
///     worker-half  4714  501.2ms  49.9%
///     main         4712  1.234ms   0.1%
///     ended: 2 threads
///
/// Columns, two spaces apart: the name, padded to the longest name of the
/// table counted in code points (one column each: a wide East Asian
/// character that a terminal draws in two columns still counts one), and
/// escaped so that every thread keeps one line: valid UTF-8 stays as it is;
/// a backslash shows as `\\`, a tab, newline and carriage return as `\t`,
/// `\n`, `\r`, and each byte of any other control character (U+0000 to
/// U+001F, U+007F, U+0080 to U+009F) and each byte that is not valid UTF-8
/// (a character the kernel's 15-byte limit cut short) as `\xNN` with two
/// lowercase hex digits, so that undoing the escapes gives back the name's
/// bytes (`thread_cpu_sample::name` itself is as the kernel gave it); the
/// tid, right-aligned; the CPU time in the interval as
/// `readable()`, right-aligned; its share of `wall`, 100 * cpu / wall with
/// one decimal (to nearest, ties away from zero), right-aligned. No share
/// column when `wall` is below one millisecond (negative included), as
/// `cpu_report` does; no spaces end a line.
///
/// Threads are matched by tid. A thread of `after` with no sample of its tid
/// in `before` started in the interval: all its CPU time counts. A sample
/// whose time is below that of its tid in `before` is a newer thread that
/// took the id of an ended one: all its time counts too, and the old thread
/// counts as ended. Names are not matched, since a thread may rename itself.
[[nodiscard]] QUENDRA_CHRONO_API std::string thread_cpu_report(const std::vector<thread_cpu_sample>& before,
                                                              const std::vector<thread_cpu_sample>& after,
                                                              nanoseconds wall);

/// Takes a snapshot of every thread at construction and one at destruction,
/// then writes `label:`, a newline and the `thread_cpu_report` of the two to
/// the stream (`std::clog` by default), the wall time read on the steady
/// clock just before the first snapshot and just after the second. Never
/// throws from the destructor: a failure to format or write is swallowed.
/// When a snapshot fails, writes `label: no thread CPU report (<the reason>)`
/// and a newline instead.
///
/// Threads that end inside the scope have no line of the table, those that
/// also started inside it not even a count; what they used follows the
/// table (after `ended: N threads`, when there is one) as
///
///     CPU of ended threads: 50.12ms  49.8%
///
/// (the share of the wall time as in the table, none below a millisecond):
/// the process's CPU time over the scope (`process_cputime_clock`, read
/// just after the first snapshot and just before the second, the same
/// nanoseconds of run time that the thread clocks count) less the CPU
/// time of the table's lines. The line shows only when that is above zero
/// (a negative difference shows none), and not when the process clock
/// cannot be read. It is a lower bound: it includes all that an ended thread
/// used, its start and end too, and never what a listed thread did, but the
/// process clock counts another thread that is running when the scope ends
/// only up to its last scheduler tick (where the thread clocks are exact), so
/// the figure can fall short by up to one tick (4 ms at 250 Hz) for each
/// such thread, and by what it runs between the process clock's read and
/// its own line's (microseconds as a rule; far more on a slow run, under
/// valgrind say); a thread joined just before the end counts among them while
/// the kernel is still ending it (for microseconds, longer under valgrind).
/// With nothing else running it is short by no more than the few
/// microseconds of the reads between the snapshots and the process clock.
class QUENDRA_CHRONO_API scoped_thread_cpu_report {
public:
  /// Writes to `std::clog`.
  explicit scoped_thread_cpu_report(std::string label);
  scoped_thread_cpu_report(std::string label, std::ostream& out);

  scoped_thread_cpu_report(const scoped_thread_cpu_report&) = delete;
  scoped_thread_cpu_report& operator=(const scoped_thread_cpu_report&) = delete;

  /// Writes the report; never throws. Out of line, with the report's text
  /// and the vector's destruction: the header costs its includers little.
  ~scoped_thread_cpu_report();

private:
  void write();

  std::string label_;
  std::ostream& out_;
  system::error_code failure_;
  long start_;  // steady time in nanoseconds, read before the first snapshot
  std::vector<thread_cpu_sample> before_;
};

}  // namespace quendra::chrono

#endif
