// How much of a workload's elapsed time the process spent on a CPU, and how
// that splits into user and system time. scoped_cpu_report prints the line
// when its block ends; a stopwatch over the same clock hands the figures to
// the program. process_usage_clock reads getrusage, to the microsecond.

#include <quendra/chrono.hpp>

#include <cstdint>
#include <cstdio>
#include <iostream>

namespace qc = quendra::chrono;

namespace {

// Arithmetic in user space, then reads of /dev/zero that the kernel serves:
// some user time and some system time.
std::uint64_t workload() {
  std::uint64_t x = 88172645463325252u;
  for (long i = 0; i < 20'000'000; ++i) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
  }
  if (std::FILE* zero = std::fopen("/dev/zero", "rb")) {
    std::setvbuf(zero, nullptr, _IONBF, 0);
    static char block[4096];
    for (int i = 0; i < 30'000; ++i) x += std::fread(block, 1, 1, zero);
    std::fclose(zero);
  }
  return x;
}

}  // namespace

int main() {
  // A sandbox may refuse getrusage: say so once rather than print zeros.
  quendra::system::error_code ec;
  (void)qc::process_usage_clock::now(ec);
  if (ec) {
    std::cout << "process_usage_clock cannot be read: " << ec.message() << '\n';
    return 1;
  }

  qc::stopwatch<qc::process_usage_clock> watch;
  std::uint64_t result = 0;
  {
    // Prints e.g. "workload: 0.052s wall, 0.040s user + 0.012s system = 0.052s CPU (99.8%)".
    qc::scoped_cpu_report report("workload", std::cout);
    result = workload();
  }
  watch.stop();

  const qc::cpu_time_triple t = watch.elapsed().count();
  std::cout << "result " << result << "; user " << qc::readable(qc::nanoseconds(t.user)) << ", system "
            << qc::readable(qc::nanoseconds(t.system)) << " of " << qc::readable(qc::nanoseconds(t.real))
            << " elapsed\n";
  // Above 1 only for a process that ran on several CPUs at once.
  if (t.real <= 0) return 1;
  std::printf("CPU share %.2f\n", static_cast<double>(t.user + t.system) / static_cast<double>(t.real));
  return t.user > 0 ? 0 : 1;
}
