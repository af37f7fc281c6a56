// The live scopes and what they make of each call. Every list and every
// scope's state is guarded by one lock; the interposers take it only when
// something is armed.

#include "interposition.hpp"

#include <quendra/chrono/detail/civil.hpp>
#include <quendra/chrono/process_cpu_clocks.hpp>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace quendra::chrono::testing::testing_detail {
namespace {

// A C library mutex, not a spin lock: ThreadSanitizer sees it even from the
// uninstrumented companion that users link.
pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
sigset_t mask_before_fork;
scope_state* newest_of_all_threads[clock_kinds];  // all_threads scopes, newest first
unsigned long last_serial = 0;
unsigned long last_thread_number = 0;

constexpr std::size_t index(clock_kind k) { return static_cast<std::size_t>(k); }

constexpr const char* clock_names[clock_kinds] = {
    "system_clock",         "steady_clock",           "thread_clock",
    "process_real_cpu_clock", "process_user_cpu_clock", "process_system_cpu_clock",
    "process_cpu_clock",    "process_cputime_clock",  "process_usage_clock",
    "thread_usage_clock",   "children_usage_clock",   "thread_cpu_clock"};

[[noreturn]] void misuse(const scope_state& s) noexcept {
  std::fprintf(stderr,
               "quendra::chrono::testing: a %s<%s> ended in another thread than the one that made it; "
               "every failing or frozen object must end in its own thread\n",
               s.fails ? "failing" : "frozen", clock_names[index(s.kind)]);
  std::fflush(stderr);
  std::abort();
}

thread_scopes& numbered_thread() noexcept {
  thread_scopes& mine = this_thread_scopes();
  if (mine.number == 0) mine.number = ++last_thread_number;
  return mine;
}

scope_state*& newest(const scope_state& s, thread_scopes& mine) noexcept {
  return s.all_threads ? newest_of_all_threads[index(s.kind)] : mine.newest[index(s.kind)];
}

void link(scope_state& s) noexcept {
  const locked guard;
  thread_scopes& mine = numbered_thread();
  s.serial = ++last_serial;
  s.owner = mine.number;
  scope_state*& head = newest(s, mine);
  s.newer = nullptr;
  s.older = head;
  if (head != nullptr) head->newer = &s;
  head = &s;
  if (s.all_threads) {
    all_threads_armed.fetch_add(1, std::memory_order_relaxed);
  } else {
    ++mine.armed;
  }
}

void unlink(scope_state& s) noexcept {
  const locked guard;
  thread_scopes& mine = this_thread_scopes();
  if (s.owner != mine.number) misuse(s);
  if (!s.fails) scope_ending(s);
  if (s.newer != nullptr) {
    s.newer->older = s.older;
  } else {
    newest(s, mine) = s.older;
  }
  if (s.older != nullptr) s.older->newer = s.newer;
  if (s.all_threads) {
    all_threads_armed.fetch_sub(1, std::memory_order_relaxed);
  } else {
    --mine.armed;
  }
}

// ---- Arguments ------------------------------------------------------------

std::string scope_name(const char* what, clock_kind k) {
  return std::string("quendra::chrono::testing::") + what + "<" + clock_names[index(k)] + ">";
}

// How many of a held time's counts the clock uses.
constexpr std::size_t used_counts(clock_kind k) noexcept {
  switch (k) {
    case clock_kind::process_cpu:
    case clock_kind::process_usage:
    case clock_kind::thread_usage:
    case clock_kind::children_usage: return 3;
    default: return 1;
  }
}

// Every clock's call but CLOCK_REALTIME's counts from a start in the past:
// none returns a negative time (times() would give its failure value, -1,
// or another negative tick count; getrusage and the CPU clocks never do).
void check_held(clock_kind k, const counts& held) {
  if (k == clock_kind::system) return;
  for (std::size_t i = 0; i < used_counts(k); ++i) {
    if (held.value[i] < 0) {
      throw std::out_of_range(scope_name("frozen", k) +
                              ": a negative time, which the clock's operating-system call never returns");
    }
  }
}

counts moved(clock_kind k, const counts& held, const counts& by) {
  counts result = held;
  for (std::size_t i = 0; i < used_counts(k); ++i) {
    if (__builtin_add_overflow(held.value[i], by.value[i], &result.value[i])) {
      throw std::out_of_range(scope_name("frozen", k) + "::advance: past the range of the clock's count");
    }
  }
  check_held(k, result);
  return result;
}

void check_failing(clock_kind k, int error, long after, long count) {
  if (error <= 0) {
    throw std::invalid_argument(scope_name("failing", k) +
                                ": errno_value must be positive (no operating-system call fails with " +
                                std::to_string(error) + ")");
  }
  if (after < 0) throw std::invalid_argument(scope_name("failing", k) + ": a negative number of good reads");
  if (count != fails_forever && count <= 0) {
    throw std::invalid_argument(scope_name("failing", k) + ": count must be at least 1");
  }
}

void check_companion_is_called() {
  if (!companion_is_called()) {
    throw std::logic_error(
        "quendra::chrono::testing: this program does not call the companion's clock_gettime (is "
        "quendra::chrono_testing linked into a library opened with dlopen, or into a static executable?); "
        "link it into the test executable itself, which must be dynamically linked");
  }
}

// ---- fork() ---------------------------------------------------------------

// The lock is taken around fork(), so that the child never starts with it
// held by a thread it does not have.
void before_fork() noexcept {
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  (void)next_mutex_lock(&lock);
  mask_before_fork = before;  // under the lock: two threads may fork at once
}
void after_fork_in_parent() noexcept {
  const sigset_t before = mask_before_fork;
  pthread_mutex_unlock(&lock);
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}
void after_fork_in_child() noexcept {
  forget_waits();  // only the forking thread lives on, and it waits not
  forget_virtual_time();  // nor moves any virtual time
  const sigset_t before = mask_before_fork;
  pthread_mutex_unlock(&lock);
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

pthread_once_t fork_handlers_once = PTHREAD_ONCE_INIT;
void install_fork_handlers() noexcept { pthread_atfork(before_fork, after_fork_in_parent, after_fork_in_child); }

// Everything a scope needs before it can be linked in.
void prepare_companion() {
  check_companion_is_called();
  bind_next();
  pthread_once(&fork_handlers_once, install_fork_handlers);
}

// ---- What a call becomes -------------------------------------------------

// One clock's part in a call: whether its failing scopes fail the call
// (else they only hide what is under them), and which of the call's
// results its frozen scopes give, from which of their held counts.
struct role {
  clock_kind kind;
  bool fails_the_call;
  std::uint8_t results;            // how many pairs below are used
  std::uint8_t result_of[3];       // result index in the call ...
  std::uint8_t held_count[3];      // ... given by this held count
};

struct outcome {
  bool fails;
  int error;
  bool given[3];
  long value[3];  // nanoseconds, for each given result
};

// This thread's scopes of `kind` and every thread's, merged newest first.
class newest_first {
public:
  newest_first(clock_kind kind, const thread_scopes& mine) noexcept
      : own_(mine.newest[index(kind)]), shared_(newest_of_all_threads[index(kind)]) {}
  scope_state* next() noexcept {
    if (own_ == nullptr && shared_ == nullptr) return nullptr;
    scope_state*& from = shared_ == nullptr || (own_ != nullptr && own_->serial > shared_->serial) ? own_ : shared_;
    scope_state* s = from;
    from = s->older;
    return s;
  }

private:
  scope_state* own_;
  scope_state* shared_;
};

// The scope of `kind` that acts for this thread: the newest that is not a
// failing one still counting good reads or done failing. When `counting`,
// a read is counted on each failing scope it reaches: a good one on those it
// passes, a failure on the one that acts. Otherwise failing scopes are passed
// over: the call is not the one that fails for this clock (CLOCK_MONOTONIC
// for a usage clock, whose getrusage call decides).
scope_state* acting(clock_kind kind, const thread_scopes& mine, bool counting) noexcept {
  newest_first walk(kind, mine);
  while (scope_state* s = walk.next()) {
    if (!s->fails) return s;
    if (!counting || s->failures_left == 0) continue;
    if (s->good_reads > 0) {
      --s->good_reads;
      continue;
    }
    if (s->failures_left > 0) --s->failures_left;
    return s;
  }
  return nullptr;
}

template <std::size_t N>
outcome resolve(const role (&roles)[N]) noexcept {
  outcome o{};
  unsigned long failing_serial = 0;
  unsigned long given_serial[3] = {0, 0, 0};
  const locked guard;
  const thread_scopes& mine = this_thread_scopes();
  for (const role& r : roles) {
    const scope_state* s = acting(r.kind, mine, r.fails_the_call);
    if (s == nullptr) continue;
    if (s->fails) {
      if (r.fails_the_call && s->serial > failing_serial) {
        failing_serial = s->serial;
        o.fails = true;
        o.error = s->error;
      }
      continue;
    }
    for (std::size_t i = 0; i < r.results; ++i) {
      const std::size_t result = r.result_of[i];
      if (s->serial < given_serial[result]) continue;
      given_serial[result] = s->serial;
      o.given[result] = true;
      o.value[result] = s->held.value[r.held_count[i]];
    }
  }
  return o;
}

timespec to_timespec(long ns) noexcept {
  const auto d = civil_detail::floor_divmod(ns, 1000000000L);
  return timespec{d.quotient, d.remainder};
}

timeval to_timeval(long ns) noexcept {
  const auto d = civil_detail::floor_divmod(ns, 1000000000L);
  return timeval{d.quotient, d.remainder / 1000};
}

// Whole ticks, at the rate the library itself converts with.
clock_t to_ticks(long ns) noexcept {
  const long factor = chrono_detail::tick_factor();
  return factor > 0 ? civil_detail::floor_div(ns, factor) : 0;
}

int fail_with(int error) noexcept {
  errno = error;
  return -1;
}

constexpr std::uint8_t none = 0;
constexpr role only(clock_kind k) { return {k, true, 1, {0, none, none}, {0, none, none}}; }
constexpr role real_time_of(clock_kind usage) { return {usage, false, 1, {0, none, none}, {0, none, none}}; }

constexpr role realtime_roles[] = {only(clock_kind::system)};
constexpr role thread_time_roles[] = {only(clock_kind::thread)};
constexpr role process_time_roles[] = {only(clock_kind::process_cputime)};
constexpr role thread_cpu_roles[] = {only(clock_kind::thread_cpu)};
// The usage clocks take their real time from CLOCK_MONOTONIC, as steady_clock does.
constexpr role monotonic_roles[] = {only(clock_kind::steady), real_time_of(clock_kind::process_usage),
                                    real_time_of(clock_kind::thread_usage),
                                    real_time_of(clock_kind::children_usage)};

// times(): result 0 the elapsed ticks, 1 the user ticks, 2 the system ticks.
constexpr role times_roles[] = {
    {clock_kind::process_real_cpu, true, 1, {0, none, none}, {0, none, none}},
    {clock_kind::process_user_cpu, true, 1, {1, none, none}, {0, none, none}},
    {clock_kind::process_system_cpu, true, 1, {2, none, none}, {0, none, none}},
    {clock_kind::process_cpu, true, 3, {0, 1, 2}, {0, 1, 2}}};

// getrusage(): result 0 the user time, 1 the system time.
constexpr role usage_role(clock_kind k) { return {k, true, 2, {0, 1, none}, {1, 2, none}}; }
constexpr role self_roles[] = {usage_role(clock_kind::process_usage)};
constexpr role thread_usage_roles[] = {usage_role(clock_kind::thread_usage)};
constexpr role children_roles[] = {usage_role(clock_kind::children_usage)};

// A usage clock's reading is getrusage, then CLOCK_MONOTONIC at once (the
// library's order). When a frozen scope of that clock answered the getrusage
// call, the CLOCK_MONOTONIC read that is this thread's next clock call is
// that reading's real time, from the same scope: two usage clocks frozen at
// once, or a newer frozen steady_clock, never mix their times into one
// reading. Any other clock call in between ends the pairing.
__attribute__((tls_model("initial-exec"))) thread_local clock_kind real_time_owed_to = clock_kind::count;

clock_kind take_owed_real_time() noexcept {
  const clock_kind owed = real_time_owed_to;
  real_time_owed_to = clock_kind::count;
  return owed;
}

constexpr role process_usage_real_roles[] = {real_time_of(clock_kind::process_usage)};
constexpr role thread_usage_real_roles[] = {real_time_of(clock_kind::thread_usage)};
constexpr role children_usage_real_roles[] = {real_time_of(clock_kind::children_usage)};

// A thread's CPU clock as pthread_getcpuclockid makes it: the kernel encodes
// the thread id with "per thread" (4) and "scheduler time" (2) in the low bits.
constexpr bool is_thread_cpu_clock(clockid_t id) { return id < 0 && (id & 7) == 6; }

template <std::size_t N>
int gettime_as(const role (&roles)[N], clockid_t id, timespec* ts) noexcept {
  const outcome o = resolve(roles);
  if (o.fails) return fail_with(o.error);
  if (!o.given[0] || ts == nullptr) return base_clock_gettime(id, ts);
  *ts = to_timespec(o.value[0]);
  return 0;
}

template <std::size_t N>
int getrusage_as(const role (&roles)[N], int who, rusage* usage) noexcept {
  const outcome o = resolve(roles);
  if (o.fails) return fail_with(o.error);
  const int result = next_getrusage(who, usage);
  if (result != 0) return result;
  if (o.given[0]) {
    usage->ru_utime = to_timeval(o.value[0]);
    real_time_owed_to = roles[0].kind;  // a frozen scope of this usage clock answered
  }
  if (o.given[1]) usage->ru_stime = to_timeval(o.value[1]);
  return 0;
}

// CLOCK_MONOTONIC: a usage reading's real time from its own frozen scope
// when one is owed (and that scope still acts), else the newest of
// steady_clock's and the usage clocks' scopes.
int monotonic_gettime(clock_kind owed, clockid_t id, timespec* ts) noexcept {
  if (ts != nullptr && owed != clock_kind::count) {
    const outcome o = owed == clock_kind::process_usage  ? resolve(process_usage_real_roles)
                      : owed == clock_kind::thread_usage ? resolve(thread_usage_real_roles)
                                                         : resolve(children_usage_real_roles);
    if (o.given[0]) {
      *ts = to_timespec(o.value[0]);
      return 0;
    }
  }
  return gettime_as(monotonic_roles, id, ts);
}

}  // namespace

void prepare_scopes() { prepare_companion(); }

bool all_threads_frozen_live() noexcept {
  for (const scope_state* s : newest_of_all_threads) {
    for (; s != nullptr; s = s->older) {
      if (!s->fails) return true;
    }
  }
  return false;
}

scope_state* frozen_acting(clock_kind kind) noexcept {
  const thread_scopes& mine = this_thread_scopes();
  newest_first walk(kind, mine);
  while (scope_state* s = walk.next()) {
    if (!s->fails) return s;
    if (s->good_reads == 0 && s->failures_left != 0) return nullptr;  // it fails the reads: no held time
  }
  return nullptr;
}

int armed_clock_gettime(clockid_t id, timespec* ts) noexcept {
  const clock_kind owed = take_owed_real_time();
  switch (id) {
    case CLOCK_REALTIME: return gettime_as(realtime_roles, id, ts);
    case CLOCK_MONOTONIC: return monotonic_gettime(owed, id, ts);
    case CLOCK_THREAD_CPUTIME_ID: return gettime_as(thread_time_roles, id, ts);
    case CLOCK_PROCESS_CPUTIME_ID: return gettime_as(process_time_roles, id, ts);
    default: break;
  }
  if (is_thread_cpu_clock(id)) return gettime_as(thread_cpu_roles, id, ts);
  return base_clock_gettime(id, ts);
}

// times(NULL) is the elapsed ticks alone, as Linux allows.
clock_t armed_times(tms* buffer) noexcept {
  (void)take_owed_real_time();
  const outcome o = resolve(times_roles);
  if (o.fails) return fail_with(o.error);
  clock_t elapsed = 0;
  if (!(o.given[0] && o.given[1] && o.given[2])) {
    elapsed = next_times(buffer);
    if (elapsed == static_cast<clock_t>(-1)) return elapsed;
  }
  if (o.given[0]) elapsed = to_ticks(o.value[0]);
  if (buffer == nullptr) return elapsed;
  if (o.given[1]) {
    buffer->tms_utime = to_ticks(o.value[1]);
    buffer->tms_cutime = 0;
  }
  if (o.given[2]) {
    buffer->tms_stime = to_ticks(o.value[2]);
    buffer->tms_cstime = 0;
  }
  return elapsed;
}

int armed_getrusage(int who, rusage* usage) noexcept {
  (void)take_owed_real_time();
  switch (who) {
    case RUSAGE_SELF: return getrusage_as(self_roles, who, usage);
    case RUSAGE_THREAD: return getrusage_as(thread_usage_roles, who, usage);
    case RUSAGE_CHILDREN: return getrusage_as(children_roles, who, usage);
    default: return next_getrusage(who, usage);
  }
}

locked::locked() noexcept {
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &saved_);
  (void)next_mutex_lock(&lock);  // the real call: the companion's own lock is no wait of a member
}

