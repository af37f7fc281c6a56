#ifndef QUENDRA_CHRONO_SRC_FRAME_SAMPLER_HPP
#define QUENDRA_CHRONO_SRC_FRAME_SAMPLER_HPP

// The recorder's snapshot of every thread: the figures of thread_cpu_times()
// for less, by keeping the task directory open and the names it has read.
// Internal to the library.

#include "task_listing.hpp"

#include <quendra/chrono/thread_cpu_clock.hpp>

#include <cstddef>
#include <vector>

namespace quendra::chrono::chrono_detail {

/// Takes snapshots one after another, from one thread at a time.
class frame_sampler {
public:
  /// A name is read again every this many frames (by tid, in turn).
  static constexpr unsigned name_turns = 8;
  /// From this many threads on, a frame first tries the threads of the last
  /// one, with the process's count of threads, before it lists them: the
  /// count costs as much as a listing of a few threads.
  static constexpr std::size_t count_from = 32;

  frame_sampler() = default;
  frame_sampler(const frame_sampler&) = delete;
  frame_sampler& operator=(const frame_sampler&) = delete;
  ~frame_sampler();

  /// Every thread alive throughout the call into `out`, sorted by tid, with
  /// its exact CPU time and its name (see thread_cpu_recorder); 0, or the
  /// error that failed the snapshot (then `out` is unspecified). May throw
  /// `std::bad_alloc`, after which the next call starts afresh.
  int take(std::vector<thread_cpu_sample>& out);

private:
  int take_from(std::vector<thread_cpu_sample>& out);
  int read_listed(std::vector<thread_cpu_sample>& out, bool& whole);
  long thread_count() noexcept;  // of the process, from its status; -1 when unknown

  task_listing tasks_;
  std::vector<int> tids_;
  std::vector<thread_cpu_sample> known_;  // the last snapshot
  std::vector<char> fresh_;               // per known_: its name was first read then
  std::vector<char> fresh_now_;
  unsigned frame_ = 0;
  int status_ = -1;  // /proc/self/status, opened at the first count
};

}  // namespace quendra::chrono::chrono_detail

#endif
