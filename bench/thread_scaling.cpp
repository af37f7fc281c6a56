// Many threads reading at once: throughput at 1, 2, 4 ... threads and at every
// CPU this process may run on, named "mt/<clock>/<read>/threads:N".

#include "bench_clocks.hpp"

#include <sched.h>

#include <string>

namespace {

int usable_cpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return CPU_COUNT(&set);
}

void thread_counts(benchmark::internal::Benchmark* b) {
  const int cpus = usable_cpus();
  for (int n = 1; n < cpus; n *= 2) b->Threads(n);
  b->Threads(cpus);
}

bool register_scaling() {
  for (const auto& c : quendra_bench::all_clocks()) {
    quendra_bench::for_each_read(c, [&c](const char* read, quendra_bench::loop fn) {
      const std::string name = std::string("mt/") + c.name + "/" + read;
      benchmark::RegisterBenchmark(name.c_str(), [fn](benchmark::State& state) {
        fn(state);
        state.SetItemsProcessed(state.iterations());
      })->Apply(thread_counts)->UseRealTime();
    });
  }
  return true;
}

const bool registered = register_scaling();

}  // namespace
