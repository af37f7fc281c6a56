#include "frame_sampler.hpp"

#include "thread_reads.hpp"

#include <algorithm>
#include <cerrno>
#include <utility>

namespace quendra::chrono::chrono_detail {

int frame_sampler::take(std::vector<thread_cpu_sample>& out) {
  try {
    const int error = take_from(out);
    if (error == 0) {
      known_ = out;  // names of up to 15 bytes: no allocation beyond the vector
      fresh_.swap(fresh_now_);
    }
    ++frame_;
    return error;
  } catch (...) {
    known_.clear();
    fresh_.clear();
    ++frame_;
    throw;
  }
}

int frame_sampler::take_from(std::vector<thread_cpu_sample>& out) {
  // A directory refused once (a file descriptor limit reached) may open later.
  if (const int error = tasks_.reopen(); error != 0) return error;
  if (const int error = tasks_.list(tids_); error != 0) return error;
  std::sort(tids_.begin(), tids_.end());
  const int dir = tasks_.fd();
  out.resize(tids_.size());
  fresh_now_.assign(tids_.size(), false);
  std::size_t kept = 0;
  auto before = known_.begin();
  for (const int tid : tids_) {
    char entry[entry_size];
    entry_of(tid, entry);
    thread_cpu_sample& sample = out[kept];
    sample.tid = tid;
    int error = 0;
    outcome got = read_cpu(dir, entry, tid, sample.cpu, error);
    if (got == outcome::failed) return error;
    if (got == outcome::gone) continue;
    while (before != known_.end() && before->tid < tid) ++before;
    const bool same_thread = before != known_.end() && before->tid == tid && before->cpu <= sample.cpu;
    // A new thread, or one seen once (it may have named itself since), or
    // this tid's turn.
    const bool fresh = same_thread && fresh_[static_cast<std::size_t>(before - known_.begin())];
    if (!same_thread || fresh || (static_cast<unsigned>(tid) + frame_) % name_turns == 0) {
      got = read_name(dir, entry, sample.name, error);
      if (got == outcome::failed) return error;
      if (got == outcome::gone) continue;
      fresh_now_[kept] = !same_thread;
    } else {
      sample.name = before->name;
    }
    ++kept;
  }
  out.resize(kept);
  fresh_now_.resize(kept);
  return 0;
}

}  // namespace quendra::chrono::chrono_detail
