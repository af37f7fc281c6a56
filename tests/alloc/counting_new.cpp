/*
 * Replaces the global allocation operators with versions that count calls per thread and take
 * their memory from the C library. Each operator new ends in one of the two allocate overloads,
 * the throwing forms by way of allocate_or_throw; each operator delete ends in release. The two
 * thread-local counters are the only shared state, and news() and deletes() read them out for the
 * tests to compare before and after a stretch of code.
 */
#include "counting_new.hpp"

#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

// Per thread, so counting needs no atomics and other threads do not disturb a measurement. A block
// freed on another thread counts there. Constant initialisation makes them usable by allocations
// that run before main.
thread_local long new_calls = 0;
thread_local long delete_calls = 0;

void* allocate(std::size_t size) noexcept {
  ++new_calls;
  // malloc(0) may return null, which callers would take for failure, so an empty request asks for
  // one byte.
  return std::malloc(size == 0 ? 1 : size);
}

// aligned_alloc wants a size that is a multiple of the alignment.
void* allocate(std::size_t size, std::align_val_t alignment) noexcept {
  ++new_calls;
  const auto align = static_cast<std::size_t>(alignment);
  // Rounds up to the next multiple: size 100 with alignment 64 gives 163 / 64 * 64 = 128. Size 0
  // stays 0, and the next line then asks for one whole alignment unit.
  const std::size_t rounded = (size + align - 1) / align * align;
  return std::aligned_alloc(align, rounded == 0 ? align : rounded);
}

// An empty pack selects the plain allocate, a single align_val_t the aligned one. The attempt is
// counted even when this throws.
template <class... Align>
void* allocate_or_throw(std::size_t size, Align... alignment) {
  void* p = allocate(size, alignment...);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

void release(void* p) noexcept {
  if (p == nullptr) return;
  ++delete_calls;
  std::free(p);
}

}  // namespace

namespace quendra_test {
long news() { return new_calls; }
long deletes() { return delete_calls; }
}  // namespace quendra_test

void* operator new(std::size_t size) { return allocate_or_throw(size); }
void* operator new[](std::size_t size) { return allocate_or_throw(size); }
// The nothrow forms skip allocate_or_throw, so a failed allocation reaches the caller as null.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new(std::size_t size, std::align_val_t a) { return allocate_or_throw(size, a); }
void* operator new[](std::size_t size, std::align_val_t a) { return allocate_or_throw(size, a); }
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
  return allocate(size, a);
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
  return allocate(size, a);
}

void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { release(p); }
// Size and alignment are dropped: free takes blocks from malloc and aligned_alloc alike and needs
// neither.
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
void operator delete(void* p, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { release(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { release(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { release(p); }
