// One virtual time for the threads of a test: its members, what they read,
// and the thread that moves the time once every member is idle.
//
// A member is idle while it is linked in a wait (held_waits.cpp) and the
// kernel has it asleep: a thread that a notification, an unlock or a ready
// descriptor has just woken still sits in its wait, but runs or may run, and
// counts as busy until it has left. When every member is idle, the mover
// jumps the time to the earliest deadline and ends those waits; when none
// has a deadline, it reports the deadlock once the state has lasted long
// enough.

#include "interposition.hpp"
#include "linked_wait.hpp"
#include "thread_state.hpp"

#include <quendra/chrono/testing.hpp>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <optional>
#include <stdexcept>
#include <system_error>

#include <sched.h>

namespace quendra::chrono::testing::testing_detail {

/// A member thread: the one that made the virtual time, or one a member
/// started. Freed by whichever of the starting and the started thread is
/// done with it last.
struct member_record {
  pthread_t thread;
  void* (*start)(void*);
  void* arg;
  int users;
  unsigned long generation;  // of the virtual time it belongs to
  member_record* prev;
  member_record* next;
};

namespace {

// Everything below but the atomics is guarded by the companion's lock.
struct virtual_state {
  bool live;
  scope_state* driver;  // a frozen all_threads auto_advance scope whose held time this is, or null
  unsigned long generation;
  bool ending;    // ~virtual_time waits for the other members
  bool stopping;  // the mover is to end
  std::size_t members;
  member_record owner;
  member_record* started;  // members that members started, still running
  pthread_t mover;
  unsigned long maker;  // the making thread's number
};

virtual_state vt{};
std::atomic<bool> vt_live{false};            // a virtual_time lives (not a frozen scope's)
std::atomic<unsigned long> live_generation{0};  // of the live one, or of none
unsigned long last_generation = 0;
std::atomic<long> steady_ns{0};
std::atomic<long> offset_ns{0};  // calendar time minus steady time

// How long every member may stay idle with no deadline before the report:
// 10 s, or QUENDRA_TESTING_DEADLOCK_REPORT_MS (for the companion's own tests).
long report_delay_ns() noexcept {
  const char* text = std::getenv("QUENDRA_TESTING_DEADLOCK_REPORT_MS");
  if (text != nullptr) {
    char* end = nullptr;
    const long ms = std::strtol(text, &end, 10);
    if (end != text && *end == '\0' && ms > 0 && ms < 3600000L) return ms * 1000000L;
  }
  return 10000000000L;
}


// Counts as idle so far as the list tells: a member's linked wait, not
// ended (or ended, and waiting for a lock that another thread holds).
bool listed_idle(const held_wait& w) noexcept {
  if (!w.in_virtual_time || w.returned.load(std::memory_order_acquire)) return false;
  if (!w.woken) return true;
#if defined(__GLIBC__)
  // A woken condition waiter that takes its mutex again while another thread
  // holds it waits for that lock, as a blocked pthread_mutex_lock does.
  if (w.mutex == nullptr) return false;
  const int owner = __atomic_load_n(&w.mutex->__data.__owner, __ATOMIC_RELAXED);
  return owner != 0 && owner != w.tid;
#else
  return false;
#endif
}

constexpr std::size_t max_checked = 512;

struct snapshot {
  std::size_t idle;
  std::size_t tids;
  int tid[max_checked];
};

// Under the lock: the idle members but `except`.
void take_snapshot(snapshot& s, int except) noexcept {
  s.idle = 0;
  s.tids = 0;
  for (const held_wait* w = linked_waits(); w != nullptr; w = w->next) {
    if (!listed_idle(*w) || w->tid == except) continue;
    ++s.idle;
    if (s.tids < max_checked) s.tid[s.tids++] = w->tid;
  }
}

// Without the lock: every thread of the snapshot asleep in the kernel.
bool all_asleep(const snapshot& s) noexcept {
  for (std::size_t i = 0; i < s.tids; ++i) {
    if (!thread_sleeps(s.tid[i])) return false;
  }
  return true;
}

// Between two looks at a thread that is about to sleep or has just been woken.
void let_others_run(int round) noexcept {
  if (round < 64) {
    (void)::sched_yield();
    return;
  }
  const timespec a_moment{0, 20000};
  (void)next_nanosleep(&a_moment, nullptr);
}

// Whether every member but the caller is idle: the list under the lock, the
// kernel's states without it, the list again under it, unchanged. Returns
// with the lock held (in `guard`) either way; `seen` is the change count the
// answer holds for.
bool settle(std::optional<locked>& guard, unsigned& seen) noexcept {
  const bool member = in_virtual_time();
  const int except = member ? static_cast<int>(::gettid()) : 0;
  for (int round = 0;; ++round) {
    guard.emplace();
    seen = wait_changes.load(std::memory_order_acquire);
    const std::size_t others = vt.members - (member ? 1 : 0);
    snapshot s;
    take_snapshot(s, except);
    if (vt.stopping || s.idle < others) return false;
    guard.reset();
    if (all_asleep(s)) {
      guard.emplace();
      if (wait_changes.load(std::memory_order_acquire) == seen) {
        take_snapshot(s, except);
        if (s.idle >= others) return true;
      }
      guard.reset();
    }
    let_others_run(round);
  }
}

// Under the lock, every member idle: jumps to the earliest deadline and ends
// the waits it reaches; false when no idle wait has a deadline.
bool move_time() noexcept {
  scope_state* const driver = vt.driver;
  long earliest = LONG_MAX;
  bool any = false;
  for (const held_wait* w = linked_waits(); w != nullptr; w = w->next) {
    if (!w->in_virtual_time || w->woken || !w->timed || w->scope != driver) continue;
    any = true;
    if (w->deadline < earliest) earliest = w->deadline;
  }
  if (!any) return false;
  if (driver != nullptr) {
    // A frozen scope's held time: its own waits end as set() ends them.
    if (earliest > driver->held.value[0]) driver->held.value[0] = earliest;
    held_time_moved(*driver);
    note_wait_change();
    return true;
  }
  if (earliest > steady_ns.load(std::memory_order_relaxed)) steady_ns.store(earliest, std::memory_order_release);
  const long now = steady_ns.load(std::memory_order_relaxed);
  for (held_wait* w = linked_waits(); w != nullptr; w = w->next) {
    if (w->in_virtual_time && !w->woken && w->timed && w->scope == nullptr && w->deadline <= now) end_as_timeout(*w);
  }
  note_wait_change();
  return true;
}

void report_deadlock() noexcept {
  std::fprintf(stderr,
               "quendra::chrono::testing: the virtual time stands still: every member thread waits, none with a "
               "deadline, so nothing in the virtual time can wake them:\n");
  for (const held_wait* w = linked_waits(); w != nullptr; w = w->next) {
    if (!w->in_virtual_time) continue;
    char name[17];
    thread_name(w->tid, name);
    std::fprintf(stderr, "  thread %d (%s) waits in %s\n", w->tid, name, w->call != nullptr ? w->call : "a wait");
  }
  std::fflush(stderr);
}

// The thread that moves the virtual time; not a member, real in everything.
void* mover_main(void*) {
  const long delay = report_delay_ns();
  std::optional<locked> guard;
  unsigned still_since = 0;  // the change count of the state without a deadline
  long still_at = 0;         // when that state was first seen (real monotonic), or 0
  bool reported = false;
  for (;;) {
    unsigned seen = 0;
    const bool all_idle = settle(guard, seen);
    if (vt.stopping) return nullptr;
    long wake_at = 0;
    if (all_idle) {
      if (move_time()) {
        guard.reset();
        continue;
      }
      const long now = real_monotonic_ns();
      if (still_at == 0 || still_since != seen) {
        still_since = seen;
        still_at = now;
        reported = false;
      }
      if (!reported && now - still_at >= delay) {
        report_deadlock();
        reported = true;
        if (vt.ending) {
          std::fprintf(stderr, "quendra::chrono::testing: ~virtual_time waits for members that never end\n");
          std::abort();
        }
      }
      if (!reported) wake_at = still_at + delay;
    }
    guard.reset();
    (void)await_wait_change(seen, wake_at);
  }
}

void drop(member_record* r) noexcept {
  if (--r->users == 0) delete r;
}

void link_record(member_record* r) noexcept {
  r->prev = nullptr;
  r->next = vt.started;
  if (vt.started != nullptr) vt.started->prev = r;
  vt.started = r;
}

void unlink_record(member_record* r) noexcept {
  if (r->prev != nullptr) {
    r->prev->next = r->next;
  } else {
    vt.started = r->next;
  }
  if (r->next != nullptr) r->next->prev = r->prev;
}

member_record* find_record(pthread_t t) noexcept {
  for (member_record* r = vt.started; r != nullptr; r = r->next) {
    if (r->users > 0 && r->thread != pthread_t{} && pthread_equal(r->thread, t) != 0) return r;
  }
  return nullptr;
}

void member_ended(member_record* r) noexcept {
  const locked guard;
  thread_scopes& mine = this_thread_scopes();
  mine.member = nullptr;
  --mine.armed;
  if (!vt.live || r->generation != vt.generation) {
    drop(r);  // its time ended before it did (a frozen scope's)
    return;
  }
  --vt.members;
  unlink_record(r);
  r->thread = pthread_t{};
  // Its joiners' waits are over from now: they run, as soon as the kernel lets them.
  for (held_wait* w = linked_waits(); w != nullptr; w = w->next) {
    if (w->joins == r) w->woken = true;
  }
  note_wait_change();
  drop(r);
}

struct leaves_virtual_time {
  member_record* record;
  leaves_virtual_time(const leaves_virtual_time&) = delete;
  leaves_virtual_time& operator=(const leaves_virtual_time&) = delete;
  ~leaves_virtual_time() { member_ended(record); }
};

// A member's thread: a member from its first instruction to its last (a
// return, pthread_exit, or a cancellation, which unwinds through here).
void* member_start(void* p) {
  auto* r = static_cast<member_record*>(p);
  {
    const locked guard;
    r->thread = pthread_self();
    thread_scopes& mine = this_thread_scopes();
    mine.member = r;
    ++mine.armed;
  }
  const leaves_virtual_time leaving{r};
  return r->start(r->arg);
}

timespec timespec_from(long ns) noexcept {
  long s = ns / 1000000000L;
  long rest = ns % 1000000000L;
  if (rest < 0) {
    rest += 1000000000L;
    --s;
  }
  return timespec{s, rest};
}

[[noreturn]] void ended_elsewhere() noexcept {
  std::fprintf(stderr,
               "quendra::chrono::testing: a virtual_time ended in another thread than the one that made it; "
               "it must end in its own thread\n");
  std::fflush(stderr);
  std::abort();
}

}  // namespace

bool in_virtual_time() noexcept {
  const void* m = this_thread_scopes().member;
  return m != nullptr &&
         static_cast<const member_record*>(m)->generation == live_generation.load(std::memory_order_acquire);
}

bool reads_virtual_time() noexcept { return in_virtual_time() && vt_live.load(std::memory_order_relaxed); }

bool in_time_of(const scope_state* s) noexcept { return s != nullptr && vt.driver == s && in_virtual_time(); }
long virtual_steady_ns() noexcept { return steady_ns.load(std::memory_order_acquire); }
long virtual_offset_ns() noexcept { return offset_ns.load(std::memory_order_relaxed); }

int base_clock_gettime(clockid_t id, timespec* ts) noexcept {
  if (ts != nullptr && reads_virtual_time()) {
    switch (id) {
      case CLOCK_MONOTONIC:
      case CLOCK_MONOTONIC_RAW:
      case CLOCK_MONOTONIC_COARSE:
      case CLOCK_BOOTTIME: *ts = timespec_from(virtual_steady_ns()); return 0;
      case CLOCK_REALTIME:
      case CLOCK_REALTIME_COARSE: *ts = timespec_from(virtual_steady_ns() + virtual_offset_ns()); return 0;
      default: break;
    }
  }
  return next_clock_gettime(id, ts);
}

time_t armed_time(time_t* t) noexcept {
  if (!reads_virtual_time()) return next_time(t);
  const time_t now = timespec_from(virtual_steady_ns() + virtual_offset_ns()).tv_sec;
  if (t != nullptr) *t = now;
  return now;
}

int armed_gettimeofday(timeval* tv, void* tz) noexcept {
  if (!reads_virtual_time()) return next_gettimeofday(tv, tz);
  if (tz != nullptr) {
    timeval ignored{};
    if (next_gettimeofday(&ignored, tz) != 0) return -1;
  }
  if (tv != nullptr) {
    const timespec now = timespec_from(virtual_steady_ns() + virtual_offset_ns());
    *tv = timeval{now.tv_sec, now.tv_nsec / 1000};
  }
  return 0;
}

int armed_create(pthread_t* t, const pthread_attr_t* attr, void* (*start)(void*), void* arg) noexcept {
  if (!in_virtual_time()) return next_create(t, attr, start, arg);
  auto* r = new (std::nothrow) member_record{pthread_t{}, start, arg, 2, 0, nullptr, nullptr};
  if (r == nullptr) return EAGAIN;
  {
    // A member from now: the virtual time waits for it before it has run.
    const locked guard;
    r->generation = vt.generation;
    ++vt.members;
    link_record(r);
    note_wait_change();
  }
  const int e = next_create(t, attr, member_start, r);
  const locked guard;
  if (e != 0 && r->generation != vt.generation) {
    --r->users;  // the time ended meanwhile
  } else if (e != 0) {
    --vt.members;
    unlink_record(r);
    note_wait_change();
    --r->users;
  } else if (r->users == 2) {
    r->thread = *t;  // before the thread itself says so, for a join made at once
  }
  drop(r);
  return e;
}

int armed_join(pthread_t t, void** result) {
  if (!in_virtual_time()) {
    linked_wait lw(wait_kind::untimed, "pthread_join");
    if (lw.start(wait_clock::none, 0) == wait_start::real) return next_join(t, result);
    const int r = next_join(t, result);
    (void)lw.end();
    return r;
  }
  const void* joined = nullptr;
  {
    const locked guard;
    joined = find_record(t);
  }
  if (joined == nullptr) return next_join(t, result);  // not a member, or it has ended
  linked_wait lw(wait_kind::untimed, "pthread_join");
  lw.w.joins = joined;
  (void)lw.start(wait_clock::none, 0);
  {
    const locked guard;
    if (find_record(t) != joined) lw.w.woken = true;  // it ended meanwhile
  }
  const int r = next_join(t, result);
  (void)lw.end();
  return r;
}

void check_no_virtual_time() {
  if (vt_live.load(std::memory_order_acquire)) {
    throw std::logic_error(
        "quendra::chrono::testing: a frozen scope with all_threads while a virtual_time lives; the virtual time "
        "already holds every member thread (make the frozen scope without all_threads)");
  }
}

void forget_virtual_time() noexcept {
  thread_scopes& mine = this_thread_scopes();
  if (mine.member != nullptr) {
    mine.member = nullptr;
    --mine.armed;
  }
  vt = virtual_state{};
  vt_live.store(false, std::memory_order_release);
  live_generation.store(++last_generation, std::memory_order_release);
}

namespace {

// Under the lock: makes this thread the first member of a new time.
void begin_members() noexcept {
  vt = virtual_state{};
  vt.live = true;
  vt.generation = ++last_generation;
  vt.members = 1;
  vt.owner.users = 1;
  vt.owner.thread = pthread_self();
  vt.owner.generation = vt.generation;
  thread_scopes& mine = this_thread_scopes();
  mine.member = &vt.owner;
  ++mine.armed;
  live_generation.store(vt.generation, std::memory_order_release);
}

// Ends the mover; then, under the lock, every member leaves.
void stop_mover() noexcept {
  {
    const locked guard;
    vt.stopping = true;
    note_wait_change();
  }
  (void)next_join(vt.mover, nullptr);
}

}  // namespace

void start_held_time_mover(scope_state* s) noexcept {
  {
    const locked guard;
    if (vt.live) return;  // another frozen scope's: this one jumps each wait on its own
    begin_members();
    vt.driver = s;
  }
  if (next_create(&vt.mover, nullptr, mover_main, nullptr) != 0) {
    // No mover: each wait jumps on its own, as with one thread.
    const locked guard;
    forget_virtual_time();
  }
}

void stop_held_time_mover(const scope_state* s) noexcept {
  {
    const locked guard;
    if (!vt.live || vt.driver != s) return;
  }
  stop_mover();
  const locked guard;
  forget_virtual_time();
}

void start_virtual_time(long steady, long system) {
  prepare_scopes();
  {
    const locked guard;
    if (all_threads_frozen_live()) {
      throw std::logic_error(
          "quendra::chrono::testing::virtual_time: a frozen scope with all_threads acts; the two cannot be combined");
    }
    if (vt.live) {
      throw std::logic_error("quendra::chrono::testing::virtual_time: another virtual_time lives; at most one lives at a time");
    }
    steady_ns.store(steady, std::memory_order_release);
    offset_ns.store(system - steady, std::memory_order_release);
    begin_members();
    vt_live.store(true, std::memory_order_release);
  }
  const int e = next_create(&vt.mover, nullptr, mover_main, nullptr);
  if (e != 0) {
    {
      const locked guard;
      forget_virtual_time();
    }
    throw std::system_error(e, std::generic_category(), "quendra::chrono::testing::virtual_time: pthread_create");
  }
}

void end_virtual_time() noexcept {
  if (this_thread_scopes().member != &vt.owner) ended_elsewhere();
  for (;;) {
    linked_wait lw(wait_kind::untimed, "~virtual_time");
    {
      const locked guard;
      vt.ending = true;
      if (vt.members <= 1) break;
    }
    (void)lw.start(wait_clock::none, 0);
    const unsigned seen = wait_changes.load(std::memory_order_acquire);
    bool alone = false;
    {
      const locked guard;
      alone = vt.members <= 1;
    }
    if (!alone) (void)await_wait_change(seen, 0);
  }
  stop_mover();
  const locked guard;
  forget_virtual_time();
}

bool settled_now(long real_deadline) noexcept {
  std::optional<locked> guard;
  for (;;) {
    unsigned seen = 0;
    if (settle(guard, seen)) return true;
    guard.reset();
    if (!await_wait_change(seen, real_deadline)) return false;
  }
}

std::size_t member_count() noexcept {
  const locked guard;
  return vt.members;
}

std::size_t idle_count() noexcept {
  const locked guard;
  std::size_t n = 0;
  for (const held_wait* w = linked_waits(); w != nullptr; w = w->next) n += listed_idle(*w) ? 1U : 0U;
  return n;
}

}  // namespace quendra::chrono::testing::testing_detail

