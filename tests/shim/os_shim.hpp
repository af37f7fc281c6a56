#ifndef QUENDRA_TESTS_OS_SHIM_HPP
#define QUENDRA_TESTS_OS_SHIM_HPP

// What the tests need beyond the testing companion (quendra::chrono_testing,
// which makes a clock fail or stand still as users do): failing exactly the
// next call, the ways of refusing that only odd C libraries and sandboxes have,
// made-up raw records of times() and getrusage(), a failing
// pthread_getcpuclockid, a refused opendir or getdents64, a hook run before a
// clock read, and the tick rate of
// sysconf(_SC_CLK_TCK).
// A shared library loaded before the C library: the companion in the test
// executable passes unarmed calls on to it, it passes them on to the C
// library. Arming of clock_gettime, times, getrusage, pthread_getcpuclockid
// and opendir is per thread, so other threads (and the test
// framework) read real clocks; the tick rate is process-wide, as sysconf's is.

#include <ctime>

#include <sys/resource.h>
#include <sys/times.h>

namespace quendra_test {

/// How an armed call fails: as the C library reports a kernel's error (-1 and
/// errno), as a C library that hands back the kernel's -errno and leaves errno
/// alone, or as a sandbox that refuses with error 0: a "success" that fills
/// nothing.
enum class refusal { minus_one, negated, silent };

/// The next `count` calls of clock_gettime(id) in this thread fail with `err`
/// (count < 0: until disarmed). Any id: CLOCK_PROCESS_CPUTIME_ID, or the id
/// pthread_getcpuclockid gave for some thread.
void fail_clock(clockid_t id, int err, int count = 1, refusal how = refusal::minus_one);

/// The next `count` calls of getrusage(who) in this thread fail with `err`.
void fail_getrusage(int who, int err, int count = 1, refusal how = refusal::minus_one);

/// Every getrusage(who) call in this thread fills in `record` and succeeds.
void fake_getrusage(int who, const rusage& record);

/// The next `count` calls of pthread_getcpuclockid in this thread return `err`.
void fail_getcpuclockid(int err, int count = 1);

/// The next `count` calls of opendir() in this thread fail with `err`
/// (count < 0: until disarmed), as a sandbox without /proc would.
void fail_opendir(int err, int count = 1);

/// The next call of clock_gettime(id) in this thread first calls
/// `hook(context)`: a test acts at a known point inside a library call.
void before_clock(clockid_t id, void (*hook)(void*), void* context);

/// The next `count` calls of getdents64() in ANY thread fail with `err`
/// (count < 0: until disarmed): a listing refused in a thread the test
/// did not start, such as a library's own. Disarmed by `reset()`.
void fail_getdents(int err, int count = 1);

/// The next getdents64() call in this thread returns the entries only up to
/// that of thread `tid`, as the kernel does when the thread it was about to
/// list next ends under it.
void cut_getdents_after(int tid);

/// The next `count` calls of times() in this thread fail with `err`.
void fail_times(int err, int count = 1);

/// Every times() call in this thread returns `elapsed` and fills `record`.
void fake_times(clock_t elapsed, const tms& record);

/// sysconf(_SC_CLK_TCK) returns `rate` for the whole process; when
/// `err` is not 0 it also sets errno to `err`.
void fake_clock_ticks(long rate, int err = 0);

/// Calls of sysconf(_SC_CLK_TCK) so far, faked or real, in all threads.
long clock_tick_calls();

/// Disarms everything armed by this thread, and the process-wide tick rate.
void reset();

/// Disarms on scope exit, so a failing assertion leaves nothing armed.
struct scoped_shim {
  scoped_shim() = default;
  scoped_shim(const scoped_shim&) = delete;
  scoped_shim& operator=(const scoped_shim&) = delete;
  ~scoped_shim() { reset(); }
};

}  // namespace quendra_test

#endif
