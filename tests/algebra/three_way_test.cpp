// C++20: <=> on durations and time points, across periods and count types,
// and between ours and std's; the relational operators agree with it.

#include <quendra/chrono/duration.hpp>
#include <quendra/chrono/system_clocks.hpp>
#include <quendra/chrono/time_point.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <compare>
#include <type_traits>
#include <vector>

#ifndef QUENDRA_CHRONO_THREE_WAY_COMPARISON
#error "a C++20 build has three-way comparison"
#endif

namespace {

namespace qc = quendra::chrono;
using namespace std::chrono_literals;

// Integer counts on both sides give a total order, hence strong_ordering. One double operand on
// the next line makes the result partial_ordering, because a NaN count compares unordered with
// everything.
static_assert(std::is_same_v<decltype(qc::seconds(1) <=> qc::milliseconds(1)), std::strong_ordering>);
static_assert(std::is_same_v<decltype(qc::seconds(1) <=> qc::duration<double>(1)), std::partial_ordering>);
static_assert(std::is_same_v<decltype(qc::system_clock::now() <=> qc::system_clock::now()), std::strong_ordering>);
static_assert(std::three_way_comparable<qc::nanoseconds> && std::three_way_comparable<qc::system_clock::time_point>);
static_assert((qc::hours(1) <=> qc::minutes(60)) == 0 && (qc::minutes(1) <=> qc::seconds(61)) < 0);
// Mixed with std's literals in both operand orders, since ours may stand on either side of the
// operator.
static_assert((qc::seconds(1) <=> 999ms) > 0 && (1000ms <=> qc::seconds(1)) == 0 && (999ms <=> qc::seconds(1)) < 0);

TEST(ThreeWay, OrdersDurationsAcrossPeriods) {
  struct row {
    qc::milliseconds a;
    qc::seconds b;
    std::strong_ordering want;
  };
  // The last row sits at the edge of a 64-bit count: -9223372036854775 s is -9223372036854775000
  // ms, still 808 above the minimum, so the conversion to milliseconds fits and the answer is
  // less. One second lower would overflow.
  const row rows[] = {{qc::milliseconds(1000), qc::seconds(1), std::strong_ordering::equal},
                      {qc::milliseconds(999), qc::seconds(1), std::strong_ordering::less},
                      {qc::milliseconds(-999), qc::seconds(-1), std::strong_ordering::greater},
                      {qc::milliseconds::min(), qc::seconds(-9223372036854775), std::strong_ordering::less}};
  for (const row& r : rows) {
    EXPECT_TRUE((r.a <=> r.b) == r.want);
    // Comparing 0 with an ordering reverses it: less becomes greater and equal stays equal, so one
    // expected value per row serves both operand orders.
    EXPECT_TRUE((r.b <=> r.a) == (0 <=> r.want));
    EXPECT_EQ(r.a < r.b, r.want < 0);
    EXPECT_EQ(r.a >= r.b, r.want >= 0);
    // The same seconds as a std duration, so each row also runs through the mixed comparisons.
    const std::chrono::seconds theirs = r.b;
    EXPECT_TRUE((r.a <=> theirs) == r.want);
    EXPECT_TRUE((theirs <=> r.a) == (0 <=> r.want));
  }
  // 0.5 is exact in binary and scales to exactly 500 ms, so equality can be asked for despite the
  // double count.
  EXPECT_TRUE((qc::duration<double>(0.5) <=> qc::milliseconds(500)) == 0);
}

TEST(ThreeWay, OrdersTimePointsAndSorts) {
  using point = qc::system_clock::time_point;
  std::vector<point> points = {point(qc::nanoseconds(3)), point(qc::nanoseconds(-1)), point(qc::nanoseconds(2))};
  // Equal points yield false here, which keeps the predicate the strict ordering std::sort
  // requires.
  std::sort(points.begin(), points.end(), [](const point& a, const point& b) { return (a <=> b) < 0; });
  EXPECT_EQ(points.front().time_since_epoch().count(), -1);
  EXPECT_EQ(points.back().time_since_epoch().count(), 3);
  // A point counted in seconds against the clock's finer one: 1001 ms must not be truncated to 1
  // s, or the last check would see equality.
  const qc::time_point<qc::system_clock, qc::seconds> whole(qc::seconds(1));
  EXPECT_TRUE((whole <=> point(qc::milliseconds(1000))) == 0);
  EXPECT_TRUE((whole <=> point(qc::milliseconds(1001))) < 0);
}

}  // namespace
