// The waits that run in a frozen scope's held time: one list of them, under
// the companion's lock, that set(), advance() and a scope's end walk to end
// the waits whose deadline the held time has reached.

#include "interposition.hpp"

#include <climits>

namespace quendra::chrono::testing::testing_detail {
namespace {

held_wait* first_wait = nullptr;

long saturating_add(long a, long b) noexcept {
  long sum;
  if (__builtin_add_overflow(a, b, &sum)) return b > 0 ? LONG_MAX : LONG_MIN;
  return sum;
}

// A waiter on a condition wakes at once; the others see `over` within one
// of their short real waits.
void end_as_timeout(held_wait& w) noexcept {
  w.over = true;
  if (w.condition != nullptr) (void)pthread_cond_broadcast(w.condition);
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
}

scope_state* scope_for(wait_clock clock) noexcept {
  switch (clock) {
    case wait_clock::steady: return frozen_acting(clock_kind::steady);
    case wait_clock::system: return frozen_acting(clock_kind::system);
    case wait_clock::relative: break;
  }
  scope_state* s = frozen_acting(clock_kind::steady);
  return s != nullptr ? s : frozen_acting(clock_kind::system);
}

}  // namespace

wait_start start_wait(held_wait& w, wait_clock clock, long deadline, pthread_cond_t* condition) noexcept {
  const locked guard;
  scope_state* s = scope_for(clock);
  if (s == nullptr) return wait_start::real;
  long& held = s->held.value[0];
  if (clock == wait_clock::relative) deadline = saturating_add(held, deadline);
  w = held_wait{s, deadline, condition, false, s->auto_advance, nullptr, nullptr};
  if (deadline <= held) return wait_start::reached;
  // Linked even when it only jumps, so that the scope's end is seen.
  link_wait(w);
  return w.jumps ? wait_start::jumps : wait_start::blocks;
}

void jump_to_deadline(held_wait& w) noexcept {
  const locked guard;
  unlink_wait(w);
  if (w.scope == nullptr || w.scope->held.value[0] >= w.deadline) return;
  w.scope->held.value[0] = w.deadline;
  held_time_moved(*w.scope);
}

bool wait_over(const held_wait& w) noexcept {
  const locked guard;
  return w.over;
}

long end_wait(held_wait& w) noexcept {
  const locked guard;
  unlink_wait(w);
  if (w.over || w.scope == nullptr) return 0;
  const long left = w.deadline - w.scope->held.value[0];
  return left > 0 ? left : 0;
}

void held_time_moved(const scope_state& s) noexcept {
  for (held_wait* w = first_wait; w != nullptr; w = w->next) {
    if (w->scope == &s && !w->over && w->deadline <= s.held.value[0]) end_as_timeout(*w);
  }
}

void scope_ending(const scope_state& s) noexcept {
  for (held_wait* w = first_wait; w != nullptr; w = w->next) {
    if (w->scope != &s) continue;
    w->scope = nullptr;
    end_as_timeout(*w);
  }
}

std::size_t waits_in(const scope_state& s) noexcept {
  std::size_t n = 0;
  for (const held_wait* w = first_wait; w != nullptr; w = w->next) n += w->scope == &s && !w->over && !w->jumps ? 1 : 0;
  return n;
}

void forget_waits() noexcept { first_wait = nullptr; }

}  // namespace quendra::chrono::testing::testing_detail
