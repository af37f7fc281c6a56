// What thread_cpu_recorder costs its process: the CPU time of its own
// thread (which its frames hold, in its own lane) per frame, at 1, 16 and
// 256 threads of the process besides the recorder's, each asleep; and its
// share of one core at the default interval of 100 ms with 256 of them.
// Named "recorder/<what>/threads:N"; the time shown is the recorder's CPU
// per frame (manual time), beside snapshot/thread_cpu_times/threads:N, the
// cost of the same snapshot through thread_cpu_times().

#include <quendra/chrono/thread_cpu_recorder.hpp>

#include "sleeping_threads.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>
#include <vector>

namespace {

namespace qc = quendra::chrono;

struct recorder_cost {
  double cpu_per_frame = 0;  // seconds
  double share = 0;          // of one core
  double frames = 0;
};

// The recorder's CPU between its first and last frame, from its own lane.
recorder_cost cost_of(const std::vector<qc::thread_cpu_frame>& frames) {
  recorder_cost cost;
  const qc::thread_cpu_sample* first = nullptr;
  const qc::thread_cpu_sample* last = nullptr;
  for (const auto& s : frames.front().threads)
    if (s.name == "cpu-recorder") first = &s;
  for (const auto& s : frames.back().threads)
    if (s.name == "cpu-recorder") last = &s;
  if (first == nullptr || last == nullptr || frames.size() < 2) return cost;
  const double cpu = static_cast<double>((last->cpu - first->cpu).count()) * 1e-9;
  const double wall = static_cast<double>((frames.back().at - frames.front().at).count()) * 1e-9;
  cost.frames = static_cast<double>(frames.size() - 1);
  cost.cpu_per_frame = cpu / cost.frames;
  cost.share = cpu / wall;
  return cost;
}

void record(benchmark::State& state, qc::nanoseconds interval, std::chrono::milliseconds how_long) {
  const int n = static_cast<int>(state.range(0));
  const quendra_bench::sleeping_threads others(n);
  recorder_cost cost;
  for (auto _ : state) {
    qc::thread_cpu_recorder recorder(interval);
    std::this_thread::sleep_for(how_long);
    recorder.stop();
    const std::vector<qc::thread_cpu_frame> frames = recorder.frames();
    if (static_cast<int>(frames.back().threads.size()) < n + 1) state.SkipWithError("threads missing from a frame");
    cost = cost_of(frames);
    if (cost.frames == 0) state.SkipWithError("no recorder in its own frames");
    state.SetIterationTime(cost.cpu_per_frame);
  }
  state.counters["frames"] = cost.frames;
  state.counters["share_%"] = 100 * cost.share;
  state.SetItemsProcessed(state.iterations() * n);
}

void per_frame(benchmark::State& state) { record(state, qc::milliseconds(1), std::chrono::milliseconds(200)); }

void at_default_interval(benchmark::State& state) {
  record(state, qc::milliseconds(100), std::chrono::milliseconds(3000));
}

BENCHMARK(per_frame)->Name("recorder/cpu_per_frame")->ArgName("threads")->Arg(1)->Arg(16)->Arg(256)
    ->UseManualTime()->Iterations(5)->Unit(benchmark::kMicrosecond);
BENCHMARK(at_default_interval)->Name("recorder/default_interval_100ms")->ArgName("threads")->Arg(256)
    ->UseManualTime()->Iterations(1)->Unit(benchmark::kMicrosecond);

}  // namespace
