#include "address_lock.hpp"

#include <array>
#include <cstddef>
#include <cstdint>

#include <pthread.h>

namespace quendra::system::system_detail {
namespace {

// The C library's mutexes, not atomics of our own: a sanitizer intercepts
// pthread_mutex_lock and unlock, so it sees this synchronisation even in the
// uninstrumented build that users link into their sanitizer runs.
// A cache line each, so that threads on different locks do not share one.
struct alignas(64) stripe {
  pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
};

// Few enough that a fork, which holds them all at once, stays well inside
// the sanitizer's 64 locks per thread beside the locks the program holds.
constexpr std::size_t stripe_count = 16;

// Constant-initialised: usable before any constructor of this library runs.
std::array<stripe, stripe_count> stripes;

pthread_mutex_t& stripe_of(const void* object) noexcept {
  const auto address = reinterpret_cast<std::uintptr_t>(object);
  // Objects are at least 8-aligned; fold in higher bits for neighbours.
  return stripes[((address >> 4) ^ (address >> 10)) % stripe_count].mutex;
}

// Default mutexes cannot fail to lock or unlock one that is valid and, for
// unlock, held by the caller: the results carry nothing to act on.
void acquire(pthread_mutex_t& mutex) noexcept { (void)::pthread_mutex_lock(&mutex); }
void release(pthread_mutex_t& mutex) noexcept { (void)::pthread_mutex_unlock(&mutex); }

// Around fork(): take every lock, so that no other thread holds one when the
// child's copy of memory is made, and give them back on both sides (a default
// mutex may be unlocked by the child's one thread, the copy of its taker).
void acquire_all() noexcept {
  for (stripe& s : stripes) acquire(s.mutex);
}
void release_all() noexcept {
  for (stripe& s : stripes) release(s.mutex);
}

[[maybe_unused]] const int fork_handlers = ::pthread_atfork(acquire_all, release_all, release_all);

}  // namespace

address_lock::address_lock(const void* object) noexcept : held_(stripe_of(object)) {
  acquire(held_);
}

address_lock::~address_lock() { release(held_); }

}  // namespace quendra::system::system_detail
