#ifndef QUENDRA_CHRONO_SRC_CPU_TIMELINE_HPP
#define QUENDRA_CHRONO_SRC_CPU_TIMELINE_HPP

// A recording of frames, as the recorder keeps it, and the per-thread CPU
// time in each interval between its frames, which every writer draws from.
// Internal to the library.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quendra::chrono::chrono_detail {

/// One thread in a recorded frame; `name` indexes the recording's names.
struct recorded_sample {
  int tid;
  std::uint32_t name;
  long cpu;  // nanoseconds
};

struct recorded_frame {
  long at;  // steady time, nanoseconds
  std::vector<recorded_sample> threads;  // sorted by tid
};

struct recording {
  std::vector<recorded_frame> frames;  // oldest first
  std::vector<std::string> names;
  std::size_t failed_frames = 0;
};

/// One thread over the intervals it was seen in: interval k spans frames
/// k - 1 and k, for k from 1.
struct timeline_lane {
  int tid;
  std::uint32_t name;      // its name in the last frame it was seen in
  std::size_t first;       // its first interval
  std::vector<long> used;  // nanoseconds of CPU in intervals first, first + 1, ...
  std::vector<std::uint32_t> names;  // its name at the end of each of them
  long total = 0;          // their sum, saturated
};

struct timeline {
  std::vector<long> at;               // each frame's time from the first, nanoseconds
  std::vector<timeline_lane> lanes;   // busiest first, then by tid and first interval
  std::vector<long> process;          // per interval (index 0 unused): every lane's CPU in it
  long process_total = 0;
  std::size_t intervals() const noexcept { return at.empty() ? 0 : at.size() - 1; }
  long span(std::size_t k) const noexcept { return at[k] - at[k - 1]; }
};

/// The lanes of a recording: a thread continues from one frame to the next
/// when its tid is in both and its time did not go back; otherwise it is a
/// new lane whose first interval counts all its CPU time.
timeline make_timeline(const recording& r);

}  // namespace quendra::chrono::chrono_detail

#endif
