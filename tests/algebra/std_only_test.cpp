// A translation unit that uses only std::chrono, unqualified and with the
// standard literals, while our headers are included: every expression means
// what it means without them, and none is ambiguous.

#include <quendra/chrono.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <type_traits>

namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

static_assert(std::is_same_v<decltype(1s + 1ms), milliseconds>);
static_assert(std::is_same_v<decltype(2min - 30s), seconds>);
static_assert(std::is_same_v<std::common_type_t<hours, milliseconds>, milliseconds>);
static_assert(std::is_same_v<decltype(duration_cast<seconds>(1500ms)), seconds>);
static_assert(std::is_convertible_v<seconds, milliseconds> && !std::is_convertible_v<milliseconds, seconds>);
static_assert(1s == 1000ms && 999ms < 1s && 1h > 59min && 1min != 61s);

TEST(OnlyStd, ExpressionsKeepTheirMeaning) {
  EXPECT_EQ((1s + 1ms).count(), 1001);
  EXPECT_EQ(duration_cast<seconds>(-1500ms).count(), -1);
  EXPECT_EQ(floor<seconds>(-1500ms).count(), -2);
  EXPECT_EQ(ceil<seconds>(1500ms).count(), 2);
  EXPECT_EQ(round<seconds>(2500ms).count(), 2);
  EXPECT_EQ(abs(-3ms).count(), 3);
  EXPECT_EQ(1h / 7min, 8);
  EXPECT_EQ((1h % 7min).count(), 4);
  milliseconds m = 1s;
  m += 5ms;
  m *= 2;
  EXPECT_EQ(m.count(), 2010);
  const duration<double> d = 1500ms;
  EXPECT_EQ(d.count(), 1.5);

  const system_clock::time_point t(3s);
  const auto later = t + 250ms;
  EXPECT_EQ(duration_cast<milliseconds>(later.time_since_epoch()).count(), 3250);
  EXPECT_EQ(time_point_cast<seconds>(later).time_since_epoch().count(), 3);
  EXPECT_EQ((later - t).count(), duration_cast<system_clock::duration>(250ms).count());
  EXPECT_TRUE(t < later);
  const auto before = steady_clock::now();
  EXPECT_LE(before, steady_clock::now());
}

}  // namespace
