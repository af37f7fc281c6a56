// The waits that run in a frozen scope's held time or in virtual time: one
// list of them, under the companion's lock, that set(), advance(), a scope's
// end and the virtual time walk to end the waits whose deadline has come.

#include "interposition.hpp"
#include "thread_state.hpp"

#include <cerrno>
#include <climits>
#include <cstdint>

#include <linux/futex.h>
#include <sched.h>
#include <sys/syscall.h>

namespace quendra::chrono::testing::testing_detail {
namespace {

held_wait* first_wait = nullptr;

long saturating_add(long a, long b) noexcept {
  long sum;
  if (__builtin_add_overflow(a, b, &sum)) return b > 0 ? LONG_MAX : LONG_MIN;
  return sum;
}

void link_wait(held_wait& w) noexcept {
  w.prev = nullptr;
  w.next = first_wait;
  if (first_wait != nullptr) first_wait->prev = &w;
  first_wait = &w;
}

void unlink_wait(held_wait& w) noexcept {
  if (w.prev != nullptr) {
    w.prev->next = w.next;
  } else {
    first_wait = w.next;
  }
  if (w.next != nullptr) w.next->prev = w.prev;
  w.prev = nullptr;
  w.next = nullptr;
}

// The newest frozen usage clock acting in this thread: its real count is
// what CLOCK_MONOTONIC reads there.
scope_state* frozen_usage() noexcept {
  scope_state* newest = nullptr;
  for (clock_kind k : {clock_kind::process_usage, clock_kind::thread_usage, clock_kind::children_usage}) {
    scope_state* s = frozen_acting(k);
    if (s != nullptr && (newest == nullptr || s->serial > newest->serial)) newest = s;
  }
  return newest;
}

scope_state* steady_scope() noexcept {
  scope_state* s = frozen_acting(clock_kind::steady);
  return s != nullptr ? s : frozen_usage();
}

scope_state* scope_for(wait_clock clock) noexcept {
  switch (clock) {
    case wait_clock::steady: return steady_scope();
    case wait_clock::system: return frozen_acting(clock_kind::system);
    case wait_clock::relative:
    case wait_clock::none: break;
  }
  scope_state* s = steady_scope();
  return s != nullptr ? s : frozen_acting(clock_kind::system);
}

// Wakes a thread blocked in a call that nothing of the companion's own can
// interrupt: `wake` again until the thread is seen asleep before a wake (it
// then sat in the real wait, which that wake ends) or has left the call.
// The window is the few instructions between linking the wait and entering
// the real call.
template <class Wake>
void kick(const held_wait& w, Wake wake) noexcept {
  for (int round = 0;; ++round) {
    if (w.returned.load(std::memory_order_acquire)) return;
    const bool asleep = thread_sleeps(w.tid);
    wake();
    if (asleep) return;
    if (round < 64) {
      (void)::sched_yield();
    } else {
      const timespec a_moment{0, 20000};
      (void)next_nanosleep(&a_moment, nullptr);
    }
  }
}

}  // namespace

static_assert(sizeof(std::atomic<unsigned>) == sizeof(int), "a futex word is 32 bits");

std::atomic<unsigned> wait_changes{0};

long real_monotonic_ns() noexcept {
  timespec now{};
  (void)next_clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000000000L + now.tv_nsec;
}

void note_wait_change() noexcept {
  wait_changes.fetch_add(1, std::memory_order_release);
  (void)next_syscall(SYS_futex, reinterpret_cast<long>(&wait_changes), FUTEX_WAKE_PRIVATE, INT_MAX, 0, 0, 0);
}

bool await_wait_change(unsigned seen, long real_deadline) noexcept {
  for (;;) {
    if (wait_changes.load(std::memory_order_acquire) != seen) return true;
    timespec left{};
    const timespec* timeout = nullptr;
    if (real_deadline != 0) {
      const long ns = real_deadline - real_monotonic_ns();
      if (ns <= 0) return false;
      left = timespec{ns / 1000000000L, ns % 1000000000L};
      timeout = &left;
    }
    (void)next_syscall(SYS_futex, reinterpret_cast<long>(&wait_changes), FUTEX_WAIT_PRIVATE,
                       static_cast<long>(seen), reinterpret_cast<long>(timeout), 0, 0);
  }
}

held_wait* linked_waits() noexcept { return first_wait; }

void end_as_timeout(held_wait& w) noexcept {
  w.over = true;
  w.woken = true;
  switch (w.kind) {
    case wait_kind::descriptors: {
      const std::uint64_t one = 1;
      (void)::write(w.event_fd, &one, sizeof one);
      break;
    }
    case wait_kind::condition:
      kick(w, [&w] { (void)pthread_cond_broadcast(w.condition); });
      break;
    case wait_kind::futex:
      kick(w, [&w] {
        (void)next_syscall(SYS_futex, reinterpret_cast<long>(w.futex_word), FUTEX_WAKE | w.futex_private, INT_MAX,
                           0, 0, 0);
      });
      break;
    case wait_kind::sliced:
    case wait_kind::untimed: break;
  }
}

wait_start start_wait(held_wait& w, wait_clock clock, long deadline) noexcept {
  w.scope = nullptr;
  w.in_virtual_time = false;
  w.timed = clock != wait_clock::none;
  w.deadline = 0;
  w.tid = static_cast<int>(::gettid());
  w.over = false;
  w.woken = false;
  w.jumps = false;
  w.returned.store(false, std::memory_order_relaxed);
  w.prev = nullptr;
  w.next = nullptr;
  const locked guard;
  const bool member = in_virtual_time();
  if (scope_state* s = scope_for(clock)) {
    w.scope = s;
    if (w.timed) {
      const long held = s->held.value[0];
      w.deadline = clock == wait_clock::relative ? saturating_add(held, deadline) : deadline;
      if (w.deadline <= held) return wait_start::reached;
      w.jumps = s->auto_advance;
    }
    if (in_time_of(s)) {
      // Its deadline moves the scope's time, once every member waits.
      w.jumps = false;
      w.in_virtual_time = true;
      link_wait(w);
      note_wait_change();
      return wait_start::blocks;
    }
    // In virtual time it is idle, with no deadline there: only its scope ends it.
    w.in_virtual_time = member;
    link_wait(w);
    note_wait_change();
    return w.jumps ? wait_start::jumps : wait_start::blocks;
  }
  if (!member) return wait_start::real;
  if (w.timed) {
    const long now = virtual_steady_ns();
    switch (clock) {
      case wait_clock::steady: w.deadline = deadline; break;
      case wait_clock::system: w.deadline = saturating_add(deadline, -virtual_offset_ns()); break;
      case wait_clock::relative:
      case wait_clock::none: w.deadline = saturating_add(now, deadline); break;
    }
    if (w.deadline <= now) return wait_start::reached;
  }
  w.in_virtual_time = true;
  link_wait(w);
  note_wait_change();
  return wait_start::blocks;
}

void jump_to_deadline(held_wait& w) noexcept {
  const locked guard;
  unlink_wait(w);
  note_wait_change();
  if (w.scope == nullptr || w.scope->held.value[0] >= w.deadline) return;
  w.scope->held.value[0] = w.deadline;
  held_time_moved(*w.scope);
}

bool wait_over(const held_wait& w) noexcept {
  const locked guard;
  return w.over;
}

long end_wait(held_wait& w) noexcept {
  w.returned.store(true, std::memory_order_release);
  const locked guard;
  unlink_wait(w);
  note_wait_change();
  if (w.over || !w.timed) return 0;
  const long now = w.scope != nullptr ? w.scope->held.value[0] : w.in_virtual_time ? virtual_steady_ns() : w.deadline;
  const long left = w.deadline - now;
  return left > 0 ? left : 0;
}

void held_time_moved(const scope_state& s) noexcept {
  for (held_wait* w = first_wait; w != nullptr; w = w->next) {
    if (w->scope == &s && w->timed && !w->over && w->deadline <= s.held.value[0]) end_as_timeout(*w);
  }
}

void scope_ending(const scope_state& s) noexcept {
  for (held_wait* w = first_wait; w != nullptr; w = w->next) {
    if (w->scope != &s) continue;
    w->scope = nullptr;
    if (!w->timed) {
      // An untimed wait goes on, in virtual time if its thread is a member.
      continue;
    }
    end_as_timeout(*w);
  }
}

std::size_t waits_in(const scope_state& s) noexcept {
  std::size_t n = 0;
  // Timed waits alone: an untimed one (a contended lock, say) does not wait
  // for the held time, and may come and go at any moment.
  for (const held_wait* w = first_wait; w != nullptr; w = w->next) {
    n += w->scope == &s && w->timed && !w->over && !w->jumps ? 1 : 0;
  }
  return n;
}

void forget_waits() noexcept { first_wait = nullptr; }

}  // namespace quendra::chrono::testing::testing_detail
