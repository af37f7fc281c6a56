/*
 * Writes a recording as Chrome trace-event JSON. trace_text collects the events in a trace_events
 * object, first the metadata that names and orders the threads, then counter events for the lanes
 * and for the whole process, and finally wraps them in the outer object. A counter keeps its value
 * until its next event, so a value is written at the start of its interval and a closing 0 at the
 * end of the track.
 */
#include "text_escape.hpp"
#include "timeline_writers.hpp"

#include <algorithm>
#include <cstddef>
#include <string_view>
#include <vector>

#include <unistd.h>

namespace quendra::chrono::chrono_detail {
namespace {

// The name of the process: its main thread's, in the last frame it is in.
std::string_view process_name(const recording& r, int pid) {
  // Searches from the newest frame back, so a main thread that was renamed gives its latest name.
  // The result is empty if no frame has it.
  for (auto f = r.frames.rbegin(); f != r.frames.rend(); ++f)
    for (const recorded_sample& s : f->threads)
      if (s.tid == pid) return r.names[s.name];
  return {};
}

// Builds the comma-separated event list. begin leaves two braces open, the event's and its args',
// so the methods that call it end with "}}". `first_` puts the comma before later events, so none
// trails the last one.
class trace_events {
public:
  explicit trace_events(int pid) : pid_(pid) {}

  // {"ph":PH,"pid":P,"tid":T,"ts":TS,"name":NAME,"args":{ — the caller ends it.
  void begin(char ph, int tid, long ts_ns, std::string_view name) {
    out_ += first_ ? "\n" : ",\n";
    first_ = false;
    out_ += "{\"ph\":\"";
    out_ += ph;
    out_ += "\",\"pid\":";
    append_integer(out_, pid_);
    out_ += ",\"tid\":";
    append_integer(out_, tid);
    out_ += ",\"ts\":";
    append_fixed(out_, ts_ns, 3);  // microseconds, with nanosecond decimals
    out_ += ",\"name\":";
    append_json_string(out_, name);
    out_ += ",\"args\":{";
  }
  void metadata(int tid, std::string_view what, std::string_view key, std::string_view value) {
    begin('M', tid, 0, what);
    append_json_string(out_, key);
    out_ += ':';
    append_json_string(out_, value);
    out_ += "}}";
  }
  void sort_index(int tid, long index) {
    begin('M', tid, 0, "thread_sort_index");
    out_ += "\"sort_index\":";
    append_integer(out_, index);
    out_ += "}}";
  }
  // A counter's value from `ts_ns` on: `text` is a JSON number.
  void counter(int tid, long ts_ns, std::string_view name, std::string_view key, std::string_view text) {
    begin('C', tid, ts_ns, name);
    append_json_string(out_, key);
    out_ += ':';
    out_ += text;
    out_ += "}}";
  }
  std::string& text() { return out_; }

private:
  int pid_;
  bool first_ = true;
  std::string out_;
};

// `used` over `span` nanoseconds in cores, to nearest with three decimals.
std::string cores_number(long used, long span) {
  // Adding half the span rounds to nearest: 2 over 3 gives (2000 + 1) / 3 = 667, written 0.667.
  // The 128-bit product matters because `used` times 1000 would overflow a long after about 106
  // days of CPU time. `span` must be above 0, which the caller checks.
  const auto thousandths = (static_cast<__int128_t>(used) * 1000 + span / 2) / span;
  std::string text;
  append_fixed(text, static_cast<long>(thousandths), 3);
  return text;
}

}  // namespace

std::string trace_text(const recording& r, const timeline& t) {
  const int pid = static_cast<int>(::getpid());
  trace_events events(pid);
  std::string_view process = process_name(r, pid);
  events.metadata(pid, "process_name", "name", process.empty() ? std::string_view("process") : process);

  // Each tid's name once (its lane seen last), and the lanes' order.
  std::vector<const timeline_lane*> by_tid;
  for (const timeline_lane& lane : t.lanes) by_tid.push_back(&lane);
  // A reused tid can have several lanes. Sorting by tid and then by first interval puts the latest
  // lane at the end of its group, and the loop below names the tid from that one.
  std::stable_sort(by_tid.begin(), by_tid.end(), [](const timeline_lane* a, const timeline_lane* b) {
    return a->tid != b->tid ? a->tid < b->tid : a->first < b->first;
  });
  for (std::size_t i = 0; i < by_tid.size(); ++i)
    if (i + 1 == by_tid.size() || by_tid[i + 1]->tid != by_tid[i]->tid)
      events.metadata(by_tid[i]->tid, "thread_name", "name", r.names[by_tid[i]->name]);
  for (std::size_t i = 0; i < t.lanes.size(); ++i) events.sort_index(t.lanes[i].tid, static_cast<long>(i));

  for (const timeline_lane& lane : t.lanes) {
    std::string track = "CPU ";
    track += r.names[lane.name];
    track += ' ';
    // Viewers tell counter tracks apart by pid and name, so the tid in the name separates threads
    // that share one.
    append_integer(track, lane.tid);
    for (std::size_t i = 0; i < lane.used.size(); ++i) {
      const std::size_t k = lane.first + i;
      if (t.span(k) > 0) events.counter(lane.tid, t.at[k - 1], track, "share %", share_number(lane.used[i], t.span(k)));
    }
    // The index of the end of the lane's last interval: first 3 with four intervals gives t.at[6].
    // Without the 0 there, the last share would seem to go on after the thread had ended.
    const std::size_t end = lane.first + lane.used.size() - 1;
    events.counter(lane.tid, t.at[end], track, "share %", "0");
  }
  for (std::size_t k = 1; k <= t.intervals(); ++k)
    if (t.span(k) > 0) events.counter(pid, t.at[k - 1], "CPU process", "cores", cores_number(t.process[k], t.span(k)));
  if (t.intervals() > 0) events.counter(pid, t.at.back(), "CPU process", "cores", "0");

  std::string out = "{\"displayTimeUnit\":\"ms\",\"otherData\":{\"producer\":\"quendra chrono thread_cpu_recorder\","
                    "\"failed_frames\":";
  append_integer(out, static_cast<long>(r.failed_frames));
  out += "},\"traceEvents\":[";
  out += events.text();
  out += "\n]}\n";
  return out;
}

}  // namespace quendra::chrono::chrono_detail
