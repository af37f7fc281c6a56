#ifndef QUENDRA_CHRONO_TESTING_SRC_INTERPOSITION_HPP
#define QUENDRA_CHRONO_TESTING_SRC_INTERPOSITION_HPP

// What the interposed functions (interposers.cpp) and the scope bookkeeping
// (scopes.cpp) share. Internal to the companion.

#include <quendra/chrono/testing.hpp>

#include <atomic>
#include <ctime>

#include <sys/resource.h>
#include <sys/times.h>

namespace quendra::chrono::testing::testing_detail {

/// The scopes of one thread: what the interposers look at first.
struct thread_scopes {
  unsigned long number;  // 0 until the thread first arms a scope
  unsigned armed;        // live scopes of this thread, of every clock
  scope_state* newest[clock_kinds];
};

/// The calling thread's scopes.
thread_scopes& this_thread_scopes() noexcept;

/// Live all_threads scopes. Read without the lock on every call: only
/// whether it is 0 matters there, and the lock orders the rest.
extern std::atomic<unsigned> all_threads_armed;

/// Finds the C library's functions now, so that no armed read ever has to.
void bind_next() noexcept;

// The C library's functions (the next definitions after the companion's).
int next_clock_gettime(clockid_t id, timespec* ts) noexcept;
clock_t next_times(tms* buffer) noexcept;
int next_getrusage(int who, rusage* usage) noexcept;

// The calls made while something is armed in this thread or in all threads.
int armed_clock_gettime(clockid_t id, timespec* ts) noexcept;
clock_t armed_times(tms* buffer) noexcept;
int armed_getrusage(int who, rusage* usage) noexcept;

}  // namespace quendra::chrono::testing::testing_detail

#endif
