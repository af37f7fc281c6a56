#ifndef QUENDRA_CHRONO_THREAD_CPU_RECORDER_HPP
#define QUENDRA_CHRONO_THREAD_CPU_RECORDER_HPP

// CPU over time, thread by thread: a recorder that takes a snapshot of every
// thread at a fixed interval from a thread of its own, and writes the
// recording as a trace for Perfetto or chrome://tracing, as an SVG chart,
// or as CSV. Not in <quendra/chrono.hpp>: include it where you record.

#include <quendra/chrono/api.hpp>
#include <quendra/chrono/duration.hpp>
#include <quendra/chrono/system_clocks.hpp>
#include <quendra/chrono/thread_cpu_clock.hpp>

#include <cstddef>
#include <iosfwd>
#include <memory>
#include <vector>

namespace quendra::chrono {

/// One snapshot of a recording: every thread of the process, as
/// `thread_cpu_times()` gives them, at a steady time.
struct thread_cpu_frame {
  steady_clock::time_point at;             // the steady time of the snapshot (its middle)
  std::vector<thread_cpu_sample> threads;  // sorted by tid, exact CPU times
};

/// Records the CPU time of every thread of the process, every `interval`.
///
/// A thread of its own, named `cpu-recorder`, takes a frame at once (the
/// constructor returns once it has) and then one every `interval` on the
/// steady clock, at fixed times from the first (a frame that falls late by
/// more than an interval skips to the next one due). Its own CPU shows in
/// the frames like any other thread's.
///
/// A frame holds the same exact figures `thread_cpu_times()` gives (each
/// thread's CPU clock, and every thread alive throughout the snapshot), for
/// less: the task directory stays open and is listed again only when the
/// process's number of threads has changed or a thread of the last frame
/// has gone (from 32 threads on; fewer are listed every time), and each
/// thread's name is read when
/// its tid first shows (or a new thread takes the tid), again at the next
/// frame (threads often name themselves just after they start), and then
/// again every 8 frames in turn: a thread that renames itself later shows
/// its new name within 8 intervals.
///
/// A snapshot that fails (a refused listing, a live thread's clock refused,
/// memory exhausted) is skipped and counted in `failed_frames()`; the
/// recording goes on, and nothing escapes the recorder's thread. Past
/// `max_frames` frames the oldest is dropped.
///
/// Every member may be called from any thread while it records: `frames()`
/// and the writers see the frames taken so far.
///
/// A thread's share in an interval is its CPU time between two consecutive
/// frames over their steady distance, in percent of one core; a thread first
/// seen in a frame (not in the one before, or with a CPU time below that of
/// its tid there: a newer thread with the same tid) counts all its CPU time
/// in that interval, as `thread_cpu_report` does.
class QUENDRA_CHRONO_API thread_cpu_recorder {
public:
  /// Starts recording. `interval` below one millisecond, or `max_frames`
  /// below 2, is `std::invalid_argument`; a thread that cannot be started is
  /// `std::system_error`; may throw `std::bad_alloc`.
  explicit thread_cpu_recorder(nanoseconds interval = milliseconds(100), std::size_t max_frames = 36000);

  thread_cpu_recorder(const thread_cpu_recorder&) = delete;
  thread_cpu_recorder& operator=(const thread_cpu_recorder&) = delete;
  thread_cpu_recorder(thread_cpu_recorder&&) = delete;
  thread_cpu_recorder& operator=(thread_cpu_recorder&&) = delete;

  /// Stops, as `stop()` does.
  ~thread_cpu_recorder();

  /// Takes a last frame and ends the recorder's thread at once, without
  /// waiting out the interval; returns when it has ended. Once stopped,
  /// does nothing.
  void stop();

  /// The frames so far, oldest first.
  [[nodiscard]] std::vector<thread_cpu_frame> frames() const;
  /// The snapshots that failed and were skipped so far.
  [[nodiscard]] std::size_t failed_frames() const noexcept;

  /// The Chrome trace-event JSON that Perfetto and chrome://tracing open:
  /// the process and its threads' names as metadata events (`ph` "M"), then
  /// one counter track (`ph` "C") per thread, named `CPU <name> <tid>`, of its
  /// share in each interval in percent of one core (argument `share %`,
  /// from the start of each interval, 0 after its last), and one for the
  /// whole process (`CPU process`, argument `cores`). Timestamps `ts` in
  /// microseconds from the first frame, with nanosecond decimals. Names are
  /// JSON strings of their bytes: invalid UTF-8 becomes U+FFFD.
  void write_trace(std::ostream& out) const;

  /// One self-contained SVG chart (no script, no external file): a lane for
  /// the whole process in cores, then one lane per thread, busiest first,
  /// each labelled with its name, tid and total CPU time in the recording
  /// and filled to its share of one core in each interval (intervals merged
  /// to the chart's width in long recordings); a time axis in seconds.
  /// Names are XML text: control characters show as their Unicode pictures
  /// (U+2400 onwards), invalid UTF-8 as U+FFFD.
  void write_svg(std::ostream& out) const;

  /// CSV (RFC 4180: CRLF line ends, fields with a comma, quote, CR or LF
  /// quoted, quotes doubled): the header `time_s,tid,name,cpu_s,share`, then
  /// one row per thread and interval: the interval's start in seconds from
  /// the first frame and the thread's CPU time in it in seconds, both with
  /// nine decimals (exact), its name's bytes as they are, and its share in
  /// percent of one core with one decimal.
  void write_csv(std::ostream& out) const;

private:
  struct state;
  std::unique_ptr<state> state_;
};

}  // namespace quendra::chrono

#endif
