// Records threads of known work and awkward names, then writes the
// recorder's three files and a manifest of what they must show into the
// directory given as the only argument: trace.json, chart.svg, table.csv and
// manifest.json. check_outputs.py reads them with real parsers.
//
// The manifest gives each thread's name as hex bytes, the CPU time it
// measured for its own work, and its exact time in the last frame it is in.

#include <quendra/chrono/thread_clock.hpp>
#include <quendra/chrono/thread_cpu_recorder.hpp>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <pthread.h>
#include <unistd.h>

namespace qc = quendra::chrono;
using namespace std::chrono_literals;

namespace {

long own_cpu() { return qc::thread_clock::now().time_since_epoch().count(); }

struct worker {
  std::string name;
  long work_ns;     // CPU to spin, in bursts of 2 ms with 2 ms asleep between
  bool ends_early;  // ends once its work is done, before the recording stops
  std::atomic<int> tid{0};
  std::atomic<long> did{0};  // the CPU its work took, by its own clock
  std::atomic<bool> finished{false};
  std::thread thread;
};

std::atomic<bool> stopping{false};

void run(worker& w) {
  ::pthread_setname_np(::pthread_self(), w.name.c_str());
  w.tid.store(static_cast<int>(::gettid()));
  const long start = own_cpu();
  volatile long sink = 0;
  while (own_cpu() - start < w.work_ns) {
    const long burst = own_cpu();
    while (own_cpu() - burst < 2000000 && own_cpu() - start < w.work_ns) sink = sink + 1;
    std::this_thread::sleep_for(2ms);
  }
  w.did.store(own_cpu() - start);
  w.finished.store(true);
  if (w.ends_early) return;
  while (!stopping.load()) std::this_thread::sleep_for(1ms);
}

std::string hex(const std::string& bytes) {
  std::string out;
  char two[3];
  for (const char c : bytes) {
    std::snprintf(two, sizeof two, "%02x", static_cast<unsigned>(static_cast<unsigned char>(c)));
    out += two;
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: recorder_output_program DIRECTORY\n";
    return 2;
  }
  const std::string dir = argv[1];
  qc::thread_cpu_recorder recorder(qc::milliseconds(10));
  std::this_thread::sleep_for(20ms);

  // Names of at most 15 bytes, as the kernel keeps them.
  struct plan {
    const char* name;
    long work_ns;
    bool ends_early;
  };
  const plan plans[] = {
      {"spin-120ms", 120000000, false},  {"spin-40ms", 40000000, false},   {"ends-20ms", 20000000, true},
      {"say \"hi\"", 0, false},          {"back\\slash", 0, false},       {"<a&b> 'q'", 0, false},
      {"line\nbreak", 0, false},         {"tab\tbell\x07", 0, false},     {"na\xc3\xafve-\xe6\x97\xa5\xe6\x9c\xac", 0, false},
      {"bad\xff\xfe-utf8", 0, false},    {"cut\xe6\x97", 0, false},       {"a,b;c", 0, false},
  };
  std::vector<std::unique_ptr<worker>> workers;
  for (const plan& p : plans) {
    auto w = std::make_unique<worker>();
    w->name = p.name;
    w->work_ns = p.work_ns;
    w->ends_early = p.ends_early;
    workers.push_back(std::move(w));
  }
  for (auto& w : workers) w->thread = std::thread(run, std::ref(*w));
  for (auto& w : workers)
    while (!w->finished.load()) std::this_thread::sleep_for(1ms);
  std::this_thread::sleep_for(30ms);
  recorder.stop();
  stopping.store(true);
  for (auto& w : workers) w->thread.join();

  const std::vector<qc::thread_cpu_frame> frames = recorder.frames();
  {
    std::ofstream out(dir + "/trace.json", std::ios::binary);
    recorder.write_trace(out);
  }
  {
    std::ofstream out(dir + "/chart.svg", std::ios::binary);
    recorder.write_svg(out);
  }
  {
    std::ofstream out(dir + "/table.csv", std::ios::binary);
    recorder.write_csv(out);
  }
  std::ofstream manifest(dir + "/manifest.json", std::ios::binary);
  manifest << "{\"pid\": " << ::getpid() << ", \"frames\": " << frames.size()
           << ", \"span_ns\": " << (frames.back().at - frames.front().at).count() << ", \"threads\": [";
  const char* comma = "";
  for (const auto& w : workers) {
    // Its time in the last frame it is in; and for one that ended, the
    // steady time from that frame to the next, within which it used the
    // CPU that no frame saw.
    long last = -1;
    long unseen = 0;
    for (std::size_t i = 0; i < frames.size(); ++i)
      for (const auto& s : frames[i].threads)
        if (s.tid == w->tid.load()) {
          last = s.cpu.count();
          unseen = i + 1 < frames.size() ? (frames[i + 1].at - frames[i].at).count() : 0;
        }
    manifest << comma << "\n {\"tid\": " << w->tid.load() << ", \"name_hex\": \"" << hex(w->name)
             << "\", \"work_ns\": " << w->did.load() << ", \"last_cpu_ns\": " << last << ", \"unseen_ns\": " << unseen
             << ", \"ends_early\": " << (w->ends_early ? "true" : "false") << "}";
    comma = ",";
  }
  manifest << "\n]}\n";
  manifest.close();
  if (!manifest) return 1;
  std::cout << frames.size() << " frames written to " << dir << "\n";
  return 0;
}
