#include <quendra/chrono/readable.hpp>
#include <quendra/chrono/system_clocks.hpp>
#include <quendra/chrono/thread_cpu_clock.hpp>
#include <quendra/chrono/usage_clocks.hpp>

#include "digits.hpp"
#include "printable_name.hpp"
#include "report_text.hpp"

#include <quendra/system/error_code.hpp>

#include <algorithm>
#include <cstddef>
#include <iostream>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace quendra::chrono {
namespace {

struct row {
  const thread_cpu_sample* sample;
  nanoseconds used;
  report_detail::printable_name name;
  std::string tid;
  std::string cpu;
  std::string share;
};

bool by_tid(const thread_cpu_sample* a, const thread_cpu_sample* b) { return a->tid < b->tid; }

// The CPU time `now` used since `before` (sorted by tid): all of it for a
// thread that started in the interval, or took the id of one that ended.
// Marks in `continued` the sample of `before` that `now` continues.
nanoseconds used_since(const std::vector<const thread_cpu_sample*>& before, const thread_cpu_sample& now,
                       std::vector<char>& continued) {
  // With tid 7 at 30 ms before, 50 ms now gives 20 ms used. A reading of 10 ms now cannot be the
  // same thread, as its CPU time would have run backwards: all 10 ms count and the old sample
  // stays unmarked.
  const auto at = std::lower_bound(before.begin(), before.end(), &now, by_tid);
  if (at == before.end() || (*at)->tid != now.tid || (*at)->cpu > now.cpu) return now.cpu;
  continued[static_cast<std::size_t>(at - before.begin())] = true;
  long used;  // only made-up samples of negative times can overflow: saturated
  if (__builtin_sub_overflow(now.cpu.count(), (*at)->cpu.count(), &used)) return nanoseconds::max();
  return nanoseconds(used);
}

// std::to_string would export the C++ library's table of digits from ours.
std::string tid_text(int tid) {
  // Widened to long before the negation, since -INT_MIN does not fit an int.
  const std::string digits = readable_detail::digits(static_cast<__uint128_t>(tid < 0 ? -static_cast<long>(tid) : tid));
  return tid < 0 ? "-" + digits : digits;
}

// Needs width >= text.size(): the subtraction is unsigned and would wrap to a huge count.
void pad_left(std::string& text, std::size_t width) { text.insert(0, width - text.size(), ' '); }

std::size_t widest(const std::vector<row>& rows, std::string row::*field) {
  std::size_t width = 0;
  for (const row& r : rows) width = std::max(width, (r.*field).size());
  return width;
}

// The table of thread_cpu_report; adds to `listed` the CPU time its lines show.
std::string table_text(const std::vector<thread_cpu_sample>& before, const std::vector<thread_cpu_sample>& after,
                       nanoseconds wall, __int128_t& listed) {
  std::vector<const thread_cpu_sample*> earlier;
  earlier.reserve(before.size());
  for (const thread_cpu_sample& s : before) earlier.push_back(&s);
  std::sort(earlier.begin(), earlier.end(), by_tid);

  const bool shares = wall.count() >= report_detail::shown_share_from;
  std::vector<row> rows;
  rows.reserve(after.size());
  std::vector<char> continued(earlier.size(), false);
  for (const thread_cpu_sample& s : after) {
    const nanoseconds used = used_since(earlier, s, continued);
    listed += used.count();
    rows.push_back({&s, used, report_detail::printable(s.name), tid_text(s.tid), readable(used),
                    shares ? report_detail::share_text(used.count(), wall.count()) : std::string()});
  }
  std::sort(rows.begin(), rows.end(), [](const row& a, const row& b) {
    return a.used != b.used ? a.used > b.used : a.sample->tid < b.sample->tid;
  });

  std::size_t name_width = 0;
  for (const row& r : rows) name_width = std::max(name_width, r.name.columns);
  const std::size_t tid_width = widest(rows, &row::tid);
  const std::size_t cpu_width = widest(rows, &row::cpu);
  const std::size_t share_width = widest(rows, &row::share);
  std::string table;
  for (row& r : rows) {
    pad_left(r.tid, tid_width);
    pad_left(r.cpu, cpu_width);
    table += r.name.text;
    table.append(name_width - r.name.columns + 2, ' ');
    table += r.tid + "  " + r.cpu;
    if (shares) {
      pad_left(r.share, share_width);
      table += "  " + r.share;
    }
    table += '\n';
  }
  if (const auto ended = std::count(continued.begin(), continued.end(), false); ended > 0)
    table += "ended: " + readable_detail::digits(static_cast<unsigned long>(ended)) + " threads\n";
  return table;
}

// The process's CPU time at the start of a scoped report rides at the end of
// its first snapshot as a sample of this tid, which no thread has: so the
// class keeps its size and layout.
constexpr int process_tid = 0;

// The process's CPU time, after a snapshot whose clock reads brought every
// thread's count in the kernel up to date; false when it cannot be read.
bool read_process_cpu(nanoseconds& cpu) {
  system::error_code ec;
  const process_cputime_clock::time_point now = process_cputime_clock::now(ec);
  cpu = now.time_since_epoch();
  return !ec;
}

// `CPU of ended threads: <cpu>  <share>` for what the process clock counted
// beyond the listed threads, when that is above zero; else nothing.
std::string ended_cpu_line(__int128_t process, __int128_t listed, nanoseconds wall) {
  const __int128_t beyond = process - listed;
  if (beyond <= 0) return std::string();
  const nanoseconds cpu(beyond > nanoseconds::max().count() ? nanoseconds::max().count() : static_cast<long>(beyond));
  std::string line = "CPU of ended threads: " + readable(cpu);
  if (wall.count() >= report_detail::shown_share_from)
    line += "  " + report_detail::share_text(cpu.count(), wall.count());
  return line + '\n';
}

}  // namespace

