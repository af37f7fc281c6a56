/*
 * Turns recorded frames of per-thread CPU readings into lanes of CPU time per interval. Each frame
 * is merged with the one before it in a single pass over both tid-sorted lists, and `before`
 * carries readings and lane indexes forward. The lanes are sorted only after the last frame,
 * because those indexes must stay valid until then.
 */
#include "cpu_timeline.hpp"

#include <algorithm>
#include <limits>

namespace quendra::chrono::chrono_detail {
namespace {

constexpr std::size_t no_lane = std::numeric_limits<std::size_t>::max();

long saturated_add(long a, long b) noexcept {
  long sum;
  return __builtin_add_overflow(a, b, &sum) ? std::numeric_limits<long>::max() : sum;
}

// A thread of the frame before: where its lane is, if it has one yet.
struct open_thread {
  int tid;
  long cpu;
  std::size_t lane;
};

}  // namespace

timeline make_timeline(const recording& r) {
  timeline t;
  if (r.frames.empty()) return t;
  const long origin = r.frames.front().at;
  t.at.reserve(r.frames.size());
  for (const recorded_frame& f : r.frames) t.at.push_back(f.at - origin);
  t.process.assign(r.frames.size(), 0);

  std::vector<open_thread> before;
  std::vector<open_thread> now;
  for (const recorded_sample& s : r.frames.front().threads) before.push_back({s.tid, s.cpu, no_lane});
  for (std::size_t k = 1; k < r.frames.size(); ++k) {
    now.clear();
    auto prior = before.begin();
    for (const recorded_sample& s : r.frames[k].threads) {
      while (prior != before.end() && prior->tid < s.tid) ++prior;
      // Readings of 50 then 80 continue and count 30; 50 then 20 start a new lane that counts 20.
      const bool continues = prior != before.end() && prior->tid == s.tid && prior->cpu <= s.cpu;
      std::size_t lane = continues ? prior->lane : no_lane;
      // A thread from the first frame also gets its lane here, yet `used` is still only the
      // difference.
      if (lane == no_lane) {
        lane = t.lanes.size();
        t.lanes.push_back({s.tid, s.name, k, {}, {}, 0});
      }
      timeline_lane& l = t.lanes[lane];
      const long used = continues ? s.cpu - prior->cpu : s.cpu;
      l.used.push_back(used);
      l.names.push_back(s.name);
      l.name = s.name;
      l.total = saturated_add(l.total, used);
      t.process[k] = saturated_add(t.process[k], used);
      now.push_back({s.tid, s.cpu, lane});
    }
    // Only frame k's threads carry over, so one that misses a frame returns in a new lane and
    // `used` has no gaps.
    before.swap(now);
  }
  for (std::size_t k = 1; k < t.process.size(); ++k) t.process_total = saturated_add(t.process_total, t.process[k]);
  std::stable_sort(t.lanes.begin(), t.lanes.end(), [](const timeline_lane& a, const timeline_lane& b) {
    if (a.total != b.total) return a.total > b.total;
    if (a.tid != b.tid) return a.tid < b.tid;
    return a.first < b.first;
  });
  return t;
}

}  // namespace quendra::chrono::chrono_detail