namespace quendra::chrono::testing {

namespace td = testing_detail;

namespace {
long real_now(clockid_t id) noexcept {
  timespec ts{};
  (void)td::next_clock_gettime(id, &ts);
  return ts.tv_sec * 1000000000L + ts.tv_nsec;
}
}  // namespace

virtual_time::virtual_time() { td::start_virtual_time(real_now(CLOCK_MONOTONIC), real_now(CLOCK_REALTIME)); }

virtual_time::virtual_time(steady_clock::time_point steady_start, system_clock::time_point system_start) {
  if (steady_start.time_since_epoch().count() < 0) {
    throw std::out_of_range(
        "quendra::chrono::testing::virtual_time: a negative steady time, which CLOCK_MONOTONIC never returns");
  }
  td::start_virtual_time(steady_start.time_since_epoch().count(), system_start.time_since_epoch().count());
}

virtual_time::~virtual_time() { td::end_virtual_time(); }

void virtual_time::await_idle() const { (void)td::settled_now(0); }

bool virtual_time::await_idle(nanoseconds real_timeout) const {
  const long timeout = real_timeout.count();
  if (timeout <= 0) return td::settled_now(real_now(CLOCK_MONOTONIC) + 1);
  return td::settled_now(real_now(CLOCK_MONOTONIC) + timeout);
}

std::size_t virtual_time::members() const noexcept { return td::member_count(); }
std::size_t virtual_time::idle() const noexcept { return td::idle_count(); }

steady_clock::time_point virtual_time::steady_now() const noexcept {
  return steady_clock::time_point(nanoseconds(td::virtual_steady_ns()));
}

system_clock::time_point virtual_time::system_now() const noexcept {
  return system_clock::time_point(nanoseconds(td::virtual_steady_ns() + td::virtual_offset_ns()));
}

}  // namespace quendra::chrono::testing
