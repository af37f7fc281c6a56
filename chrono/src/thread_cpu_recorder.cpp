/*
 * Samples the CPU time of threads at a fixed interval on a background thread and keeps the newest
 * frames in memory. The constructor starts that thread and returns once a first frame has been
 * tried; `run` then sleeps until the next deadline or a stop, and takes one last frame after a
 * stop. Frames and names are shared under one mutex, which readers hold just long enough to copy
 * them, so that conversion and output do not delay sampling.
 */
#include <quendra/chrono/thread_cpu_recorder.hpp>

#include "cpu_timeline.hpp"
#include "frame_sampler.hpp"
#include "timeline_writers.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>

#include <pthread.h>

namespace quendra::chrono {

// Internal: hidden, though its class is exported.
struct __attribute__((visibility("hidden"))) thread_cpu_recorder::state {
  state(nanoseconds every, std::size_t most) : interval(every.count()), max_frames(most) {}

  void run() noexcept;
  void take_frame() noexcept;
  void keep(long at, const std::vector<thread_cpu_sample>& threads);
  chrono_detail::recording copy() const;

  const long interval;  // nanoseconds
  const std::size_t max_frames;

  mutable std::mutex mutex;  // guards the members below, up to `failed`
  std::condition_variable changed;
  bool stopping = false;
  bool started = false;  // the first frame has been tried
  std::deque<chrono_detail::recorded_frame> frames;
  std::vector<std::string> names;
  std::unordered_map<std::string, std::uint32_t> name_ids;
  // Atomic because `take_frame` counts failures, and `failed_frames` reads them, without the
  // mutex.
  std::atomic<std::size_t> failed{0};

  // The recorder's thread alone.
  chrono_detail::frame_sampler sampler;
  std::vector<thread_cpu_sample> scratch;

