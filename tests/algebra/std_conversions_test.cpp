// Our durations beside std::chrono's: implicit where no precision is lost,
// explicit otherwise, and mixed comparisons and sums without a spelled
// conversion. The compile-time rules are in std_conversion_rules.hpp.

#include "std_conversion_rules.hpp"

#include <quendra/chrono/duration.hpp>
#include <quendra/ratio.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <type_traits>

namespace {

namespace qc = quendra::chrono;
using namespace std::chrono_literals;

// Checks at run time that durations pass between the two libraries with the right counts. The two
// helpers take a duration as a parameter, so a call with the other library's type compiles only
// through an implicit conversion. The tests go from lossless conversions to spelled, truncating
// ones, then to comparisons and sums of mixed operands, and last to compound assignment. Each test
// builds its own values, so none depends on another having run.
long through_ours(qc::nanoseconds d) { return d.count(); }
// The cast gives one return type whether the library counts nanoseconds in long or long long.
long long through_std(std::chrono::nanoseconds d) { return static_cast<long long>(d.count()); }

TEST(StdConversions, LosslessOnesAreImplicitBothWays) {
  const qc::milliseconds d = 5ms;
  EXPECT_EQ(d.count(), 5);
  const std::chrono::nanoseconds s = qc::milliseconds(3);
  EXPECT_EQ(s.count(), 3000000);
  // A floating-point count makes even a coarser target lossless, so no cast is needed: 1500 / 1000
  // = 1.5.
  const qc::duration<double> fractional = 1500ms;
  EXPECT_EQ(fractional.count(), 1.5);
  const std::chrono::duration<double, std::milli> back = qc::microseconds(2500);
  EXPECT_EQ(back.count(), 2.5);
  EXPECT_EQ(through_ours(2us), 2000);
  EXPECT_EQ(through_std(qc::microseconds(-7)), -7000);
  // The two limits are the widest counts whose thousandfold still fits in long. A wider one would
  // overflow in the conversion and in c * 1000 alike.
  const long counts[] = {0, 1, -1, LONG_MAX / 1000, LONG_MIN / 1000, 1234567890123};
  for (const long c : counts) {
    const qc::microseconds ours = std::chrono::milliseconds(c);
    const std::chrono::microseconds theirs = qc::milliseconds(c);
    EXPECT_EQ(ours.count(), c * 1000);
    EXPECT_EQ(theirs.count(), c * 1000);
  }
}

TEST(StdConversions, LossyOnesTruncateWhenSpelled) {
  EXPECT_EQ(qc::seconds(1999ms).count(), 1);
  EXPECT_EQ(qc::seconds(-1999ms).count(), -1);
  EXPECT_EQ(qc::seconds(std::chrono::duration<double>(2.75)).count(), 2);
  EXPECT_EQ(std::chrono::seconds(qc::milliseconds(2500)).count(), 2);
  // Truncation goes toward zero, not down: -119 s is just short of -2 minutes and gives -1.
  EXPECT_EQ(static_cast<std::chrono::minutes>(qc::seconds(-119)).count(), -1);
  EXPECT_EQ(qc::duration_cast<qc::seconds>(1500ms).count(), 1);
  EXPECT_EQ(qc::duration_cast<std::chrono::seconds>(qc::milliseconds(-1500)).count(), -1);
  EXPECT_EQ(qc::duration_cast<std::chrono::hours>(qc::minutes(150)).count(), 2);
}

TEST(StdConversions, MixedComparisonsAgreeWithEitherSideConverted) {
  struct row {
    qc::milliseconds ours;
    std::chrono::seconds theirs;
  };
  const row rows[] = {{qc::milliseconds(1000), 1s}, {qc::milliseconds(999), 1s}, {qc::milliseconds(1001), 1s},
                      {qc::milliseconds(-1000), -1s}, {qc::milliseconds(-1001), -1s}, {qc::milliseconds(0), 0s}};
  for (const row& r : rows) {
    const std::chrono::milliseconds a = r.ours;  // both as std, the oracle
    const std::chrono::milliseconds b = r.theirs;
    EXPECT_EQ(r.ours == r.theirs, a == b);
    EXPECT_EQ(r.theirs == r.ours, b == a);
    EXPECT_EQ(r.ours != r.theirs, a != b);
    EXPECT_EQ(r.theirs != r.ours, b != a);
    EXPECT_EQ(r.ours < r.theirs, a < b);
    EXPECT_EQ(r.theirs < r.ours, b < a);
    EXPECT_EQ(r.ours <= r.theirs, a <= b);
    EXPECT_EQ(r.theirs <= r.ours, b <= a);
    EXPECT_EQ(r.ours > r.theirs, a > b);
    EXPECT_EQ(r.theirs > r.ours, b > a);
    EXPECT_EQ(r.ours >= r.theirs, a >= b);
    EXPECT_EQ(r.theirs >= r.ours, b >= a);
    // Milliseconds are the common type on both sides, so bare counts compare: 999 ms + 1 s is 1999
    // either way.
    EXPECT_EQ((r.ours + r.theirs).count(), (a + b).count());
    EXPECT_EQ((r.theirs + r.ours).count(), (b + a).count());
    EXPECT_EQ((r.ours - r.theirs).count(), (a - b).count());
    EXPECT_EQ((r.theirs - r.ours).count(), (b - a).count());
  }
  // Different count types and periods meet in the common type.
  EXPECT_TRUE(qc::duration<double>(0.5) == 500ms);
  using thirds = std::chrono::duration<int, std::ratio<1, 3>>;
  // The common period is 1/3000 s: a third is 1000 ticks, 334 ms is 1002 and 333 ms is 999.
  EXPECT_TRUE(thirds(1) < qc::milliseconds(334));
  EXPECT_FALSE(thirds(1) < qc::milliseconds(333));
  using halves = std::chrono::duration<int, std::ratio<1, 2>>;
  EXPECT_EQ((qc::duration<long, quendra::ratio<1, 3>>(1) + halves(1)).count(), 5);  // sixths
}

TEST(StdConversions, CompoundAssignmentConvertsTheOtherSide) {
  std::chrono::milliseconds theirs = 1s;
  // std's own operator takes a std duration, so our operand has to convert implicitly first; 1000
  // + 5 - 2000 leaves -995.
  theirs += qc::milliseconds(5);
  theirs -= qc::seconds(2);
  EXPECT_EQ(theirs.count(), -995);
  qc::milliseconds ours(10);
  ours += 1s;
  ours -= 3ms;
  ours = 4s;
  EXPECT_EQ(ours.count(), 4000);
  ours += 2ms;
  EXPECT_EQ(ours.count(), 4002);
}

}  // namespace
