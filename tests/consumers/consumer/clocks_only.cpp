// A program that calls only the clocks, so that it needs libquendra_system
// only through libquendra_chrono: the installed library must find its
// sibling by itself.

#include <quendra/chrono/process_cpu_clocks.hpp>
#include <quendra/chrono/system_clocks.hpp>
#include <quendra/chrono/thread_clock.hpp>

#include <cstdio>
#include <ctime>

namespace qc = quendra::chrono;

int main() {
  const auto a = qc::steady_clock::now();
  const std::time_t calendar = qc::system_clock::to_time_t(qc::system_clock::now());
  const long cpu = qc::thread_clock::now().time_since_epoch().count();
  const long real = qc::process_cpu_clock::now().time_since_epoch().count().real;
  const bool ok = !(qc::steady_clock::now() < a) && calendar > 0 && cpu > 0 && real > 0;
  std::printf("clocks_only: calendar %ld s, thread %ld ns, real %ld ns\n", static_cast<long>(calendar), cpu, real);
  return ok ? 0 : 1;
}
