// The library's own thread, started with pthread_create and named with
// pthread_setname_np, as C libraries do.

#include "thread_report_library.hpp"

#include <atomic>
#include <cstdint>

#include <pthread.h>
#include <time.h>

namespace {

pthread_t flusher;
std::atomic<bool> stopping{false};

// Each round "compresses" a batch of records (300,000 steps of a generator,
// a fraction of a millisecond of CPU), then sleeps 1 ms.
void* flush_logs(void*) {
  std::uint64_t state = 0x9e3779b97f4a7c15u;
  while (!stopping.load()) {
    for (int i = 0; i < 300000; ++i) state = state * 6364136223846793005u + 1442695040888963407u;
    const timespec pause{0, 1000000};
    nanosleep(&pause, nullptr);
  }
  return reinterpret_cast<void*>(static_cast<std::uintptr_t>(state & 1));
}

}  // namespace

int log_library_start() {
  stopping.store(false);
  const int started = pthread_create(&flusher, nullptr, flush_logs, nullptr);
  if (started != 0) return started;
  pthread_setname_np(flusher, "log-flusher");
  return 0;
}

void log_library_stop() {
  stopping.store(true);
  pthread_join(flusher, nullptr);
}
