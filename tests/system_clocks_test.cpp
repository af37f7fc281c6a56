/*
 * Checks the conversions between system_clock and time_t, then compares both library clocks with
 * the operating system's own readings. The conversion tests are table-driven: each row pairs an
 * input with the exact result, including the limits of a 64-bit count of nanoseconds. The clock
 * tests take a reference reading before and after the library's and require it to lie between
 * them.
 */
#include <quendra/chrono/system_clocks.hpp>

#include "bare_clock.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <limits>
#include <ostream>

namespace qc = quendra::chrono;

namespace {

qc::system_clock::time_point at(long count) {
  return qc::system_clock::time_point(qc::system_clock::duration(count));
}

struct to_time_t_case {
  long count;
  std::time_t seconds;
};

// GoogleTest finds this overload by argument-dependent lookup and uses it to show the parameter
// when a case fails.
void PrintTo(const to_time_t_case& c, std::ostream* os) { *os << c.count << " ns"; }

class ToTimeT : public ::testing::TestWithParam<to_time_t_case> {};

TEST_P(ToTimeT, TruncatesTowardZero) {
  EXPECT_EQ(qc::system_clock::to_time_t(at(GetParam().count)), GetParam().seconds);
}

// The negative rows tell truncation from flooring: -1500000000 ns is -1.5 s and must give -1,
// where flooring would give -2. The largest long, 9223372036854775807, leaves 9223372036 whole
// seconds.
INSTANTIATE_TEST_SUITE_P(
    Counts, ToTimeT,
    ::testing::Values(to_time_t_case{0, 0}, to_time_t_case{999999999, 0},
                      to_time_t_case{1000000000, 1}, to_time_t_case{1999999999, 1},
                      to_time_t_case{-1, 0}, to_time_t_case{-999999999, 0},
                      to_time_t_case{-1000000000, -1}, to_time_t_case{-1000000001, -1},
                      to_time_t_case{-1500000000, -1},
                      to_time_t_case{std::numeric_limits<long>::max(), 9223372036},
                      to_time_t_case{std::numeric_limits<long>::min(), -9223372036}));

struct from_time_t_case {
  std::time_t seconds;
  long count;
};

void PrintTo(const from_time_t_case& c, std::ostream* os) { *os << c.seconds << " s"; }

class FromTimeT : public ::testing::TestWithParam<from_time_t_case> {};

TEST_P(FromTimeT, MultipliesByOneBillion) {
  EXPECT_EQ(qc::system_clock::from_time_t(GetParam().seconds).time_since_epoch().count(),
            GetParam().count);
}

// 9223372037 s is 9223372037000000000 ns, which is above the largest long; subtracting 2^64 gives
// -9223372036709551616. The smallest long is -2^63, and multiplying it by the even number 10^9
// gives a multiple of 2^64, which wraps to 0.
INSTANTIATE_TEST_SUITE_P(
    Seconds, FromTimeT,
    ::testing::Values(from_time_t_case{0, 0}, from_time_t_case{-1, -1000000000},
                      from_time_t_case{9223372036, 9223372036000000000},
                      from_time_t_case{-9223372036, -9223372036000000000},
                      // Beyond the range the count wraps as two's complement.
                      from_time_t_case{9223372037, -9223372036709551616},
                      from_time_t_case{std::numeric_limits<long>::min(), 0}));

TEST(SystemClock, RoundTripsEveryRepresentableSecond) {
  // The largest whole number of seconds whose nanosecond count fits in a long; one more would wrap
  // and not come back.
  constexpr std::time_t limit = 9223372036;
  // Every second near both ends and near the epoch, and a coarse sweep between.
  for (std::time_t t = -limit; t <= limit; t += t < -limit + 100000 || t > limit - 100000 ||
                                                         (t > -100000 && t < 100000)
                                                     ? 1
                                                     : 9999991) {
    // ASSERT ends the test at the first mismatch, so a broken conversion does not print a failure
    // for every step.
    ASSERT_EQ(qc::system_clock::to_time_t(qc::system_clock::from_time_t(t)), t);
  }
}

TEST(SystemClock, ReadsTheCalendarTime) {
  // Both bounds are whole seconds, as to_time_t's result is, so equality has to be allowed: the
  // three readings often fall in the same second.
  const std::time_t before = std::time(nullptr);
  const std::time_t now = qc::system_clock::to_time_t(qc::system_clock::now());
  const std::time_t after = std::time(nullptr);
  EXPECT_LE(before, now);
  EXPECT_LE(now, after);
  EXPECT_FALSE(qc::system_clock::is_steady);
}

TEST(SteadyClock, NeverDecreases) {
  static_assert(qc::steady_clock::is_steady);
  long last = qc::steady_clock::now().time_since_epoch().count();
  for (int i = 0; i < 100000; ++i) {
    const long next = qc::steady_clock::now().time_since_epoch().count();
    // Equal neighbours are accepted, since two reads may fall on the same count; only a step
    // backwards fails.
    ASSERT_LE(last, next);
    last = next;
  }
}

TEST(SteadyClock, AgreesWithClockMonotonic) {
  // Bracketing the raw counts also pins the epoch and the unit: a steady_clock with its own zero
  // point or another scale would fall outside the two readings.
  const long before = quendra_test::bare_nanoseconds(CLOCK_MONOTONIC);
  const long now = qc::steady_clock::now().time_since_epoch().count();
  const long after = quendra_test::bare_nanoseconds(CLOCK_MONOTONIC);
  EXPECT_LE(before, now);
  EXPECT_LE(now, after);
}

}  // namespace
