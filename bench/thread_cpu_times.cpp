// The snapshot of every thread, thread_cpu_times(), at 1, 16 and 256 threads
// of the process, beside the bare calls it cannot do without: the listing of
// /proc/self/task and one clock_gettime per thread. What it adds is each
// thread's name (an open, read and close of its comm file) and the vector.
// Named "snapshot/<what>/threads:N"; items are threads, so items per second
// give the cost per thread.

#include <quendra/chrono/thread_cpu_clock.hpp>

#include "sleeping_threads.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>
#include <vector>

#include <dirent.h>

namespace {

// The listing and a read of each thread's clock, and nothing else.
long bare_listing() {
  DIR* dir = ::opendir("/proc/self/task");
  if (dir == nullptr) std::abort();
  long sum = 0;
  while (const dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] < '1' || entry->d_name[0] > '9') continue;
    const int tid = std::atoi(entry->d_name);
    const clockid_t id = static_cast<clockid_t>((~static_cast<unsigned>(tid) << 3) | 6u);
    timespec ts;
    if (::clock_gettime(id, &ts) == 0) sum += ts.tv_nsec;
  }
  ::closedir(dir);
  return sum;
}

void snapshot(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const quendra_bench::sleeping_threads others(n);
  for (auto _ : state) {
    std::vector<quendra::chrono::thread_cpu_sample> samples = quendra::chrono::thread_cpu_times();
    benchmark::DoNotOptimize(samples.data());
    if (static_cast<int>(samples.size()) < n) state.SkipWithError("threads missing from the snapshot");
  }
  state.SetItemsProcessed(state.iterations() * n);
}

void bare(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const quendra_bench::sleeping_threads others(n);
  for (auto _ : state) benchmark::DoNotOptimize(bare_listing());
  state.SetItemsProcessed(state.iterations() * n);
}

BENCHMARK(snapshot)->Name("snapshot/thread_cpu_times")->ArgName("threads")->Arg(1)->Arg(16)->Arg(256);
BENCHMARK(bare)->Name("snapshot/bare_listing_and_clocks")->ArgName("threads")->Arg(1)->Arg(16)->Arg(256);

}  // namespace
