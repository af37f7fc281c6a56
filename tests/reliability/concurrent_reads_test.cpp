// Many threads read every clock at once while other threads make their own
// reads fail (the shim arms per thread). Every reading must be valid and
// never go backwards where the clock is steady, every failure must appear
// exactly where it was injected, and the first process-clock reads race to
// fill the tick-factor cache (each test runs in a fresh process).

#include <quendra/chrono/process_cpu_clocks.hpp>
#include <quendra/system/system_error.hpp>

#include "clock_table.hpp"
#include "os_shim.hpp"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string>
#include <thread>
#include <tuple>
#include <type_traits>
#include <vector>

#include <unistd.h>

namespace qs = quendra::system;
using quendra_test::clock_row;
using quendra_test::counts;

namespace {

constexpr int readers = 6;
constexpr int failers = 2;
constexpr int rounds = 300;
constexpr std::size_t clock_count = std::tuple_size_v<std::decay_t<decltype(quendra_test::all_clocks())>>;

// What one thread found wrong; the first problem is kept for the report.
struct tally {
  long reads = 0;
  long errors_missing = 0;     // an injected failure that did not show
  long errors_unexpected = 0;  // a failure or a changed code where none was injected
  long backwards = 0;          // a steady clock that went back
  std::string first_problem;

  void note(long& counter, const clock_row& row, const char* what) {
    if (counter++ == 0 && first_problem.empty()) first_problem = std::string(row.name) + ": " + what;
  }
};

bool non_decreasing(const counts& earlier, const counts& later) {
  for (std::size_t i = 0; i < later.size(); ++i)
    if (later[i] < earlier[i]) return false;
  return true;
}

bool steady(const clock_row& row) { return std::strcmp(row.name, "system_clock") != 0; }

// The last successful reading of each clock in this thread.
struct history {
  std::array<counts, clock_count> last{};