locked::~locked() {
  pthread_mutex_unlock(&lock);
  pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
}

scope::scope(clock_kind kind, bool all_threads, int errno_value, long after, long count)
    : state_{kind, all_threads, true, false, errno_value, after, count, {}, 0, 0, nullptr, nullptr} {
  check_failing(kind, errno_value, after, count);
  prepare_companion();
  link(state_);
}

scope::scope(clock_kind kind, bool all_threads, counts held, bool auto_advance)
    : state_{kind, all_threads, false, auto_advance, 0, 0, 0, held, 0, 0, nullptr, nullptr} {
  check_held(kind, held);
  if (all_threads) check_no_virtual_time();
  prepare_companion();
  link(state_);
  if (all_threads && auto_advance && (kind == clock_kind::steady || kind == clock_kind::system)) {
    start_held_time_mover(&state_);
  }
}

scope::~scope() {
  if (state_.all_threads && state_.auto_advance) stop_held_time_mover(&state_);
  unlink(state_);
}

void scope::hold(counts held) {
  check_held(state_.kind, held);
  const locked guard;
  state_.held = held;
  held_time_moved(state_);
}

void scope::shift(counts by) {
  // Checked under the lock, against the held time that it then replaces.
  const locked guard;
  state_.held = moved(state_.kind, state_.held, by);
  held_time_moved(state_);
}

std::size_t scope::waiters() const noexcept {
  const locked guard;
  return waits_in(state_);
}

void scope::await_waiters(std::size_t n) const { (void)await_waiters_until(n, 0); }

bool scope::await_waiters(std::size_t n, long real_timeout) const {
  const long timeout = real_timeout > 0 ? real_timeout : 0;
  return await_waiters_until(n, real_monotonic_ns() + timeout);
}

// Until `real_deadline` on CLOCK_MONOTONIC, or for ever when it is 0.
bool scope::await_waiters_until(std::size_t n, long real_deadline) const {
  for (;;) {
    unsigned seen = 0;
    {
      const locked guard;
      if (waits_in(state_) >= n) return true;
      seen = wait_changes.load(std::memory_order_acquire);
    }
    if (!await_wait_change(seen, real_deadline)) return false;
  }
}

}  // namespace quendra::chrono::testing::testing_detail
