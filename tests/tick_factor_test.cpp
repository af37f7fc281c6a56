// The process-wide tick-factor cache. It never resets, so every test here
// needs a process of its own: CTest runs each one alone, and each checks first
// that it found the cache empty.

#include <quendra/chrono/process_cpu_clocks.hpp>
#include <quendra/system/system_error.hpp>

#include "clock_table.hpp"
#include "os_shim.hpp"
#include "tick_cache.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace qc = quendra::chrono;
namespace qs = quendra::system;
using quendra_test::clock_row;

namespace {

// Each test plants a fake tick rate, reads clocks, then checks both the reading and the cached
// word. The word has three states: 0 while empty, a positive count of nanoseconds per tick, or -1
// for a rate that can't be used. The fakes have to be in place before the first successful read,
// because the factor is worked out once and then kept for the life of the process. SetUp's
// assertions are fatal, so a test body runs only with a non-null, empty cache and may use the
// pointer unchecked.
class TickFactor : public ::testing::Test {
protected:
  void SetUp() override {
    cache = quendra_test::tick_cache();
    ASSERT_NE(cache, nullptr) << "the library exports no tick-factor cache";
    ASSERT_EQ(cache->load(), 0) << "needs a fresh process: run each test on its own (ctest does)";
  }
  const quendra_test::tick_cache_word* cache = nullptr;
  quendra_test::scoped_rows shim;
};

// The four times() clocks of the table, the ones that share the cache.
std::vector<clock_row> process_clocks() {
  std::vector<clock_row> rows;
  // A row with no arm_refusal function is what marks a times() clock here.
  for (const clock_row& row : quendra_test::all_clocks())
    if (row.arm_refusal == nullptr) rows.push_back(row);
  return rows;
}

struct rate_case {
  long rate;
  long factor;
};

// GoogleTest finds this by argument-dependent lookup and uses it to name the parameter in failure
// messages.
void PrintTo(const rate_case& c, std::ostream* os) { *os << c.rate << " ticks/s"; }

// WithParamInterface adds only the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the fixture's.
class TickRates : public TickFactor, public ::testing::WithParamInterface<rate_case> {};

TEST_P(TickRates, FirstSuccessfulReadCachesTheFactor) {
  quendra_test::fake_clock_ticks(GetParam().rate);
  quendra_test::fake_times(3, tms{});
  qs::error_code ec;
  const long read = qc::process_real_cpu_clock::now(ec).time_since_epoch().count();
  EXPECT_EQ(cache->load(), GetParam().factor);
  // At 100 ticks/s the factor is 10000000, so 3 ticks read as 30000000 ns. A negative factor must
  // give 0, not a negative time.
  EXPECT_EQ(read, GetParam().factor > 0 ? 3 * GetParam().factor : 0);
  EXPECT_EQ(ec.value() != 0, GetParam().factor < 0);
  EXPECT_EQ(quendra_test::clock_tick_calls(), 1);
}

// The factor is 1000000000 / rate in whole nanoseconds: 1024 gives 976562.5, cut to 976562. At
// 1000000001 the quotient is 0, which would look like an empty cache, so -1 is expected, as for
// zero and negative rates.
INSTANTIATE_TEST_SUITE_P(Rates, TickRates,
                         ::testing::Values(rate_case{100, 10000000}, rate_case{1000, 1000000},
                                           rate_case{1024, 976562}, rate_case{1000000000, 1},
                                           rate_case{1000000001, -1}, rate_case{0, -1},
                                           rate_case{-1, -1}, rate_case{-100, -1}));

TEST_F(TickFactor, FailedTimesLeavesTheCacheEmpty) {
  quendra_test::fake_clock_ticks(100);
  for (const clock_row& row : process_clocks()) {
    row.arm_failure(EINTR);
    qs::error_code ec;
    (void)row.reporting(ec);
    EXPECT_EQ(ec.value(), EINTR) << row.name;
    row.arm_failure(EINTR);
    (void)row.plain();
  }
  EXPECT_EQ(cache->load(), 0);
  // The rate is asked for only after times() has succeeded, so these failures never reach sysconf.
  EXPECT_EQ(quendra_test::clock_tick_calls(), 0);
  quendra_test::end_failure();
  qs::error_code ec;
  (void)qc::process_user_cpu_clock::now(ec);
  EXPECT_EQ(ec.value(), 0);
  EXPECT_EQ(cache->load(), 10000000);
}

// An unusable tick rate fails every process clock, in all three forms, and
// sysconf is never asked again.
TEST_F(TickFactor, UnusableRateFailsEveryReadWithoutAskingAgain) {
  quendra_test::fake_clock_ticks(0);
  (void)qc::process_cpu_clock::now();
  ASSERT_EQ(cache->load(), -1);
  for (const clock_row& row : process_clocks()) {
    EXPECT_EQ(row.plain(), (quendra_test::counts{0, 0, 0})) << row.name;

    qs::error_code ec;
    // With -1 cached no system call fails, so the error reported is whatever errno already holds.
    // ERANGE here and ENOEXEC below differ, so a code left over from the first form can't satisfy
    // the second.
    errno = ERANGE;
    EXPECT_EQ(row.reporting(ec), (quendra_test::counts{0, 0, 0})) << row.name;
    EXPECT_EQ(ec, qs::error_code(ERANGE, qs::system_category())) << row.name;

    errno = ENOEXEC;
    try {
      (void)row.reporting(qs::throws());
      ADD_FAILURE() << row.name << " did not throw";
    } catch (const qs::system_error& e) {
      EXPECT_EQ(e.code().value(), ENOEXEC) << row.name;
      // The qualified call bypasses system_error's own what() and gives the bare text, without the
      // error message appended.
      EXPECT_STREQ(e.std::runtime_error::what(), row.text);
    }
  }
  EXPECT_EQ(quendra_test::clock_tick_calls(), 1);
}

// No call failed, so errno may well be 0; the failure is still reported as
// one (EINVAL), never as value 0 beside a zero reading.
TEST_F(TickFactor, UnusableRateWithErrnoZeroReportsEinval) {
  quendra_test::fake_clock_ticks(-1);
  // The first row's read finds the cache empty and stores -1; the later ones meet the stored
  // value. Both paths must turn errno 0 into EINVAL.
  for (const clock_row& row : process_clocks()) {
    qs::error_code ec;
    errno = 0;
    (void)row.reporting(ec);
    EXPECT_EQ(ec, qs::error_code(EINVAL, qs::system_category())) << row.name;

    errno = 0;
    try {
      (void)row.reporting(qs::throws());
      ADD_FAILURE() << row.name << " did not throw";
    } catch (const qs::system_error& e) {
      EXPECT_EQ(e.code().value(), EINVAL) << row.name;
      EXPECT_EQ(std::string(e.what()), std::string(row.text) + ": " + std::strerror(EINVAL));
    }
  }
}

TEST_F(TickFactor, ErrnoLeftBySysconfIsReported) {
  quendra_test::fake_clock_ticks(0, EOVERFLOW);
  // Cleared first, so that EOVERFLOW can only have come from the faked sysconf.
  errno = 0;
  qs::error_code ec;
  (void)qc::process_system_cpu_clock::now(ec);
  EXPECT_EQ(ec.value(), EOVERFLOW);
}

TEST_F(TickFactor, CombinedClockFillsTheCacheForTheOthers) {
  quendra_test::fake_clock_ticks(1000);
  (void)qc::process_cpu_clock::now();
  // The readings don't matter here; a clock that missed the shared cache would raise the sysconf
  // count above 1.
  for (const clock_row& row : process_clocks()) (void)row.plain();
  EXPECT_EQ(cache->load(), 1000000);
  EXPECT_EQ(quendra_test::clock_tick_calls(), 1);
}

TEST_F(TickFactor, SingleClocksFillTheCacheForTheCombinedOne) {
  quendra_test::fake_clock_ticks(1000);
  qs::error_code ec;
  (void)qc::process_user_cpu_clock::now(ec);
  (void)qc::process_cpu_clock::now(ec);
  (void)qc::process_cpu_clock::now(qs::throws());
  EXPECT_EQ(cache->load(), 1000000);
  EXPECT_EQ(quendra_test::clock_tick_calls(), 1);
}

// The caller's own inlined tick_factor() and the library share one cache.
TEST_F(TickFactor, IsOneInstanceForTheWholeProcess) {
  quendra_test::fake_clock_ticks(1000);
  EXPECT_EQ(qc::chrono_detail::tick_factor(), 1000000);
  EXPECT_EQ(cache->load(), 1000000);
  quendra_test::fake_clock_ticks(100);  // would give another factor if asked
  quendra_test::fake_times(5, tms{});
  // 5 ticks at the cached 1000000 make 5000000 ns; a factor taken from the new rate of 100 would
  // make 50000000.
  EXPECT_EQ(qc::process_real_cpu_clock::now().time_since_epoch().count(), 5000000);
  EXPECT_EQ(quendra_test::clock_tick_calls(), 1);
}

TEST_F(TickFactor, RacingFirstReadsAllUseTheSameFactor) {
  quendra_test::fake_clock_ticks(1000);
  constexpr int threads = 32;
  std::vector<long> reads(threads, 0);
  // Starts at -1, so a thread that never stored its result fails the check for 0.
  std::vector<int> errors(threads, -1);
  std::atomic<int> ready{0};
  std::vector<std::thread> pool;
  for (int i = 0; i < threads; ++i) {
    pool.emplace_back([&, i] {
      quendra_test::fake_times(1, tms{1, 1, 0, 0});
      // A start barrier: no thread reads a clock until all 32 have arrived, so that the first
      // reads overlap on an empty cache.
      ready.fetch_add(1);
      // Yields: 32 bare spinners starve the last thread's start under TSan.
      while (ready.load() < threads) std::this_thread::yield();
      qs::error_code ec;
      // Even threads use the real-time clock and odd ones the combined clock's user time. Both are
      // faked as 1 tick, so each must read 1000000. Each thread writes only its own elements, and
      // the joins come before the checks, so no lock is needed.
      reads[static_cast<std::size_t>(i)] =
          i % 2 == 0 ? qc::process_real_cpu_clock::now(ec).time_since_epoch().count()
                     : qc::process_cpu_clock::now(ec).time_since_epoch().count().user;
      errors[static_cast<std::size_t>(i)] = ec.value();
    });
  }
  for (auto& t : pool) t.join();
  for (int i = 0; i < threads; ++i) {
    EXPECT_EQ(reads[static_cast<std::size_t>(i)], 1000000) << "thread " << i;
    EXPECT_EQ(errors[static_cast<std::size_t>(i)], 0) << "thread " << i;
  }
  EXPECT_EQ(cache->load(), 1000000);
  // Not exactly 1: several threads may find the cache empty and each ask sysconf. That is
  // harmless, as they all compute the same factor.
  EXPECT_GE(quendra_test::clock_tick_calls(), 1);
}

}  // namespace