  void record(tally& t, std::size_t k, const counts& c) {
    const clock_row& row = quendra_test::all_clocks()[k];
    if (steady(row) && !non_decreasing(last[k], c)) t.note(t.backwards, row, "went backwards");
    last[k] = c;
  }
};

// A read that must succeed: with an error code that held an earlier error,
// with the sentinel, and without reporting.
void read_ok(tally& t, history& h, std::size_t k) {
  const clock_row& row = quendra_test::all_clocks()[k];
  qs::error_code ec(EDOM, qs::generic_category());
  const counts c = row.reporting(ec);
  const qs::error_code expected =
      row.clears_on_success ? qs::error_code(0, qs::system_category()) : qs::error_code(EDOM, qs::generic_category());
  if (ec != expected) t.note(t.errors_unexpected, row, "reported an error nobody injected");
  h.record(t, k, c);
  try {
    h.record(t, k, row.reporting(qs::throws()));
  } catch (const std::exception&) {
    t.note(t.errors_unexpected, row, "threw with nothing injected");
  }
  h.record(t, k, row.plain());
  t.reads += 3;
}

// A read that this thread has armed to fail with `err`; the failure ends with it.
void read_failing(tally& t, std::size_t k, int err, bool sentinel) {
  const clock_row& row = quendra_test::all_clocks()[k];
  row.arm_failure(err);
  struct ender {
    ~ender() { quendra_test::end_failure(); }
  } const end_after_read;
  ++t.reads;
  if (!sentinel) {
    qs::error_code ec;
    const counts c = row.reporting(ec);
    if (ec != qs::error_code(err, qs::system_category()) || c != counts{0, 0, 0})
      t.note(t.errors_missing, row, "did not report the injected error");
    return;
  }
  try {
    (void)row.reporting(qs::throws());
    t.note(t.errors_missing, row, "did not throw the injected error");
  } catch (const qs::system_error& e) {
    if (e.code().value() != err || std::strcmp(e.std::runtime_error::what(), row.text) != 0)
      t.note(t.errors_missing, row, "threw something else than the injected error");
  }
}

void start_together(std::atomic<int>& waiting) {
  waiting.fetch_sub(1);
  while (waiting.load() > 0) std::this_thread::yield();
}

void reader(tally& t, std::atomic<int>& waiting) {
  history h;
  start_together(waiting);
  for (int i = 0; i < rounds; ++i)
    for (std::size_t k = 0; k < clock_count; ++k) read_ok(t, h, k);
}

// Each round fails one clock, then reads every clock: only that one may fail.
void failer(tally& t, std::atomic<int>& waiting, int err) {
  quendra_test::scoped_rows shim;
  history h;
  start_together(waiting);
  for (int i = 0; i < rounds; ++i) {
    const std::size_t failing = static_cast<std::size_t>(i) % clock_count;
    read_failing(t, failing, err, i % 2 == 0);
    for (std::size_t k = 0; k < clock_count; ++k) read_ok(t, h, k);
  }
}

TEST(ConcurrentReads, EveryReadingValidAndEveryErrorWhereInjected) {
  std::vector<tally> tallies(readers + failers);
  std::atomic<int> waiting{readers + failers};
  std::vector<std::thread> threads;
  for (int r = 0; r < readers; ++r)
    threads.emplace_back(reader, std::ref(tallies[static_cast<std::size_t>(r)]), std::ref(waiting));
  for (int f = 0; f < failers; ++f)
    threads.emplace_back(failer, std::ref(tallies[static_cast<std::size_t>(readers + f)]),
                         std::ref(waiting), 7000 + f);  // values no real failure has
  for (std::thread& th : threads) th.join();

  for (std::size_t i = 0; i < tallies.size(); ++i) {
    const tally& t = tallies[i];
    SCOPED_TRACE("thread " + std::to_string(i) + (t.first_problem.empty() ? "" : ", first: " + t.first_problem));
    EXPECT_GT(t.reads, 0);
    EXPECT_EQ(t.errors_missing, 0);
    EXPECT_EQ(t.errors_unexpected, 0);
    EXPECT_EQ(t.backwards, 0);
  }

  // The race to fill the cache settled on the one right value, and not every
  // read asked the operating system for it.
  // Counted first: the sysconf call below passes through the shim too.
  const long asked = quendra_test::clock_tick_calls();
  EXPECT_GE(asked, 1);
  EXPECT_LE(asked, readers + failers);
  const long rate = ::sysconf(_SC_CLK_TCK);
  ASSERT_GT(rate, 0);
  EXPECT_EQ(quendra::chrono::chrono_detail::tick_factor(), 1000000000L / rate);
}

// Threads that each read their own CPU time see it grow while they work and
// never see it fall, however many threads read at once.
TEST(ConcurrentReads, ThreadClockIsPerThreadAndNeverFalls) {
  std::vector<long> grew(readers, 0);
  std::vector<long> fell(readers, 0);
  std::atomic<int> waiting{readers};
  std::vector<std::thread> threads;
  for (std::size_t r = 0; r < static_cast<std::size_t>(readers); ++r) {
    threads.emplace_back([&, r] {
      start_together(waiting);
      namespace qc = quendra::chrono;
      const long first = qc::thread_clock::now().time_since_epoch().count();
      long last = first;
      volatile long sink = 0;
      for (int i = 0; i < 20000; ++i) {
        sink = sink + i;
        qs::error_code ec;
        const long next = qc::thread_clock::now(ec).time_since_epoch().count();
        if (ec || next < last) ++fell[r];
        last = next;
      }
      grew[r] = last - first;
    });
  }
  for (std::thread& th : threads) th.join();
  for (std::size_t r = 0; r < grew.size(); ++r) {
    EXPECT_EQ(fell[r], 0) << "thread " << r;
    EXPECT_GT(grew[r], 0) << "thread " << r;
  }
}

}  // namespace
