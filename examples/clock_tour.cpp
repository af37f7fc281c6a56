// Every clock measures one piece of work: what each one saw, where its time
// starts from, the smallest step the fine-grained clocks take, and both ways
// of being told that the operating system refused a read.
//
// A clock's reading on its own is a count since its origin (the boot, the
// start of the process or thread, 1970): the difference of two readings is
// what a program uses, and what the tour shows.

#include <quendra/chrono.hpp>

#include <ctime>
#include <functional>
#include <iomanip>
#include <iostream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qc = quendra::chrono;
namespace qs = quendra::system;
using namespace std::chrono_literals;

namespace {

// Every duration the tour shows goes through here, as text for people:
// `1.235ms`, `2h0m5s`.
template <class Rep, class Period>
std::string text(const qc::duration<Rep, Period>& d) {
  return qc::readable(d);
}

template <class Period>
std::string text(const qc::duration<qc::cpu_time_triple, Period>& d) {
  using ns = qc::duration<long, Period>;
  const auto t = d.count();
  return "real " + text(ns(t.real)) + ", user " + text(ns(t.user)) + ", system " + text(ns(t.system));
}

bool read_failed = false;

// Reads the clock now and returns what, called later, gives the interval
// since then as text (or the failure of either read).
template <class Read>
std::function<std::string()> interval_from_now(Read read) {
  qs::error_code ec;
  const auto before = read(ec);
  const std::string failure = ec ? ec.message() : std::string();
  return [read, before, failure] {
    qs::error_code after_ec;
    const auto after = read(after_ec);
    if (!failure.empty() || after_ec) {
      read_failed = true;
      return "error: " + (failure.empty() ? after_ec.message() : failure);
    }
    return text(after - before);
  };
}

template <class Clock>
std::function<std::string()> interval_from_now() {
  return interval_from_now([](qs::error_code& ec) { return Clock::now(ec); });
}

// Spends `cpu` of this thread's CPU time computing.
void compute(qc::nanoseconds cpu) {
  volatile unsigned long sink = 0;
  const auto start = qc::thread_clock::now();
  while (qc::thread_clock::now() - start < cpu) {
    for (unsigned long i = 0; i < 100000; ++i) sink = sink + i * i;
  }
}

// Time in the kernel: the kernel fills the buffer for each read of /dev/zero.
void read_zeros(long bytes) {
  static char buffer[1 << 16];
  const int fd = ::open("/dev/zero", O_RDONLY);
  if (fd < 0) return;
  for (long done = 0; done < bytes;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got <= 0) break;
    done += got;
  }
  ::close(fd);
}

