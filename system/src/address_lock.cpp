#include "address_lock.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <thread>

#include <pthread.h>

namespace quendra::system::system_detail {
namespace {

// A cache line each, so that threads on different locks do not share one.
struct alignas(64) stripe {
  std::atomic<bool> held{false};
};

constexpr std::size_t stripe_count = 64;

// Constant-initialised: usable before any constructor of this library runs.
std::array<stripe, stripe_count> stripes;

std::atomic<bool>& stripe_of(const void* object) noexcept {
  const auto address = reinterpret_cast<std::uintptr_t>(object);
  // Objects are at least 8-aligned; fold in higher bits for neighbours.
  return stripes[((address >> 4) ^ (address >> 10)) % stripe_count].held;
}

void acquire(std::atomic<bool>& held) noexcept {
  while (held.exchange(true, std::memory_order_acquire))
    while (held.load(std::memory_order_relaxed)) std::this_thread::yield();
}

void release(std::atomic<bool>& held) noexcept { held.store(false, std::memory_order_release); }

// Around fork(): take every lock, so that no other thread holds one when the
// child's copy of memory is made, and give them back on both sides.
void acquire_all() noexcept {
  for (stripe& s : stripes) acquire(s.held);
}
void release_all() noexcept {
  for (stripe& s : stripes) release(s.held);
}

[[maybe_unused]] const int fork_handlers = ::pthread_atfork(acquire_all, release_all, release_all);

}  // namespace

address_lock::address_lock(const void* object) noexcept : held_(stripe_of(object)) {
  acquire(held_);
}

address_lock::~address_lock() { release(held_); }

}  // namespace quendra::system::system_detail
