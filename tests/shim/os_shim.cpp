/*
 * Defines functions with the C library's own names, so calls made in the process land here first
 * and are failed, faked or passed on to the next definition. Test threads write the arming state
 * through the quendra_test functions; each interposer then looks up the real function, consumes an
 * armed failure if one is left, falls back to a faked record if one is set, and otherwise forwards
 * the call. Most state is thread-local, while the getdents64 failure and the tick rate are atomics
 * seen by all threads. Arming has to come before the call it is meant to hit, and reset() ends it.
 */
#include "os_shim.hpp"

#include <atomic>
#include <cerrno>
#include <unistd.h>

#include <dirent.h>

#include <pthread.h>

#include <dlfcn.h>

namespace {

using quendra_test::refusal;

// One slot per thread: arming a second clock id replaces the first, even if its failures were not
// used up.
struct clock_arm {
  clockid_t id;
  int err;
  int count;  // 0 disarmed, < 0 forever
  refusal how;
};

// The failure and the fake each have their own `who`, so one can be armed for RUSAGE_THREAD while
// the other answers RUSAGE_SELF.
struct usage_arm {
  int who;
  int err;
  int count;
  refusal how;
  bool fake;
  int fake_who;
  rusage record;
};

struct times_arm {
  int err;
  int count;
  bool fake;
  clock_t elapsed;
  tms record;
};

thread_local clock_arm clock_state{};
thread_local times_arm times_state{};
thread_local usage_arm usage_state{};
thread_local int cpuclockid_err = 0;
thread_local int cpuclockid_count = 0;
thread_local int opendir_err = 0;
thread_local int opendir_count = 0;
thread_local clockid_t hook_clock = 0;
thread_local void (*hook_fn)(void*) = nullptr;
thread_local void* hook_context = nullptr;
thread_local int getdents_cut_after = 0;
// Atomic and process-wide, because the thread that lists a directory may not be the one that armed
// the failure.
std::atomic<int> getdents_err{0};
std::atomic<int> getdents_count{0};

std::atomic<bool> ticks_faked{false};
std::atomic<long> ticks_rate{0};
std::atomic<int> ticks_err{0};
std::atomic<long> ticks_calls{0};

// The sanitizer runtimes call some of these functions while they start up,
// before instrumented code may run: the interposers stay uninstrumented.
#if defined(__clang__)
#define SHIM_UNINSTRUMENTED __attribute__((disable_sanitizer_instrumentation))
#else
#define SHIM_UNINSTRUMENTED __attribute__((no_sanitize("address", "thread", "undefined")))
#endif

// The next definition of `name` after ours, looked up once without a guard
// variable (whose lock a sanitizer runtime may not be ready for).
template <class Fn>
SHIM_UNINSTRUMENTED Fn real(std::atomic<Fn>& cached, const char* name) {
  // Two threads may both find null and both look the name up; they store the same pointer, so
  // relaxed order is enough. RTLD_NEXT skips this library, without which the call would come back
  // to the interposer.
  Fn fn = cached.load(std::memory_order_relaxed);
  if (fn == nullptr) {
    fn = reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, name));
    cached.store(fn, std::memory_order_relaxed);
  }
  return fn;
}

// Consumes one armed failure; true when this call is to fail.
SHIM_UNINSTRUMENTED bool take(int& count) {
  // A count of 2 goes 2, 1, 0 and fails two calls; -1 is never decremented, so it fails calls
  // until it is overwritten.
  if (count == 0) return false;
  if (count > 0) --count;
  return true;
}

// The failing call's result, with errno set only where `how` sets it.
SHIM_UNINSTRUMENTED int refuse(refusal how, int err) {
  switch (how) {
    case refusal::minus_one:
      errno = err;
      return -1;
    case refusal::negated:
      return -err;
    case refusal::silent:
      return 0;
  }
  return -1;
}

}  // namespace

namespace quendra_test {

void fail_clock(clockid_t id, int err, int count, refusal how) {
  clock_state = {id, err, count, how};
}

void fail_getrusage(int who, int err, int count, refusal how) {
  // Set field by field, so that a fake record already in place survives and answers again once the
  // failures are used up.
  usage_state.who = who;
  usage_state.err = err;
  usage_state.count = count;
  usage_state.how = how;
}

void fake_getrusage(int who, const rusage& record) {
  usage_state.fake = true;
  usage_state.fake_who = who;
  usage_state.record = record;
}

void fail_getcpuclockid(int err, int count) {
  cpuclockid_err = err;
  cpuclockid_count = count;
}

void fail_opendir(int err, int count) {
  opendir_err = err;
  opendir_count = count;
}

void before_clock(clockid_t id, void (*hook)(void*), void* context) {
  hook_clock = id;
  hook_context = context;
  hook_fn = hook;
}

void fail_getdents(int err, int count) {
  // The error is stored before the count, so a thread that sees the new count also reads its
  // error.
  getdents_err.store(err);
  getdents_count.store(count);
}

void cut_getdents_after(int tid) { getdents_cut_after = tid; }

void fail_times(int err, int count) {
  times_state.err = err;
  times_state.count = count;
}

void fake_times(clock_t elapsed, const tms& record) {
  times_state.fake = true;
  times_state.elapsed = elapsed;
  times_state.record = record;
}

void fake_clock_ticks(long rate, int err) {
  ticks_rate.store(rate);
  ticks_err.store(err);
  // Raised last, so that a thread seeing the flag finds the rate and errno already stored.
  ticks_faked.store(true);
}

long clock_tick_calls() { return ticks_calls.load(); }

// Zero counts are enough to disarm, so some old error values stay behind. ticks_calls keeps
// running: compare two readings of it instead of expecting zero.
void reset() {
  clock_state = {};
  times_state = {};
  usage_state = {};
  cpuclockid_count = 0;
  opendir_count = 0;
  hook_fn = nullptr;
  getdents_cut_after = 0;
  getdents_count.store(0);
  ticks_faked.store(false);
}

}  // namespace quendra_test

