// floor, ceil and round where the result is representable but a naive
// intermediate (the next tick up, or the coarse result in the fine period)
// is not; and floor and ceil to a floating duration, which give exactly what
// duration_cast gives. Counts pass through a volatile, so that the
// arithmetic runs (and is checked by UBSan) at run time.

#include <quendra/chrono/duration.hpp>
#include <quendra/chrono/system_clocks.hpp>
#include <quendra/chrono/time_point.hpp>
#include <quendra/ratio.hpp>

#include <gtest/gtest.h>

#include <climits>

namespace {

namespace qc = quendra::chrono;
using quendra::ratio;

// Checks floor, ceil and round at the ends of the integer range, on ties, and with floating
// targets, first for durations and then for time points. Inputs go through this function, whose
// volatile copy of the count keeps the compiler from computing the results in advance. The integer
// cases are tables of got and want, and the floating ones are compared with literals and with
// duration_cast. It needs a duration, so a time point is built from the duration it returns.
template <class D>
D at_run_time(D d) {
  volatile typename D::rep count = d.count();
  return D(count);
}

// Has no members, so a time point on this clock has to name its duration itself.
struct tag_clock {};
using thirds = qc::duration<long, ratio<1, 3>>;
using halves = qc::duration<long, ratio<1, 2>>;
using quarters = qc::duration<long, ratio<1, 4>>;
using int_ms = qc::duration<int, quendra::milli>;
using int_s = qc::duration<int>;

// One table entry. The label is printed on failure, since the numbers alone would not tell which
// call went wrong.
struct row {
  const char* what;
  long got;
  long want;
};

// Each expected value is the exact quotient rounded by hand. The maximum in nanoseconds is
// 9223372036.854775807 s, so floor gives ...036 and both ceil and round give ...037. That upper
// value in nanoseconds would be 9223372037000000000, more than LONG_MAX, so a check that casts the
// result back would overflow.
TEST(RoundingAtTheLimits, DurationsGiveTheExactResult) {
  const auto ns_max = at_run_time(qc::nanoseconds::max());
  const auto ns_min = at_run_time(qc::nanoseconds::min());
  const auto ms_max = at_run_time(qc::milliseconds(LONG_MAX));
  const auto ms_min = at_run_time(qc::milliseconds(LONG_MIN));
  // In the 2/3 rows, LONG_MAX thirds are 6148914691236517204.67 halves, though LONG_MAX * 2 does
  // not fit in long. In the int rows, 2147483.647 s rounds to 2147484 s, which is 2147484000 ms
  // and above INT_MAX. In the tie rows, 3/4 s is 1.5 halves and 5/4 s is 2.5 halves, and both go
  // to 2, while -1/4 s is -0.5 halves and goes to 0.
  const row rows[] = {
      {"round<s>(ns max)", qc::round<qc::seconds>(ns_max).count(), 9223372037},
      {"round<s>(ns min)", qc::round<qc::seconds>(ns_min).count(), -9223372037},
      {"floor<s>(ns max)", qc::floor<qc::seconds>(ns_max).count(), 9223372036},
      {"floor<s>(ns min)", qc::floor<qc::seconds>(ns_min).count(), -9223372037},
      {"ceil<s>(ns max)", qc::ceil<qc::seconds>(ns_max).count(), 9223372037},
      {"ceil<s>(ns min)", qc::ceil<qc::seconds>(ns_min).count(), -9223372036},
      {"round<s>(ms min)", qc::round<qc::seconds>(ms_min).count(), -9223372036854776},
      {"round<s>(ms max)", qc::round<qc::seconds>(ms_max).count(), 9223372036854776},
      {"floor<s>(ms min)", qc::floor<qc::seconds>(ms_min).count(), -9223372036854776},
      {"ceil<s>(ms min)", qc::ceil<qc::seconds>(ms_min).count(), -9223372036854775},
      {"floor<s>(ms max)", qc::floor<qc::seconds>(ms_max).count(), 9223372036854775},
      {"ceil<s>(ms max)", qc::ceil<qc::seconds>(ms_max).count(), 9223372036854776},
      {"floor<min>(s min)", qc::floor<qc::minutes>(at_run_time(qc::seconds::min())).count(), -153722867280912931},
      {"round<h>(s max)", qc::round<qc::hours>(at_run_time(qc::seconds::max())).count(), 2562047788015216},
      // A factor of 2/3: the product of count and numerator leaves long.
      {"floor<1/2>(1/3 max)", qc::floor<halves>(at_run_time(thirds::max())).count(), 6148914691236517204},
      {"ceil<1/2>(1/3 max)", qc::ceil<halves>(at_run_time(thirds::max())).count(), 6148914691236517205},
      {"round<1/2>(1/3 max)", qc::round<halves>(at_run_time(thirds::max())).count(), 6148914691236517205},
      {"round<1/2>(1/3 min)", qc::round<halves>(at_run_time(thirds(-LONG_MAX))).count(), -6148914691236517205},
      // int counts: the coarse result in the fine period leaves int.
      {"round<int s>(int ms max)", qc::round<int_s>(at_run_time(int_ms::max())).count(), 2147484},
      {"round<int s>(int ms min)", qc::round<int_s>(at_run_time(int_ms::min())).count(), -2147484},
      {"floor<int s>(int ms min)", qc::floor<int_s>(at_run_time(int_ms::min())).count(), -2147484},
      {"ceil<int s>(int ms max)", qc::ceil<int_s>(at_run_time(int_ms::max())).count(), 2147484},
      // Halfway cases go to the even count.
      {"round<s>(2500 ms)", qc::round<qc::seconds>(at_run_time(qc::milliseconds(2500))).count(), 2},
      {"round<s>(-3500 ms)", qc::round<qc::seconds>(at_run_time(qc::milliseconds(-3500))).count(), -4},
      {"round<1/2>(3/4)", qc::round<halves>(at_run_time(quarters(3))).count(), 2},
      {"round<1/2>(5/4)", qc::round<halves>(at_run_time(quarters(5))).count(), 2},
      {"round<1/2>(-5/4)", qc::round<halves>(at_run_time(quarters(-5))).count(), -2},
      {"round<1/2>(-1/4)", qc::round<halves>(at_run_time(quarters(-1))).count(), 0},
  };
  for (const row& r : rows) EXPECT_EQ(r.got, r.want) << r.what;
}

TEST(RoundingAtTheLimits, TimePointsGiveTheExactResult) {
  // The limits go through the volatile as durations, and the time points are built from them
  // afterwards.
  const auto tp_max = at_run_time(qc::system_clock::time_point::max().time_since_epoch());
  const auto tp_min = at_run_time(qc::system_clock::time_point::min().time_since_epoch());
  const qc::system_clock::time_point hi(tp_max), lo(tp_min);
  // The same limits as for durations, so the same seconds are expected: a time point rounds its
  // time since the epoch.
  const row rows[] = {
      {"round<s>(max)", qc::round<qc::seconds>(hi).time_since_epoch().count(), 9223372037},
      {"round<s>(min)", qc::round<qc::seconds>(lo).time_since_epoch().count(), -9223372037},
      {"floor<s>(min)", qc::floor<qc::seconds>(lo).time_since_epoch().count(), -9223372037},
      {"ceil<s>(max)", qc::ceil<qc::seconds>(hi).time_since_epoch().count(), 9223372037},
  };
  for (const row& r : rows) EXPECT_EQ(r.got, r.want) << r.what;
}

// std's reference algorithm compares the cast back in the common type, where
// 1.001 s is not exactly 1001 ms, and then steps by a whole second.
TEST(FloorCeilToFloating, GiveTheConvertedValue) {
  using dsec = qc::duration<double>;
  // Exact equality is intended: the result must be the double nearest to 1.001. One step too many
  // would give 2.001.
  EXPECT_EQ(qc::ceil<dsec>(at_run_time(qc::milliseconds(1001))).count(), 1.001);
  // The mirror case: a step too many in floor would give -2.001.
  EXPECT_EQ(qc::floor<dsec>(at_run_time(qc::milliseconds(-1001))).count(), -1.001);
  // Going from double to float changes the value itself, as 0.1f is a little above 0.1, and floor
  // must still not step down.
  EXPECT_EQ(qc::floor<qc::duration<float>>(at_run_time(qc::duration<double>(0.1))).count(), 0.1f);
  using kilo_sec = qc::duration<double, quendra::kilo>;
  // One second is 0.001 of the target's tick, so a whole step up would be off by 1000 seconds.
  EXPECT_EQ(qc::ceil<kilo_sec>(at_run_time(qc::seconds(1))).count(), 0.001);

  using point = qc::time_point<tag_clock, qc::milliseconds>;
  // The time point overloads must give the same values as the duration ones above.
  EXPECT_EQ(qc::ceil<dsec>(point(at_run_time(qc::milliseconds(1001)))).time_since_epoch().count(), 1.001);
  EXPECT_EQ(qc::floor<dsec>(point(at_run_time(qc::milliseconds(-1001)))).time_since_epoch().count(), -1.001);

  // Steps of 3 pass through many remainders modulo 1000 on both sides of zero, where the quotient
  // is rarely exact in double.
  for (long c = -20000; c <= 20000; c += 3) {
    const auto ms = at_run_time(qc::milliseconds(c));
    // The largest product is 20000 * 37 = 740000, well inside int. This adds an int count and a
    // factor of 1/1000000 to the long milliseconds.
    const auto us = at_run_time(qc::duration<int, quendra::micro>(static_cast<int>(c) * 37));
    // Compares with duration_cast bit for bit in value, with no tolerance, because floor and ceil
    // to a floating duration must add no adjustment of their own.
    EXPECT_EQ(qc::floor<dsec>(ms).count(), qc::duration_cast<dsec>(ms).count()) << c;
    EXPECT_EQ(qc::ceil<dsec>(ms).count(), qc::duration_cast<dsec>(ms).count()) << c;
    EXPECT_EQ(qc::floor<dsec>(us).count(), qc::duration_cast<dsec>(us).count()) << c;
    EXPECT_EQ(qc::ceil<dsec>(us).count(), qc::duration_cast<dsec>(us).count()) << c;
  }
}

}  // namespace
