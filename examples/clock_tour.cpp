// A reading of every clock, a calendar conversion, and both ways of being
// told that the operating system refused a read.

#include <quendra/chrono.hpp>

#include <cstdio>
#include <ctime>
#include <iostream>

namespace qc = quendra::chrono;
namespace qs = quendra::system;

namespace {

template <class Clock>
void show(const char* name) {
  qs::error_code ec;
  const auto t = Clock::now(ec);
  std::cout << name << ": " << t.time_since_epoch() << (ec ? "  (error: " + ec.message() + ")" : "")
            << '\n';
}

// Ticks of a clock seen by a caller: the smallest step between two readings
// in `rounds` tries (a few suffice for the 10 ms ticks of the process clocks).
// `cpu` is the count that is to change: the reading itself, or its CPU part.
template <class Reading, class Count>
long smallest_change(Reading read, Count cpu, int rounds) {
  long best = -1;
  for (int i = 0; i < rounds; ++i) {
    const long a = cpu(read());
    long b = cpu(read());
    while (b == a) b = cpu(read());
    if (best < 0 || b - a < best) best = b - a;
  }
  return best;
}

template <class Clock>
long smallest_step(int rounds) {
  const auto count = [](const typename Clock::time_point& t) { return t.time_since_epoch().count(); };
  return smallest_change([] { return Clock::now(); }, count, rounds);
}

// For the triple clocks: the step of user + system.
template <class Clock>
long smallest_cpu_step(int rounds) {
  const auto cpu = [](const typename Clock::time_point& t) {
    return t.time_since_epoch().count().user + t.time_since_epoch().count().system;
  };
  return smallest_change([] { return Clock::now(); }, cpu, rounds);
}

}  // namespace

int main() {
  show<qc::system_clock>("system_clock");
  show<qc::steady_clock>("steady_clock");
  show<qc::thread_clock>("thread_clock");
  show<qc::process_real_cpu_clock>("process_real_cpu_clock");
  show<qc::process_user_cpu_clock>("process_user_cpu_clock");
  show<qc::process_system_cpu_clock>("process_system_cpu_clock");
  show<qc::process_cpu_clock>("process_cpu_clock");
  show<qc::process_cputime_clock>("process_cputime_clock");
  show<qc::process_usage_clock>("process_usage_clock");
  show<qc::thread_usage_clock>("thread_usage_clock");
  show<qc::children_usage_clock>("children_usage_clock");
  qs::error_code ec;
  const qc::thread_cpu_clock own = qc::thread_cpu_clock::this_thread();
  std::cout << "thread_cpu_clock::this_thread(): " << own.now(ec).time_since_epoch()
            << (ec ? "  (error: " + ec.message() + ")" : "") << '\n';

  const std::time_t seconds = qc::system_clock::to_time_t(qc::system_clock::now());
  char text[64];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", std::gmtime(&seconds));
  std::cout << "to_time_t: " << seconds << " s since the epoch, " << text << '\n';

  std::cout << "smallest step: steady_clock " << smallest_step<qc::steady_clock>(1000)
            << " ns, thread_clock " << smallest_step<qc::thread_clock>(1000) << " ns, process_real_cpu_clock "
            << smallest_step<qc::process_real_cpu_clock>(3) << " ns\n";
  std::cout << "smallest step: process_cputime_clock " << smallest_step<qc::process_cputime_clock>(1000)
            << " ns, thread_cpu_clock "
            << smallest_change([&own] { return own.now(); },
                               [](const qc::thread_cpu_clock::time_point& t) { return t.time_since_epoch().count(); },
                               1000)
            << " ns, user + system of process_usage_clock " << smallest_cpu_step<qc::process_usage_clock>(1000)
            << " ns, of thread_usage_clock " << smallest_cpu_step<qc::thread_usage_clock>(1000) << " ns\n";

  // Reporting into an error_code: check it after the read.
  const auto start = qc::steady_clock::now(ec);
  if (ec) {
    std::cout << "steady_clock failed: " << ec.message() << '\n';
    return 1;
  }
  std::cout << "error_code form: read " << start.time_since_epoch() << ", ec.value() = " << ec.value()
            << " (" << ec.category().name() << ")\n";

  // Asking for an exception: hand over the throwing sentinel.
  try {
    const auto now = qc::thread_clock::now(qs::throws());
    std::cout << "exception form: read " << now.time_since_epoch() << ", nothing thrown\n";
  } catch (const qs::system_error& e) {
    std::cout << "thread_clock threw: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