namespace {
// Constant-initialised, so an interposer called before this library's dynamic initialisers finds
// null and does its own lookup.
std::atomic<int (*)(clockid_t, timespec*)> next_clock_gettime{nullptr};
std::atomic<clock_t (*)(tms*)> next_times{nullptr};
std::atomic<long (*)(int)> next_sysconf{nullptr};
std::atomic<int (*)(int, rusage*)> next_getrusage{nullptr};
std::atomic<int (*)(pthread_t, clockid_t*)> next_getcpuclockid{nullptr};
std::atomic<DIR* (*)(const char*)> next_opendir{nullptr};
std::atomic<ssize_t (*)(int, void*, size_t)> next_getdents64{nullptr};

// Consumes one armed failure of a process-wide arming.
SHIM_UNINSTRUMENTED bool take_shared(std::atomic<int>& count) {
  // A failed exchange reloads `now`, so when two threads race for a count of 1, one takes it and
  // the other sees 0 and goes on to the real call.
  int now = count.load();
  while (now != 0)
    if (count.compare_exchange_weak(now, now > 0 ? now - 1 : now)) return true;
  return false;
}
}  // namespace

extern "C" SHIM_UNINSTRUMENTED int clock_gettime(clockid_t id, timespec* ts) noexcept {
  const auto next = real(next_clock_gettime, "clock_gettime");
  if (hook_fn != nullptr && hook_clock == id) {
    void (*const hook)(void*) = hook_fn;
    // Cleared before the call, so the hook can read the same clock without calling itself again.
    // The hook runs ahead of the failure check, so a failure it arms for this id already hits this
    // call.
    hook_fn = nullptr;
    hook(hook_context);
  }
  // The id is compared first, so reads of other clocks do not use up the count.
  if (clock_state.id == id && take(clock_state.count)) return refuse(clock_state.how, clock_state.err);
  return next(id, ts);
}

extern "C" SHIM_UNINSTRUMENTED clock_t times(tms* buffer) noexcept {
  const auto next = real(next_times, "times");
  if (take(times_state.count)) {
    errno = times_state.err;
    return static_cast<clock_t>(-1);
  }
  if (times_state.fake) {
    *buffer = times_state.record;
    return times_state.elapsed;
  }
  return next(buffer);
}

extern "C" SHIM_UNINSTRUMENTED long sysconf(int name) noexcept {
  const auto next = real(next_sysconf, "sysconf");
  if (name != _SC_CLK_TCK) return next(name);
  // Counted before the fake is considered, so real and faked queries both show up; other names
  // pass through uncounted.
  ticks_calls.fetch_add(1);
  if (!ticks_faked.load()) return next(name);
  if (const int err = ticks_err.load(); err != 0) errno = err;
  return ticks_rate.load();
}

extern "C" SHIM_UNINSTRUMENTED int getrusage(int who, rusage* usage) noexcept {
  const auto next = real(next_getrusage, "getrusage");
  if (usage_state.who == who && take(usage_state.count)) return refuse(usage_state.how, usage_state.err);
  if (usage_state.fake && usage_state.fake_who == who) {
    *usage = usage_state.record;
    return 0;
  }
  return next(who, usage);
}

extern "C" SHIM_UNINSTRUMENTED int pthread_getcpuclockid(pthread_t thread, clockid_t* id) noexcept {
  const auto next = real(next_getcpuclockid, "pthread_getcpuclockid");
  // The error is the return value, as pthread functions report it; errno and `*id` are left alone.
  if (take(cpuclockid_count)) return cpuclockid_err;
  return next(thread, id);
}

extern "C" SHIM_UNINSTRUMENTED DIR* opendir(const char* name) {
  const auto next = real(next_opendir, "opendir");
  if (take(opendir_count)) {
    errno = opendir_err;
    return nullptr;
  }
  return next(name);
}

extern "C" SHIM_UNINSTRUMENTED ssize_t getdents64(int fd, void* buffer, size_t length) noexcept {
  const auto next = real(next_getdents64, "getdents64");
  if (take_shared(getdents_count)) {
    errno = getdents_err.load();
    return -1;
  }
  const ssize_t got = next(fd, buffer, length);
  // An error or an end of listing leaves the cut armed for a later call.
  if (getdents_cut_after == 0 || got <= 0) return got;
  const int tid = getdents_cut_after;
  // Disarmed before the search, so the cut is spent even if `tid` is not among these entries.
  getdents_cut_after = 0;
  auto* bytes = static_cast<char*>(buffer);
  for (ssize_t at = 0; at < got;) {
    dirent64 entry;
    // A record is usually shorter than dirent64 with its full name array, so the copy stops at the
    // end of the bytes returned.
    __builtin_memcpy(&entry, bytes + at, sizeof entry < static_cast<size_t>(got - at) ? sizeof entry : static_cast<size_t>(got - at));
    // Advanced before the comparison, so the matching entry is kept: with 24-byte records ".",
    // "..", "100", "101" and tid 100, the result is 72. Names without leading digits give 0, which
    // is never an armed tid.
    at += entry.d_reclen;
    long named = 0;
    for (const char* c = entry.d_name; *c >= '0' && *c <= '9'; ++c) named = named * 10 + (*c - '0');
    if (named == tid) return at;
  }
  return got;
}
