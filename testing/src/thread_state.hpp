#ifndef QUENDRA_CHRONO_TESTING_SRC_THREAD_STATE_HPP
#define QUENDRA_CHRONO_TESTING_SRC_THREAD_STATE_HPP

// What the kernel says of a thread of this process. Internal to the companion.

namespace quendra::chrono::testing::testing_detail {

/// True when the thread `tid` of this process sleeps in the kernel, woken only
/// by what it waits for (state S in /proc/self/task/<tid>/stat); false when it
/// runs, may run, or is gone.
bool thread_sleeps(int tid) noexcept;

/// Writes the name of thread `tid` (/proc/self/task/<tid>/comm, at most 15
/// characters) into `name` and terminates it; "?" when it cannot be read.
void thread_name(int tid, char (&name)[17]) noexcept;

}  // namespace quendra::chrono::testing::testing_detail

#endif