  std::mutex stop_mutex;  // one stop() joins
  std::thread thread;
};

// Stores each distinct name once and lets samples refer to it by its index in `names`. Names
// outlive the frames dropped from the front, so an index stays valid.
void thread_cpu_recorder::state::keep(long at, const std::vector<thread_cpu_sample>& threads) {
  chrono_detail::recorded_frame frame{at, {}};
  frame.threads.reserve(threads.size());
  const std::lock_guard<std::mutex> lock(mutex);
  for (const thread_cpu_sample& s : threads) {
    auto [it, added] = name_ids.try_emplace(s.name, static_cast<std::uint32_t>(names.size()));
    if (added) {
      // Undoes the map entry when the push fails: with 3 names stored, the new one has id 3, and
      // the next new name would be given 3 as well.
      try {
        names.push_back(s.name);
      } catch (...) {
        name_ids.erase(it);
        throw;
      }
    }
    frame.threads.push_back({s.tid, it->second, s.cpu.count()});
  }
  // Needs `max_frames` above zero, which the constructor ensures: with 0 this would pop from an
  // empty deque.
  if (frames.size() == max_frames) frames.pop_front();
  frames.push_back(std::move(frame));
}

void thread_cpu_recorder::state::take_frame() noexcept {
  try {
    const long start = steady_clock::now().time_since_epoch().count();
    const int error = sampler.take(scratch);
    const long end = steady_clock::now().time_since_epoch().count();
    if (error != 0) {
      failed.fetch_add(1);
      return;
    }
    // The frame is dated at the middle of its sampling: start 1000 and end 1600 give 1300.
    keep(start + (end - start) / 2, scratch);
  } catch (...) {
    // Memory ran out: this frame is lost, not the recording.
    failed.fetch_add(1);
  }
}

void thread_cpu_recorder::state::run() noexcept {
  ::pthread_setname_np(::pthread_self(), "cpu-recorder");
  take_frame();
  // The schedule on std's steady clock, whose waits name it; both read
  // CLOCK_MONOTONIC.
  long next = steady_clock::now().time_since_epoch().count();
  std::unique_lock<std::mutex> lock(mutex);
  // Set even if the first frame failed, or the constructor would wait forever.
  started = true;
  changed.notify_all();
  for (;;) {
    next += interval;
    const long now = steady_clock::now().time_since_epoch().count();
    // Skips missed deadlines but stays on the grid: with interval 10, next 110 and now 137, it
    // adds 20 + 10 and gives 140.
    if (next <= now) next += (now - next) / interval * interval + interval;  // late: the next one due
    const auto deadline = std::chrono::steady_clock::time_point(std::chrono::nanoseconds(next));
    (void)changed.wait_until(lock, deadline, [this] { return stopping; });
    const bool last = stopping;
    // `keep` locks the same mutex, so holding it here would deadlock. A stop arriving meanwhile is
    // seen by the next wait's predicate, which then returns at once.
    lock.unlock();
    take_frame();
    if (last) return;
    lock.lock();
  }
}

chrono_detail::recording thread_cpu_recorder::state::copy() const {
  chrono_detail::recording r;
  const std::lock_guard<std::mutex> lock(mutex);
  r.frames.assign(frames.begin(), frames.end());
  r.names = names;
  r.failed_frames = failed.load();
  return r;
}

thread_cpu_recorder::thread_cpu_recorder(nanoseconds interval, std::size_t max_frames) {
  if (interval < milliseconds(1))
    throw std::invalid_argument("chrono::thread_cpu_recorder: the interval must be at least 1 ms");
  if (max_frames < 2) throw std::invalid_argument("chrono::thread_cpu_recorder: max_frames must be at least 2");
  state_ = std::make_unique<state>(interval, max_frames);
  // The thread uses the state by raw pointer, so it must be joined before the state is freed; the
  // destructor does that through `stop`.
  state_->thread = std::thread([s = state_.get()] { s->run(); });
  std::unique_lock<std::mutex> lock(state_->mutex);
  state_->changed.wait(lock, [this] { return state_->started; });
}

thread_cpu_recorder::~thread_cpu_recorder() { stop(); }

void thread_cpu_recorder::stop() {
  // A concurrent second caller waits here until the join is done, then finds nothing to join.
  const std::lock_guard<std::mutex> once(state_->stop_mutex);
  if (!state_->thread.joinable()) return;
  {
    // Without the lock, the change could fall between the predicate's check and the sleep, and the
    // wake-up would be lost until the deadline.
    const std::lock_guard<std::mutex> lock(state_->mutex);
    state_->stopping = true;
  }
  state_->changed.notify_all();
  // Joined with `mutex` released, as the last frame needs it.
  state_->thread.join();
}

std::vector<thread_cpu_frame> thread_cpu_recorder::frames() const {
  const chrono_detail::recording r = state_->copy();
  std::vector<thread_cpu_frame> out;
  out.reserve(r.frames.size());
  for (const chrono_detail::recorded_frame& f : r.frames) {
    thread_cpu_frame frame{steady_clock::time_point(nanoseconds(f.at)), {}};
    frame.threads.reserve(f.threads.size());
    for (const chrono_detail::recorded_sample& s : f.threads)
      frame.threads.push_back({s.tid, r.names[s.name], nanoseconds(s.cpu)});
    out.push_back(std::move(frame));
  }
  return out;
}

std::size_t thread_cpu_recorder::failed_frames() const noexcept { return state_->failed.load(); }

void thread_cpu_recorder::write_trace(std::ostream& out) const {
  const chrono_detail::recording r = state_->copy();
  // The whole text is built before the stream is touched, so an exception while building it writes
  // nothing.
  const std::string text = chrono_detail::trace_text(r, chrono_detail::make_timeline(r));
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

void thread_cpu_recorder::write_svg(std::ostream& out) const {
  const chrono_detail::recording r = state_->copy();
  const std::string text = chrono_detail::svg_text(r, chrono_detail::make_timeline(r), state_->interval);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

void thread_cpu_recorder::write_csv(std::ostream& out) const {
  const chrono_detail::recording r = state_->copy();
  const std::string text = chrono_detail::csv_text(r, chrono_detail::make_timeline(r));
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

}  // namespace quendra::chrono
