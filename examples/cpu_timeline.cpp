// CPU over time, as a picture: a pool whose threads carry different loads,
// one that starts late, one that ends early, one whose load climbs and one
// that wakes in bursts, recorded by a thread_cpu_recorder and written as a
// trace (Perfetto, chrome://tracing), an SVG chart and CSV.
//
//     cpu_timeline [PREFIX]   writes PREFIX.json, PREFIX.svg and PREFIX.csv
//                             (PREFIX defaults to "cpu_timeline")

#include <quendra/chrono/thread_cpu_recorder.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <pthread.h>

namespace qc = quendra::chrono;
using namespace std::chrono_literals;

namespace {

using wall = std::chrono::steady_clock;

std::atomic<bool> done{false};

// Busy for `busy`, then asleep for the rest of `period`.
void duty(wall::duration busy, wall::duration period) {
  const auto start = wall::now();
  volatile unsigned long x = 1;
  while (wall::now() - start < busy) x = x * 6364136223846793005u + 1442695040888963407u;
  std::this_thread::sleep_until(start + period);
}

// A thread named `name` that works at `percent` of one core until `until`.
std::thread worker(const char* name, int percent, std::function<bool()> until = [] { return done.load(); }) {
  return std::thread([name, percent, until] {
    ::pthread_setname_np(::pthread_self(), name);
    while (!until()) duty(10000us * percent / 100, 10ms);
  });
}

bool write(const std::string& path, void (qc::thread_cpu_recorder::*writer)(std::ostream&) const,
           const qc::thread_cpu_recorder& recorder) {
  std::ofstream file(path, std::ios::binary);
  (recorder.*writer)(file);
  file.close();
  if (!file) std::cerr << "cpu_timeline: cannot write " << path << "\n";
  return static_cast<bool>(file);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string prefix = argc > 1 ? argv[1] : "cpu_timeline";
  qc::thread_cpu_recorder recorder(50ms);
  const auto start = wall::now();

  std::vector<std::thread> threads;
  const char* names[] = {"pool-0", "pool-1", "pool-2", "pool-3", "pool-4", "pool-5"};
  const int loads[] = {90, 70, 50, 30, 15, 5};
  for (int i = 0; i < 6; ++i) threads.push_back(worker(names[i], loads[i]));
  threads.push_back(worker("pool-early", 80, [start] { return wall::now() - start > 1200ms; }));
  threads.emplace_back([start] {  // load that climbs from nothing to a whole core
    ::pthread_setname_np(::pthread_self(), "ramp");
    while (!done.load()) duty(std::min(10000us, 10000us * ((wall::now() - start) / 30ms) / 100), 10ms);
  });
  threads.emplace_back([] {  // asleep, with 100 ms of work every half second
    ::pthread_setname_np(::pthread_self(), "bursty");
    while (!done.load()) duty(100ms, 500ms);
  });
  std::this_thread::sleep_for(1000ms);
  threads.push_back(worker("pool-late", 60));
  std::this_thread::sleep_until(start + 3000ms);
  done.store(true);
  for (std::thread& t : threads) t.join();
  recorder.stop();

  bool ok = write(prefix + ".json", &qc::thread_cpu_recorder::write_trace, recorder) &&
            write(prefix + ".svg", &qc::thread_cpu_recorder::write_svg, recorder) &&
            write(prefix + ".csv", &qc::thread_cpu_recorder::write_csv, recorder);
  std::cout << recorder.frames().size() << " frames (" << recorder.failed_frames() << " failed) in " << prefix
            << ".json, " << prefix << ".svg and " << prefix << ".csv\n";
  // Every thread is in the CSV by name, the recorder's own too.
  std::ostringstream csv;
  recorder.write_csv(csv);
  for (const char* name : {",pool-0,", ",pool-5,", ",pool-early,", ",pool-late,", ",ramp,", ",bursty,", ",cpu-recorder,"})
    if (csv.str().find(name) == std::string::npos) {
      std::cerr << "cpu_timeline: no " << name << " in the CSV\n";
      ok = false;
    }
  return ok ? 0 : 1;
}
