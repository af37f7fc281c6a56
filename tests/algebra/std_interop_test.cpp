// to_std / from_std: exact for durations, and the same instant for the time
// points of the clocks that share their epoch with std's.

#include <quendra/chrono/duration.hpp>
#include <quendra/chrono/std_interop.hpp>
#include <quendra/chrono/system_clocks.hpp>
#include <quendra/ratio.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstdint>
#include <type_traits>

namespace {

namespace qc = quendra::chrono;
using quendra::ratio;

// Same rep and period both ways; std's own aliases may count in another
// 64-bit type (libc++'s nanoseconds and milliseconds count in long long).
static_assert(std::is_same_v<decltype(qc::to_std(qc::nanoseconds())), std::chrono::duration<long, std::nano>>);
static_assert(std::is_same_v<decltype(qc::to_std(qc::hours())), std::chrono::duration<long, std::ratio<3600>>>);
static_assert(std::is_same_v<decltype(qc::to_std(qc::duration<double, ratio<2, 6>>())),
                             std::chrono::duration<double, std::ratio<1, 3>>>);
static_assert(std::is_same_v<decltype(qc::from_std(std::chrono::duration<long, std::milli>())), qc::milliseconds>);
static_assert(std::is_same_v<decltype(qc::from_std(std::chrono::duration<int, std::ratio<7, 11>>())),
                             qc::duration<int, ratio<7, 11>>>);
static_assert(std::is_same_v<decltype(qc::to_std(qc::system_clock::time_point())),
                             std::chrono::system_clock::time_point>);
static_assert(std::is_same_v<decltype(qc::from_std(std::chrono::steady_clock::time_point())),
                             qc::steady_clock::time_point>);

TEST(StdInterop, DurationsKeepTheirCountBothWays) {
  const long counts[] = {0, 1, -1, 86400, LONG_MAX, LONG_MIN, 1234567890123};
  for (const long c : counts) {
    EXPECT_EQ(qc::to_std(qc::nanoseconds(c)).count(), c);
    EXPECT_EQ(qc::to_std(qc::duration<long, ratio<7, 11>>(c)).count(), c);
    EXPECT_EQ(qc::from_std(std::chrono::minutes(c)).count(), c);
    EXPECT_EQ(qc::from_std(qc::to_std(qc::microseconds(c))), qc::microseconds(c));
  }
  EXPECT_EQ(qc::to_std(qc::duration<double>(0.25)).count(), 0.25);
}

// std's clock may count more coarsely (libc++'s system_clock counts
// microseconds): the conversion is then std's own cast, and only a clock
// that counts nanoseconds brings every count back.
template <class Std, class Ours>
void expect_std_time_point(const Ours& ours) {
  using std_nanoseconds = std::chrono::duration<long, std::nano>;
  const std::chrono::time_point<Std, std_nanoseconds> exact(std_nanoseconds(ours.time_since_epoch().count()));
  const auto expected = std::chrono::time_point_cast<typename Std::duration>(exact);
  EXPECT_EQ(qc::to_std(ours), expected);
  EXPECT_EQ(qc::from_std(qc::to_std(ours)).time_since_epoch().count(),
            std::chrono::duration_cast<std_nanoseconds>(expected.time_since_epoch()).count());
  if constexpr (std::is_same_v<typename Std::period, std::nano>) {
    EXPECT_EQ(qc::from_std(qc::to_std(ours)), ours);
  }
}

TEST(StdInterop, TimePointsKeepTheirCountBothWays) {
  const long counts[] = {0, 1, -1, 1700000000123456789, LONG_MAX, LONG_MIN};
  for (const long c : counts) {
    expect_std_time_point<std::chrono::system_clock>(qc::system_clock::time_point{qc::nanoseconds(c)});
    expect_std_time_point<std::chrono::steady_clock>(qc::steady_clock::time_point{qc::nanoseconds(c)});
  }
}

// Readings of both libraries' clocks interleave: ours, std's, ours; compared
// at std's resolution.
template <class Ours, class Std>
void expect_same_clock() {
  const auto before = Ours::now();
  const auto theirs = Std::now();
  const auto after = Ours::now();
  EXPECT_LE(qc::from_std(qc::to_std(before)), qc::from_std(theirs));
  EXPECT_LE(qc::from_std(theirs), after);
  EXPECT_LE(qc::to_std(before), theirs);
  EXPECT_LE(theirs, qc::to_std(after));
}

TEST(StdInterop, ClocksShareTheirEpochs) {
  expect_same_clock<qc::system_clock, std::chrono::system_clock>();
  expect_same_clock<qc::steady_clock, std::chrono::steady_clock>();
}

}  // namespace
