#include "frame_sampler.hpp"

#include "thread_reads.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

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
  // The threads of the last frame, when the process has as many threads
  // now: if every one of them is still there when read, they are all the
  // threads there are (each was there when the count was taken, and the
  // count is theirs), and no listing is needed.
  if (known_.size() >= count_from && thread_count() == static_cast<long>(known_.size())) {
    tids_.clear();
    for (const thread_cpu_sample& s : known_) tids_.push_back(s.tid);
    bool whole = false;
    if (const int error = read_listed(out, whole); error != 0 || whole) return error;
  }
  if (const int error = tasks_.list(tids_); error != 0) return error;
  bool whole = false;
  return read_listed(out, whole);
}

long frame_sampler::thread_count() noexcept {
  if (status_ < 0) status_ = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
  if (status_ < 0) return -1;
  char text[4096];
  const ssize_t got = ::pread(status_, text, sizeof text - 1, 0);
  if (got <= 0) return -1;
  text[got] = '\0';
  const char* line = std::strstr(text, "\nThreads:");
  if (line == nullptr) return -1;
  char* end = nullptr;
  const long count = std::strtol(line + 9, &end, 10);
  return end == line + 9 ? -1 : count;
}

// Reads the clock and, when due, the name of each thread of tids_ (sorted)
// into `out`; `whole` when every one of them was still there.
int frame_sampler::read_listed(std::vector<thread_cpu_sample>& out, bool& whole) {
  const int dir = tasks_.fd();
  out.resize(tids_.size());
  fresh_now_.assign(tids_.size(), 0);
  std::size_t kept = 0;
  whole = true;
  auto before = known_.begin();
  for (const int tid : tids_) {
    char entry[entry_size];
    entry_of(tid, entry);
    thread_cpu_sample& sample = out[kept];
    sample.tid = tid;
    int error = 0;
    outcome got = read_cpu(dir, entry, tid, sample.cpu, error);
    if (got == outcome::failed) return error;
    if (got == outcome::gone) {
      whole = false;
      continue;
    }
    while (before != known_.end() && before->tid < tid) ++before;
    const bool same_thread = before != known_.end() && before->tid == tid && before->cpu <= sample.cpu;
    // A new thread, or one seen once (it may have named itself since), or
    // this tid's turn.
    const bool fresh = same_thread && fresh_[static_cast<std::size_t>(before - known_.begin())];
    if (!same_thread || fresh || (static_cast<unsigned>(tid) + frame_) % name_turns == 0) {
      got = read_name(dir, entry, sample.name, error);
      if (got == outcome::failed) return error;
      if (got == outcome::gone) {
        whole = false;
        continue;
      }
      fresh_now_[kept] = same_thread ? 0 : 1;
    } else {
      sample.name = before->name;
    }
    ++kept;
  }
  out.resize(kept);
  fresh_now_.resize(kept);
  return 0;
}

frame_sampler::~frame_sampler() {
  if (status_ >= 0) ::close(status_);
}

}  // namespace quendra::chrono::chrono_detail
