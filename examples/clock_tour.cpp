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
template <class Clock>
long smallest_step(int rounds) {
  long best = -1;
  for (int i = 0; i < rounds; ++i) {
    const auto a = Clock::now();
    auto b = Clock::now();
    while (b == a) b = Clock::now();
    const long step = (b - a).count();
    if (best < 0 || step < best) best = step;
  }
  return best;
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

  const std::time_t seconds = qc::system_clock::to_time_t(qc::system_clock::now());
  char text[64];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", std::gmtime(&seconds));
  std::cout << "to_time_t: " << seconds << " s since the epoch, " << text << '\n';

  std::cout << "smallest step: steady_clock " << smallest_step<qc::steady_clock>(1000)
            << " ns, thread_clock " << smallest_step<qc::thread_clock>(1000) << " ns, process_real_cpu_clock "
            << smallest_step<qc::process_real_cpu_clock>(3) << " ns\n";

  // Reporting into an error_code: check it after the read.
  qs::error_code ec;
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
