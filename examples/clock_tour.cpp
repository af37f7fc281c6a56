// A reading of every clock, named with what it measures, the smallest step
// the fine-grained clocks take, a calendar conversion, and both ways of being
// told that the operating system refused a read.

#include <quendra/chrono.hpp>

#include <cstdio>
#include <ctime>
#include <iomanip>
#include <iostream>
#include <string>

namespace qc = quendra::chrono;
namespace qs = quendra::system;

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

void row(const char* clock, const char* measures, const std::string& reading, const std::string& step = "") {
  std::cout << std::left << std::setw(26) << clock << std::setw(53) << measures << reading;
  if (!step.empty()) std::cout << "  (smallest step " << step << ')';
  std::cout << '\n';
}

// The reading of a clock since its epoch, or the failure it reported.
template <class Read>
std::string reading(Read read) {
  qs::error_code ec;
  const auto t = read(ec);
  return ec ? "error: " + ec.message() : text(t.time_since_epoch());
}

template <class Clock>
std::string reading() {
  return reading([](qs::error_code& ec) { return Clock::now(ec); });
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
  std::strftime(line, sizeof line, "%Y-%m-%d %H:%M:%S UTC", std::gmtime(&seconds));
  return line;
}

}  // namespace

int main() {
  const std::time_t seconds = qc::system_clock::to_time_t(qc::system_clock::now());
  row("system_clock", "calendar time (CLOCK_REALTIME)", calendar(seconds) + ", " + std::to_string(seconds) + " s since 1970");
  row("steady_clock", "time never set back (CLOCK_MONOTONIC)", reading<qc::steady_clock>(),
      smallest_step<qc::steady_clock>(1000));
  row("thread_clock", "CPU time of this thread", reading<qc::thread_clock>(), smallest_step<qc::thread_clock>(1000));
  row("process_real_cpu_clock", "real time, from times()", reading<qc::process_real_cpu_clock>(),
      smallest_step<qc::process_real_cpu_clock>(3));
  row("process_user_cpu_clock", "user CPU time of the process and its children", reading<qc::process_user_cpu_clock>());
  row("process_system_cpu_clock", "system CPU time of the process and its children",
      reading<qc::process_system_cpu_clock>());
  row("process_cpu_clock", "all three from one times() sample", reading<qc::process_cpu_clock>());
  row("process_cputime_clock", "CPU time of all threads (CLOCK_PROCESS_CPUTIME_ID)",
      reading<qc::process_cputime_clock>(), smallest_step<qc::process_cputime_clock>(1000));
  row("process_usage_clock", "real, user, system of the process (getrusage)", reading<qc::process_usage_clock>(),
      smallest_cpu_step<qc::process_usage_clock>(100));
  row("thread_usage_clock", "real, user, system of this thread (getrusage)", reading<qc::thread_usage_clock>(),
      smallest_cpu_step<qc::thread_usage_clock>(3));
  row("children_usage_clock", "real, user, system of waited-for children", reading<qc::children_usage_clock>());
  const qc::thread_cpu_clock own = qc::thread_cpu_clock::this_thread();
  row("thread_cpu_clock", "CPU time of any one thread, here this one",
      reading([&own](qs::error_code& ec) { return own.now(ec); }),
      smallest_change([&own] { return own.now(); },
                      [](const qc::thread_cpu_clock::time_point& t) { return qc::nanoseconds(t.time_since_epoch()); },
                      1000));

  // Reporting into an error_code: check it after the read.
  qs::error_code ec;
  const auto start = qc::steady_clock::now(ec);
  if (ec) {
    std::cout << "steady_clock failed: " << ec.message() << '\n';
    return 1;
  }
  std::cout << "\nerror_code form: steady_clock read " << text(start.time_since_epoch()) << ", ec.value() = " << ec.value()
            << " (" << ec.category().name() << ")\n";

  // Asking for an exception: hand over the throwing sentinel.
  try {
    const auto now = qc::thread_clock::now(qs::throws());
    std::cout << "exception form: thread_clock read " << text(now.time_since_epoch()) << ", nothing thrown\n";
  } catch (const qs::system_error& e) {
    std::cout << "thread_clock threw: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
