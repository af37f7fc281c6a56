// thread_cpu_times lists every thread that lives throughout the call, also
// when threads end while the kernel is part way through the listing: with
// more threads than one 32 KiB getdents64 buffer holds, the threads around
// that buffer's end are ended from inside the call, at the read of the
// buffer's last thread (a hook on its clock read), when a listing read in
// pieces has taken the first piece and not yet the next.
//
// Not under valgrind: it runs at most 500 threads by default, one at a time.

#include <quendra/chrono/thread_cpu_clock.hpp>
#include <quendra/system/error_code.hpp>

#include "os_shim.hpp"
#include "task_listing.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <semaphore.h>
#include <unistd.h>

namespace qc = quendra::chrono;
namespace qs = quendra::system;

namespace {

// A thread that does nothing until it is told to end.
struct parked {
  sem_t end;
  std::atomic<int> tid{0};
  pthread_t handle{};
  bool joined = false;
};

void* park(void* arg) {
  auto* p = static_cast<parked*>(arg);
  p->tid.store(static_cast<int>(::gettid()));
  while (::sem_wait(&p->end) != 0) {
  }
  return nullptr;
}

class parked_threads {
public:
  explicit parked_threads(std::size_t n) {
    pthread_attr_t attr;
    ::pthread_attr_init(&attr);
    ::pthread_attr_setstacksize(&attr, 256 * 1024);  // 2000 threads of the default 8 MiB would be a lot
    for (std::size_t i = 0; i < n; ++i) {
      auto p = std::make_unique<parked>();
      ::sem_init(&p->end, 0, 0);
      if (::pthread_create(&p->handle, &attr, park, p.get()) != 0) break;
      threads_.push_back(std::move(p));
    }
    ::pthread_attr_destroy(&attr);
    for (const auto& p : threads_)
      while (p->tid.load() == 0) std::this_thread::yield();
  }
  parked_threads(const parked_threads&) = delete;
  parked_threads& operator=(const parked_threads&) = delete;
  ~parked_threads() {
    for (const auto& p : threads_) end(*p);
    for (const auto& p : threads_) ::sem_destroy(&p->end);
  }

  std::size_t size() const { return threads_.size(); }
  parked* by_tid(int tid) const {
    for (const auto& p : threads_)
      if (p->tid.load() == tid) return p.get();
    return nullptr;
  }
  std::vector<int> tids() const {
    std::vector<int> out;
    for (const auto& p : threads_)
      if (!p->joined) out.push_back(p->tid.load());
    return out;
  }
  static void end(parked& p) {
    if (p.joined) return;
    ::sem_post(&p.end);
    ::pthread_join(p.handle, nullptr);
    p.joined = true;
  }

private:
  std::vector<std::unique_ptr<parked>> threads_;
};

bool listed(int tid) {
  const std::string entry = "/proc/self/task/" + std::to_string(tid);
  return ::access(entry.c_str(), F_OK) == 0;
}

// Ends the threads at once and waits until the kernel no longer lists them.
struct ending {
  const parked_threads* threads;
  std::vector<int> tids;
  bool done = false;
  bool all_gone = false;
};

void end_them(void* arg) {
  auto* e = static_cast<ending*>(arg);
  for (const int tid : e->tids) parked_threads::end(*e->threads->by_tid(tid));
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  e->all_gone = true;
  for (const int tid : e->tids)
    while (listed(tid))
      if (std::chrono::steady_clock::now() > give_up) {
        e->all_gone = false;
        break;
      }
  e->done = true;
}

constexpr clockid_t clock_of(int tid) { return static_cast<clockid_t>((~static_cast<unsigned>(tid) << 3) | 6u); }

TEST(ThreadListing, ThreadsEndingAtAListingBufferBoundaryHideNoLiveThread) {
  const quendra_test::scoped_shim shim;
  parked_threads threads(2000);
  ASSERT_EQ(threads.size(), 2000u);

  // Where a listing read 32 KiB at a time first stops.
  const std::vector<int> order = quendra_test::raw_listing(std::size_t{1} << 20);
  const std::size_t first_piece = quendra_test::raw_listing(32768).size();
  ASSERT_GT(order.size(), first_piece + 40) << "one piece holds every thread";
  ASSERT_GT(first_piece, 60u);
  const int boundary = order[first_piece - 1];

  // 40 threads before the boundary and 20 after it end at the read of the
  // boundary's clock; the boundary itself and the others live on.
  ending e{&threads, {}};
  for (std::size_t i = first_piece - 41; i < first_piece + 20; ++i)
    if (i != first_piece - 1 && threads.by_tid(order[i]) != nullptr) e.tids.push_back(order[i]);
  ASSERT_GT(e.tids.size(), 50u);
  std::vector<int> living = threads.tids();
  living.erase(std::remove_if(living.begin(), living.end(),
                              [&](int tid) { return std::find(e.tids.begin(), e.tids.end(), tid) != e.tids.end(); }),
               living.end());
  living.push_back(static_cast<int>(::gettid()));

  quendra_test::before_clock(clock_of(boundary), end_them, &e);
  qs::error_code ec;
  const std::vector<qc::thread_cpu_sample> samples = qc::thread_cpu_times(ec);
  ASSERT_FALSE(ec) << ec.message();
  ASSERT_TRUE(e.done) << "the listing never read the boundary's clock";
  ASSERT_TRUE(e.all_gone);

  std::vector<int> missing;
  for (const int tid : living)
    if (std::none_of(samples.begin(), samples.end(), [tid](const qc::thread_cpu_sample& s) { return s.tid == tid; }))
      missing.push_back(tid);
  std::string names;
  for (const int tid : missing) names += " " + std::to_string(tid);
  EXPECT_TRUE(missing.empty()) << missing.size() << " live threads missing:" << names;
}

}  // namespace