// A child process that computes, waited for: children count once waited for.
bool run_child(qc::nanoseconds cpu) {
  const pid_t child = ::fork();
  if (child < 0) return false;
  if (child == 0) {
    compute(cpu);
    ::_exit(0);
  }
  int status = 0;
  return ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The smallest change of `count(read())` in `rounds` tries (a few suffice for
// the coarse clocks, whose steps are milliseconds).
template <class Read, class Count>
std::string smallest_change(Read read, Count count, int rounds) {
  qc::nanoseconds best{-1};
  for (int i = 0; i < rounds; ++i) {
    const qc::nanoseconds a = count(read());
    qc::nanoseconds b = count(read());
    while (b == a) b = count(read());
    if (best.count() < 0 || b - a < best) best = b - a;
  }
  return text(best);
}

template <class Clock>
std::string smallest_step(int rounds) {
  const auto count = [](const typename Clock::time_point& t) { return qc::nanoseconds(t.time_since_epoch()); };
  return smallest_change([] { return Clock::now(); }, count, rounds);
}

// For the triple clocks: the step of user + system.
template <class Clock>
std::string smallest_cpu_step(int rounds) {
  const auto cpu = [](const typename Clock::time_point& t) {
    const qc::cpu_time_triple c = t.time_since_epoch().count();
    return qc::nanoseconds(c.user + c.system);
  };
  return smallest_change([] { return Clock::now(); }, cpu, rounds);
}

std::string calendar(std::time_t seconds) {
  char line[64];
  std::tm utc{};
  std::strftime(line, sizeof line, "%Y-%m-%d %H:%M:%S UTC", ::gmtime_r(&seconds, &utc));
  return line;
}

struct row {
  const char* clock;
  const char* origin;
  std::function<std::string()> interval;
  std::function<std::string()> step;  // empty for the clocks that are not shown stepping
};

void print(const row& r, const std::string& interval) {
  std::cout << std::left << std::setw(26) << r.clock << std::setw(44) << interval << r.origin;
  if (r.step) std::cout << "; smallest step " << r.step();
  std::cout << '\n';
}

}  // namespace

int main() {
  const qc::thread_cpu_clock own = qc::thread_cpu_clock::this_thread();
  const auto own_read = [&own](qs::error_code& ec) { return own.now(ec); };
  // Taken before the work, in this order; each row reads its clock again after it.
  const auto steady_work = qc::steady_clock::now();
  const auto thread_work = qc::thread_clock::now();
  std::vector<row> rows = {
      {"system_clock", "1970-01-01 00:00:00 UTC", interval_from_now<qc::system_clock>(), {}},
      {"steady_clock", "unspecified (on Linux, the boot)", interval_from_now<qc::steady_clock>(),
       [] { return smallest_step<qc::steady_clock>(1000); }},
      {"thread_clock", "this thread's start", interval_from_now<qc::thread_clock>(),
       [] { return smallest_step<qc::thread_clock>(1000); }},
      {"thread_cpu_clock", "the thread's start, here this one", interval_from_now(own_read),
       [&own] {
         return smallest_change([&own] { return own.now(); },
                                [](const qc::thread_cpu_clock::time_point& t) { return qc::nanoseconds(t.time_since_epoch()); },
                                1000);
       }},
      {"process_cputime_clock", "the process's start", interval_from_now<qc::process_cputime_clock>(),
       [] { return smallest_step<qc::process_cputime_clock>(1000); }},
      {"process_usage_clock", "user, system: the process's start; real: as steady_clock",
       interval_from_now<qc::process_usage_clock>(), [] { return smallest_cpu_step<qc::process_usage_clock>(100); }},
      {"thread_usage_clock", "user, system: this thread's start; real: as steady_clock",
       interval_from_now<qc::thread_usage_clock>(), [] { return smallest_cpu_step<qc::thread_usage_clock>(3); }},
      {"children_usage_clock", "user, system: children once waited for; real: as steady_clock",
       interval_from_now<qc::children_usage_clock>(), {}},
      {"process_real_cpu_clock", "an arbitrary point in the past",
       interval_from_now<qc::process_real_cpu_clock>(),
       [] { return smallest_step<qc::process_real_cpu_clock>(3); }},
      {"process_user_cpu_clock", "the process's start, waited-for children added",
       interval_from_now<qc::process_user_cpu_clock>(), {}},
      {"process_system_cpu_clock", "the process's start, waited-for children added",
       interval_from_now<qc::process_system_cpu_clock>(), {}},
      {"process_cpu_clock", "as the three above, from one times() sample", interval_from_now<qc::process_cpu_clock>(), {}},
  };

  // The work: 20 ms of computing, 64 MiB read from /dev/zero (time in the
  // kernel), 10 ms asleep, and a child that computes 10 ms.
  compute(20ms);
  read_zeros(64L << 20);
  ::usleep(10000);
  const bool child_ok = run_child(10ms);
  const auto steady_spent = qc::steady_clock::now() - steady_work;
  const auto thread_spent = qc::thread_clock::now() - thread_work;
  std::vector<std::string> intervals;  // all read before the slow search for steps
  for (const row& r : rows) intervals.push_back(r.interval());

  const std::time_t seconds = qc::system_clock::to_time_t(qc::system_clock::now());
  std::cout << "Now: " << calendar(seconds) << " (system_clock, " << seconds << " s since 1970)\n"
            << "Work: 20 ms computing, 64 MiB read from /dev/zero, 10 ms asleep, a child computing 10 ms\n\n"
            << std::left << std::setw(26) << "clock" << std::setw(44) << "measured around the work"
            << "where its readings count from\n";
  for (std::size_t i = 0; i < rows.size(); ++i) print(rows[i], intervals[i]);
  std::cout << "(the kernel splits CPU time into user and system at scheduler ticks: only the sum is exact)\n";

  // Reporting into an error_code: check it after the read.
  qs::error_code ec;
  (void)qc::steady_clock::now(ec);
  std::cout << "\nerror_code form: steady_clock read, ec.value() = " << ec.value() << " ("
            << ec.category().name() << "), so it succeeded\n";

  // Asking for an exception: hand over the throwing sentinel.
  try {
    (void)qc::thread_clock::now(qs::throws());
    std::cout << "exception form: thread_clock read, nothing thrown\n";
  } catch (const qs::system_error& e) {
    std::cout << "thread_clock threw: " << e.what() << '\n';
    return 1;
  }

  // What the tour shows must hold: a thread's CPU time never exceeds the real
  // time it spans, and the real time covers the sleep.
  const bool sound = !read_failed && !ec && child_ok && steady_spent >= 10ms && thread_spent >= 20ms &&
                     thread_spent <= steady_spent;
  if (!sound) std::cout << "the tour's readings are not what the work implies\n";
  return sound ? 0 : 1;
}
