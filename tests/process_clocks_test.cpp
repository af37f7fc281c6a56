// Tick-to-nanosecond conversions of the process clocks, on samples the shim
// makes up. The tick rate is pinned at 100 per second.

#include <quendra/chrono/process_cpu_clocks.hpp>

#include "os_shim.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <type_traits>

namespace qc = quendra::chrono;
namespace qs = quendra::system;

namespace {

// Fixes both inputs of the process clocks, the tick rate and the process times, so that each
// expected count can be worked out by hand. SetUp pins the rate before a test body runs, then the
// body calls sample() and reads the clocks, which keep seeing that sample until the next call.
// User and system time each add the process's own ticks to its children's before the factor turns
// them into nanoseconds. The triple's tests need no shim and are settled at compile time.
class ProcessClocks : public ::testing::Test {
protected:
  void SetUp() override {
    quendra_test::fake_clock_ticks(100);
    // 1000000000 / 100 = 10000000 nanoseconds per tick. A fatal failure here keeps the test body
    // from running, so no count is checked against a wrong factor.
    ASSERT_EQ(qc::chrono_detail::tick_factor(), 10000000);
  }
  // The order of the arguments matters: tms is filled by position, with both of the process's own
  // times before the children's.
  static void sample(clock_t elapsed, clock_t utime, clock_t stime, clock_t cutime, clock_t cstime) {
    quendra_test::fake_times(elapsed, tms{utime, stime, cutime, cstime});
  }
  quendra_test::scoped_shim shim;
};

TEST_F(ProcessClocks, ConvertTheirTicksWithTheFactor) {
  // User time is (150 + 50) * 10000000 = 2000000000 and system time (30 + 20) * 10000000 =
  // 500000000.
  sample(100, 150, 30, 50, 20);
  EXPECT_EQ(qc::process_real_cpu_clock::now().time_since_epoch().count(), 1000000000);
  EXPECT_EQ(qc::process_user_cpu_clock::now().time_since_epoch().count(), 2000000000);
  EXPECT_EQ(qc::process_system_cpu_clock::now().time_since_epoch().count(), 500000000);
  qs::error_code ec;
  EXPECT_EQ(qc::process_user_cpu_clock::now(ec).time_since_epoch().count(), 2000000000);
  EXPECT_EQ(qc::process_system_cpu_clock::now(qs::throws()).time_since_epoch().count(), 500000000);
}

TEST_F(ProcessClocks, RealTimeDependsOnlyOnTheElapsedTicks) {
  for (const clock_t member : {0L, 7L, 123456L}) {
    sample(42, member, member, member, member);
    EXPECT_EQ(qc::process_real_cpu_clock::now().time_since_epoch().count(), 420000000);
    EXPECT_EQ(qc::process_cpu_clock::now().time_since_epoch().count().real, 420000000);
  }
}

TEST_F(ProcessClocks, CombinedClockFormsTheTripleFromOneSample) {
  // In ticks the triple is 100 real, 7 + 3 = 10 user and 1 + 1 = 2 system.
  sample(100, 7, 1, 3, 1);
  const qc::cpu_time_triple expected{1000000000, 100000000, 20000000};
  EXPECT_EQ(qc::process_cpu_clock::now().time_since_epoch().count(), expected);
  qs::error_code ec;
  EXPECT_EQ(qc::process_cpu_clock::now(ec).time_since_epoch().count(), expected);
  EXPECT_EQ(qc::process_cpu_clock::now(qs::throws()).time_since_epoch().count(), expected);
  // The same sample gives the same counts through the single clocks.
  EXPECT_EQ(qc::process_real_cpu_clock::now().time_since_epoch().count(), expected.real);
  EXPECT_EQ(qc::process_user_cpu_clock::now().time_since_epoch().count(), expected.user);
  EXPECT_EQ(qc::process_system_cpu_clock::now().time_since_epoch().count(), expected.system);
}

TEST_F(ProcessClocks, SumsAndProductsWrapWithoutOverflowFaults) {
  constexpr clock_t big = std::numeric_limits<clock_t>::max();
  // The user sum wraps to the minimum, -2^63; the factor is even, so the product is a multiple of
  // 2^64 and leaves 0.
  sample(big, big, 0, 1, 0);
  // (max + 1) * 10000000 and max * 10000000 in two's complement.
  EXPECT_EQ(qc::process_user_cpu_clock::now().time_since_epoch().count(), 0);
  EXPECT_EQ(qc::process_real_cpu_clock::now().time_since_epoch().count(), -10000000);
}

TEST_F(ProcessClocks, DifferencesOfCombinedReadingsAreDurationsOfTriples) {
  sample(100, 7, 1, 3, 1);
  const auto start = qc::process_cpu_clock::now();
  // Children's ticks stay at 3 and 1, so they cancel out: user goes from 10 to 30 ticks, system
  // from 2 to 5, real from 100 to 250.
  sample(250, 27, 4, 3, 1);
  const auto interval = qc::process_cpu_clock::now() - start;
  static_assert(std::is_same_v<std::remove_const_t<decltype(interval)>, qc::process_cpu_clock::duration>);
  const qc::cpu_time_triple expected{1500000000, 200000000, 30000000};
  EXPECT_EQ(interval.count(), expected);
}

TEST(CpuTimeTriple, IsAPlainAggregateWithElementWiseArithmetic) {
  static_assert(std::is_aggregate_v<qc::cpu_time_triple>);
  static_assert(std::is_trivially_copyable_v<qc::cpu_time_triple>);
  // Rules out padding and any extra member beside the three counts.
  static_assert(sizeof(qc::cpu_time_triple) == 3 * sizeof(long));
  constexpr qc::cpu_time_triple a{10, 20, 30};
  constexpr qc::cpu_time_triple b{1, 2, 3};
  static_assert(a + b == qc::cpu_time_triple{11, 22, 33});
  static_assert(a - b == qc::cpu_time_triple{9, 18, 27});
  static_assert(a * b == qc::cpu_time_triple{10, 40, 90});
  static_assert(a / b == qc::cpu_time_triple{10, 10, 10});
  static_assert(a * 2 == qc::cpu_time_triple{20, 40, 60});
  static_assert(a / 10 == b);
  static_assert(a != b);
  static_assert(qc::process_cpu_clock::duration::zero().count() == qc::cpu_time_triple{0, 0, 0});
  // The limits apply to each element separately, so checking one member needs no whole triple.
  static_assert(qc::process_cpu_clock::duration::max().count().user == std::numeric_limits<long>::max());
  static_assert(qc::process_cpu_clock::duration::min().count().system == std::numeric_limits<long>::min());
}

}  // namespace
