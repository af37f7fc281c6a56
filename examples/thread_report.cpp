// Which thread uses the CPU: a program with threads of its own and one that a
// library started behind its back, all found by name in one report. The
// program knows no handle of the library's thread; scoped_thread_cpu_report
// lists every thread of the process at the start and the end of its scope.

#include "thread_report_library.hpp"

#include <quendra/chrono.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

#include <pthread.h>

namespace qc = quendra::chrono;

namespace {

std::atomic<bool> done{false};

// Busy until told to stop: the program's hot stage.
void parse() {
  ::pthread_setname_np(::pthread_self(), "parser");
  volatile std::uint64_t x = 1;
  while (!done.load()) x = x * 2862933555777941757u + 3037000493u;
}

// Mostly waits: a stage that is cheap on the CPU.
void serve() {
  ::pthread_setname_np(::pthread_self(), "server");
  while (!done.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

// A job that computes for `cpu` of its own CPU time and ends.
void one_shot(std::chrono::nanoseconds cpu) {
  const auto start = qc::thread_clock::now();
  volatile std::uint64_t x = 1;
  while (qc::thread_clock::now() - start < cpu) x = x * 6364136223846793005u + 1442695040888963407u;
}

}  // namespace

int main() {
  if (log_library_start() != 0) return 1;
  std::thread warm_up([] {
    ::pthread_setname_np(::pthread_self(), "warm-up");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  });
  std::thread parser;
  std::thread server;
  std::ostringstream out;
  {
    qc::scoped_thread_cpu_report report("300 ms of the service", out);
    parser = std::thread(parse);  // started in the interval: all its CPU counts
    server = std::thread(serve);
    warm_up.join();  // ends in the interval: counted on the "ended" line
    // Starts and ends in the interval: no line of its own, its CPU time on
    // the line of the ended threads.
    std::thread(one_shot, std::chrono::milliseconds(40)).join();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  done.store(true);
  parser.join();
  server.join();
  log_library_stop();

  const std::string text = out.str();
  std::cout << text;
  // Every thread is there by name, the library's too without any handle of it.
  // (The ended threads' CPU line is a lower bound: threads still running
  // when the scope ends, such as the parser, gain CPU while the snapshot is
  // read, and on a slow run, under valgrind say, that can hide the one-shot
  // job's 40 ms, leaving no line.)
  for (const char* name : {"\nparser ", "\nserver ", "\nlog-flusher ", "\nended: 1 threads\n"})
    if (text.find(name) == std::string::npos) return 1;
  return 0;
}