std::string thread_cpu_report(const std::vector<thread_cpu_sample>& before,
                              const std::vector<thread_cpu_sample>& after, nanoseconds wall) {
  __int128_t listed = 0;
  return table_text(before, after, wall, listed);
}

scoped_thread_cpu_report::scoped_thread_cpu_report(std::string label)
    : scoped_thread_cpu_report(std::move(label), std::clog) {}

scoped_thread_cpu_report::scoped_thread_cpu_report(std::string label, std::ostream& out)
    : label_(std::move(label)), out_(out), start_(steady_clock::now().time_since_epoch().count()) {
  before_ = thread_cpu_times(failure_);
  // After the snapshot, and at the end before it: the process clock's
  // interval lies within the threads', so that the ended threads' figure
  // never takes in what listed threads did.
  if (nanoseconds process; !failure_ && read_process_cpu(process))
    before_.push_back({process_tid, std::string(), process});
}

scoped_thread_cpu_report::~scoped_thread_cpu_report() {
  try {
    write();
  } catch (...) {
    // A report is not worth ending the program for.
  }
}

void scoped_thread_cpu_report::write() {
  bool process_known = !before_.empty() && before_.back().tid == process_tid;
  nanoseconds process_start = nanoseconds::zero();
  if (process_known) {
    process_start = before_.back().cpu;
    before_.pop_back();
  }
  nanoseconds process_end = nanoseconds::zero();
  if (process_known && !failure_) process_known = read_process_cpu(process_end);
  std::vector<thread_cpu_sample> after;
  if (!failure_) after = thread_cpu_times(failure_);
  const nanoseconds wall(steady_clock::now().time_since_epoch().count() - start_);
  if (failure_) {
    out_ << label_ << ": no thread CPU report (" << failure_.message() << ")\n";
    return;
  }
  __int128_t listed = 0;
  std::string text = table_text(before_, after, wall, listed);
  if (process_known)
    text += ended_cpu_line(static_cast<__int128_t>(process_end.count()) - process_start.count(), listed, wall);
  out_ << label_ << ":\n" << text;
}

}  // namespace quendra::chrono
