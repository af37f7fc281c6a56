// Storage that runs out in the recorder's own thread: while armed, every
// operator new made by the thread named cpu-recorder throws std::bad_alloc.
// The snapshots then fail, are counted and skipped; nothing escapes the
// thread (which would end the program), and once storage is back the
// recording goes on.

#include <quendra/chrono/thread_cpu_recorder.hpp>

#include "eventually.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>

#include <sys/prctl.h>

namespace {

std::atomic<bool> starving{false};
std::atomic<long> refused{0};

bool in_recorder() {
  char name[16] = {};
  ::prctl(PR_GET_NAME, name, 0, 0, 0);
  return std::strcmp(name, "cpu-recorder") == 0;
}

void* allocate(std::size_t size) {
  if (starving.load(std::memory_order_relaxed) && in_recorder()) {
    refused.fetch_add(1, std::memory_order_relaxed);
    throw std::bad_alloc();
  }
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

namespace qc = quendra::chrono;
using namespace std::chrono_literals;

using quendra_test::eventually;

TEST(RecorderAllocFailure, FramesWithoutStorageAreSkippedAndTheRecordingGoesOn) {
  qc::thread_cpu_recorder recorder(qc::milliseconds(1));
  // Some frames in, so that every kind of storage has been allocated once.
  ASSERT_TRUE(eventually([&] { return recorder.frames().size() >= 5; }));
  starving.store(true);
  ASSERT_TRUE(eventually([&] { return recorder.failed_frames() >= 5; }));
  starving.store(false);
  EXPECT_GT(refused.load(), 0);
  const std::size_t failed = recorder.failed_frames();
  const std::size_t kept = recorder.frames().size();
  ASSERT_TRUE(eventually([&] { return recorder.frames().size() >= kept + 5; }));
  recorder.stop();
  EXPECT_GE(recorder.failed_frames(), failed);
  EXPECT_LE(recorder.failed_frames(), failed + 1);  // one may have been under way
}

}  // namespace
