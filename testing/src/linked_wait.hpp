#ifndef QUENDRA_CHRONO_TESTING_SRC_LINKED_WAIT_HPP
#define QUENDRA_CHRONO_TESTING_SRC_LINKED_WAIT_HPP

// A wait linked into the companion's list for as long as its call lasts,
// unlinked however the call is left (a cancelled thread unwinds through the
// real call). Internal to the companion.

#include "interposition.hpp"

#include <cerrno>
#include <climits>

namespace quendra::chrono::testing::testing_detail {

constexpr long nanoseconds_per_second = 1000000000L;

inline bool valid(const timespec* t) noexcept {
  return t != nullptr && t->tv_nsec >= 0 && t->tv_nsec < nanoseconds_per_second;
}

// Nanoseconds, saturated at the ends of long.
inline long nanoseconds_of(const timespec& t) noexcept {
  long ns;
  if (__builtin_mul_overflow(static_cast<long>(t.tv_sec), nanoseconds_per_second, &ns) ||
      __builtin_add_overflow(ns, t.tv_nsec, &ns)) {
    return t.tv_sec < 0 ? LONG_MIN : LONG_MAX;
  }
  return ns;
}

inline timespec timespec_of(long ns) noexcept {
  return timespec{ns / nanoseconds_per_second, ns % nanoseconds_per_second};
}

class linked_wait {
public:
  held_wait w{};

  linked_wait(wait_kind kind, const char* call) noexcept {
    w.kind = kind;
    call_ = call;
  }
  linked_wait(const linked_wait&) = delete;
  linked_wait& operator=(const linked_wait&) = delete;
  ~linked_wait() {
    if (linked_) (void)end_wait(w);
  }

  wait_start start(wait_clock clock, long deadline) noexcept {
    w.call = call_;
    const wait_start how = start_wait(w, clock, deadline);
    linked_ = how == wait_start::blocks || how == wait_start::jumps;
    return how;
  }
  // After a failed attempt of a wait that jumps.
  void jump() noexcept {
    linked_ = false;
    jump_to_deadline(w);
  }
  bool over() const noexcept { return wait_over(w); }
  // Unlinks; what remained of the wait in held time.
  long end() noexcept {
    linked_ = false;
    return end_wait(w);
  }

private:
  const char* call_ = nullptr;
  bool linked_ = false;
};

}  // namespace quendra::chrono::testing::testing_detail

#endif
