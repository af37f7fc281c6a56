// One thread: every read of every clock beside its bare call and std::chrono
// twin, named "<clock>/<read>" for bench/report.py.

#include "bench_clocks.hpp"

#include <string>

namespace {

bool register_reads() {
  for (const auto& c : quendra_bench::all_clocks()) {
    quendra_bench::for_each_read(c, [&c](const char* read, quendra_bench::loop fn) {
      benchmark::RegisterBenchmark((std::string(c.name) + "/" + read).c_str(), fn);
    });
  }
  return true;
}

const bool registered = register_reads();

}  // namespace
