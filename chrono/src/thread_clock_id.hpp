#ifndef QUENDRA_CHRONO_SRC_THREAD_CLOCK_ID_HPP
#define QUENDRA_CHRONO_SRC_THREAD_CLOCK_ID_HPP

// The CPU clock of a thread named by its Linux thread id. Internal to the
// library.

#include <climits>
#include <ctime>

namespace quendra::chrono::chrono_detail {

// The highest tid the encoding below keeps whole: the kernel reads the tid
// back as ~id >> 3, so 28 bits of it survive. Linux's pid_max is at most 2^22.
constexpr int max_clock_tid = INT_MAX >> 3;

// The kernel's id of the scheduler CPU clock of thread `tid`, the one the C
// library's pthread_getcpuclockid makes: ((~tid) << 3) | CPUCLOCK_PERTHREAD
// (4) | CPUCLOCK_SCHED (2). For 0 < tid <= max_clock_tid only: tid 0 names the
// calling thread, and negative ones other clocks. Shifted unsigned, as a
// negative value may not be shifted before C++20.
constexpr clockid_t thread_clock_id(int tid) noexcept {
  return static_cast<clockid_t>((~static_cast<unsigned>(tid) << 3) | 6u);
}

}  // namespace quendra::chrono::chrono_detail

#endif
