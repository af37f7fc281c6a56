// Many threads arm, read and end scopes at once, while others read with
// nothing armed of their own and one thread keeps arming all_threads scopes.
// Every read must show exactly what its thread may see.

#include <quendra/chrono/testing.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <thread>
#include <vector>

namespace qc = quendra::chrono;
namespace qs = quendra::system;
namespace qt = quendra::chrono::testing;

namespace {

constexpr int armers = 6;
constexpr int readers = 4;
constexpr int rounds = 400;
constexpr int shared_error = 7100;  // a value no real failure has

struct tally {
  long reads = 0;
  long wrong = 0;
};

void start_together(std::atomic<int>& waiting) {
  waiting.fetch_sub(1);
  while (waiting.load() > 0) std::this_thread::yield();
}

// Arms its own scopes of several clocks, nested, and checks each read.
void armer(tally& t, std::atomic<int>& waiting, int me) {
  start_together(waiting);
  for (int i = 0; i < rounds; ++i) {
    const long held = 1000L * (me + 1) + i;
    qt::frozen<qc::steady_clock> z{qc::steady_clock::time_point(qc::nanoseconds(held))};
    t.wrong += qc::steady_clock::now().time_since_epoch().count() != held;
    {
      const qt::failing<qc::steady_clock> f(7000 + me);
      qs::error_code ec;
      (void)qc::steady_clock::now(ec);
      t.wrong += ec.value() != 7000 + me;
      const qt::frozen<qc::thread_cpu_clock> c{qc::thread_cpu_clock::time_point(qc::nanoseconds(held))};
      t.wrong += qc::thread_cpu_clock::this_thread().now().time_since_epoch().count() != held;
    }
    z.advance(qc::nanoseconds(1));
    t.wrong += qc::steady_clock::now().time_since_epoch().count() != held + 1;
    t.reads += 4;
  }
}

// Arms nothing: steady_clock and thread_cpu_clock are real here; system_clock
// is either real or failing with the shared error, depending on the moment.
void reader(tally& t, std::atomic<int>& waiting) {
  start_together(waiting);
  long last = 0;
  for (int i = 0; i < rounds * 4; ++i) {
    qs::error_code ec;
    const long now = qc::steady_clock::now(ec).time_since_epoch().count();
    t.wrong += ec || now < last || now < 1000000;
    last = now;
    (void)qc::system_clock::now(ec);
    t.wrong += ec && ec.value() != shared_error;
    (void)qc::thread_cpu_clock::this_thread().now(ec);
    t.wrong += static_cast<bool>(ec);
    t.reads += 3;
  }
}

TEST(Concurrency, ThreadsArmingAndReadingAtOnceSeeOnlyTheirOwnScopes) {
  std::vector<tally> tallies(armers + readers);
  std::atomic<int> waiting{armers + readers};
  std::atomic<bool> done{false};
  std::vector<std::thread> threads;
  for (int a = 0; a < armers; ++a)
    threads.emplace_back(armer, std::ref(tallies[static_cast<std::size_t>(a)]), std::ref(waiting), a);
  for (int r = 0; r < readers; ++r)
    threads.emplace_back(reader, std::ref(tallies[static_cast<std::size_t>(armers + r)]), std::ref(waiting));
  // Arms and ends a scope for every thread, over and over, while they run.
  std::thread sharer([&done] {
    while (!done.load()) {
      const qt::failing<qc::system_clock> f(shared_error, qt::all_threads);
      std::this_thread::yield();
    }
  });
  for (std::thread& th : threads) th.join();
  done.store(true);
  sharer.join();
  for (std::size_t i = 0; i < tallies.size(); ++i) {
    SCOPED_TRACE("thread " + std::to_string(i));
    EXPECT_GT(tallies[i].reads, 0);
    EXPECT_EQ(tallies[i].wrong, 0);
  }
}

// One all_threads frozen clock, moved by its owner while others read it:
// every read is one of the values it held, and none goes backwards.
TEST(Concurrency, AllThreadsFrozenClockAdvancedWhileRead) {
  qt::frozen<qc::system_clock> z(qc::system_clock::time_point(qc::nanoseconds(0)), qt::all_threads);
  std::atomic<int> waiting{readers + 1};
  std::vector<long> wrong(readers, 0);
  std::vector<std::thread> threads;
  for (std::size_t r = 0; r < static_cast<std::size_t>(readers); ++r) {
    threads.emplace_back([&, r] {
      start_together(waiting);
      long last = 0;
      for (int i = 0; i < rounds * 4; ++i) {
        const long now = qc::system_clock::now().time_since_epoch().count();
        wrong[r] += now < last || now % 1000 != 0 || now > 1000L * rounds;
        last = now;
      }
    });
  }
  start_together(waiting);
  for (int i = 0; i < rounds; ++i) z.advance(qc::microseconds(1));
  for (std::thread& th : threads) th.join();
  for (std::size_t r = 0; r < wrong.size(); ++r) EXPECT_EQ(wrong[r], 0) << "thread " << r;
  EXPECT_EQ(qc::system_clock::now().time_since_epoch().count(), 1000L * rounds);
}

}  // namespace
