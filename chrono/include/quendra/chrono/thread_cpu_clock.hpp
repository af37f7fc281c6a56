#ifndef QUENDRA_CHRONO_THREAD_CPU_CLOCK_HPP
#define QUENDRA_CHRONO_THREAD_CPU_CLOCK_HPP

#include <quendra/chrono/api.hpp>
#include <quendra/chrono/duration.hpp>
#include <quendra/chrono/time_point.hpp>
#include <quendra/ratio.hpp>
#include <quendra/system/error_code_fwd.hpp>

#include <ctime>

#include <pthread.h>

namespace quendra::chrono {

/// The CPU time of one thread of this process, in nanoseconds, read with
/// pthread_getcpuclockid and clock_gettime. Unlike the other clocks it is an
/// object: it names the thread it reads, and any thread may read it.
///
/// A failure of pthread_getcpuclockid at construction is kept and reported
/// by every read, with the error that call returned. A thread that has ended
/// makes every read fail, with EINVAL from the kernel, which no longer knows
/// its clock; but the main thread, ended with pthread_exit while other
/// threads live on, stays known as their leader, and its clock goes on
/// reading its final CPU time without an error. The system may reuse a
/// thread's id once the thread has ended:
/// a clock made for an ended thread may then read a newer thread of the
/// process, so keep a clock no longer than the thread it names. Copies read
/// the same thread.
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

  /// The thread's CPU time; reports nothing, never throws, count 0 on failure.
  [[nodiscard]] time_point now() const noexcept;
  /// The thread's CPU time. Sets `ec` to 0 in the system category on success;
  /// on failure stores the error (the kept one, else `errno` of
  /// clock_gettime) in the system category and returns count 0, or throws
  /// `system_error` when `ec` is `system::throws()`.
  [[nodiscard]] time_point now(system::error_code& ec) const;

private:
  clockid_t id_;  // the thread's CPU clock; meaningful only when error_ is 0
  int error_;     // what pthread_getcpuclockid returned
};

}  // namespace quendra::chrono

#endif
