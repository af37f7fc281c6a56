#include "os_shim.hpp"

#include <atomic>
#include <cerrno>
#include <unistd.h>

#include <dlfcn.h>

namespace {

struct clock_arm {
  clockid_t id;
  int err;
  int count;  // 0 disarmed, < 0 forever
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

std::atomic<bool> ticks_faked{false};
std::atomic<long> ticks_rate{0};
std::atomic<int> ticks_err{0};
std::atomic<long> ticks_calls{0};

template <class Fn>
Fn real(const char* name) {
  return reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, name));
}

// Consumes one armed failure; true when this call is to fail.
bool take(int& count) {
  if (count == 0) return false;
  if (count > 0) --count;
  return true;
}

}  // namespace

namespace quendra_test {

void fail_clock(clockid_t id, int err, int count) { clock_state = {id, err, count}; }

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
  ticks_faked.store(true);
}

long clock_tick_calls() { return ticks_calls.load(); }

void reset() {
  clock_state = {};
  times_state = {};
  ticks_faked.store(false);
}

}  // namespace quendra_test

extern "C" int clock_gettime(clockid_t id, timespec* ts) noexcept {
  using fn = int (*)(clockid_t, timespec*);
  static const fn next = real<fn>("clock_gettime");
  if (clock_state.id == id && take(clock_state.count)) {
    errno = clock_state.err;
    return -1;
  }
  return next(id, ts);
}

extern "C" clock_t times(tms* buffer) noexcept {
  using fn = clock_t (*)(tms*);
  static const fn next = real<fn>("times");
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

extern "C" long sysconf(int name) noexcept {
  using fn = long (*)(int);
  static const fn next = real<fn>("sysconf");
  if (name != _SC_CLK_TCK) return next(name);
  ticks_calls.fetch_add(1);
  if (!ticks_faked.load()) return next(name);
  if (const int err = ticks_err.load(); err != 0) errno = err;
  return ticks_rate.load();
}
