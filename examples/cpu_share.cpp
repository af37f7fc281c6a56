// How much of a workload's elapsed time the process spent on a CPU: one
// process_cpu_clock sample before and one after give real, user and system
// time together, and (user + system) / real is the CPU share.

#include <quendra/chrono.hpp>

#include <cstdint>
#include <cstdio>
#include <iostream>

namespace qc = quendra::chrono;

namespace {

// Arithmetic in user space, then reads of /dev/zero that the kernel serves:
// some user time and some system time, each well above the 10 ms tick.
std::uint64_t workload() {
  std::uint64_t x = 88172645463325252u;
  for (long i = 0; i < 60'000'000; ++i) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
  }
  if (std::FILE* zero = std::fopen("/dev/zero", "rb")) {
    std::setvbuf(zero, nullptr, _IONBF, 0);
    static char block[4096];
    for (int i = 0; i < 100'000; ++i) x += std::fread(block, 1, 1, zero);
    std::fclose(zero);
  }
  return x;
}

double milliseconds(long ns) { return qc::duration<double, quendra::milli>(qc::nanoseconds(ns)).count(); }

}  // namespace

int main() {
  const auto start = qc::process_cpu_clock::now();
  const std::uint64_t result = workload();
  const auto spent = qc::process_cpu_clock::now() - start;

  const qc::cpu_time_triple t = spent.count();
  std::cout << "workload result " << result << ", took " << spent << '\n';
  std::printf("real %.0f ms, user %.0f ms, system %.0f ms\n", milliseconds(t.real), milliseconds(t.user),
              milliseconds(t.system));
  if (t.real <= 0) {
    std::cout << "the real time did not advance: the clock failed\n";
    return 1;
  }
  // Above 1 only for a process that ran on several CPUs at once.
  const double share = static_cast<double>(t.user + t.system) / static_cast<double>(t.real);
  std::printf("CPU share %.2f\n", share);
  return t.user > 0 ? 0 : 1;
}
