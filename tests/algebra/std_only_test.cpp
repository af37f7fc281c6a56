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

// The mixed forms our headers add for our types, written with std's alone:
// std's own overloads, unambiguous, with std's types.
static_assert(std::is_same_v<decltype(steady_clock::now() + 250ms), steady_clock::time_point>);
static_assert(std::is_same_v<decltype(5ms + system_clock::now() - 1s), system_clock::time_point>);
static_assert(std::is_same_v<decltype(floor<seconds>(1500ms)), seconds> &&
              std::is_same_v<decltype(ceil<seconds>(1500ms)), seconds> &&
              std::is_same_v<decltype(round<seconds>(1500ms)), seconds> &&
              std::is_same_v<decltype(abs(-3ms)), milliseconds>);
static_assert(std::is_same_v<decltype(floor<seconds>(system_clock::now())), time_point<system_clock, seconds>>);
// A std time point of one of our clocks brings our namespace into lookup,
// and still takes std's overloads alone.
using std_point_of_ours = time_point<quendra::chrono::steady_clock, milliseconds>;
static_assert(std::is_same_v<decltype(std_point_of_ours() + 1s - 1ms), std_point_of_ours> &&
              std::is_same_v<decltype(1s + std_point_of_ours()), std_point_of_ours> &&
              std::is_same_v<decltype(floor<seconds>(std_point_of_ours())),
                             time_point<quendra::chrono::steady_clock, seconds>> &&
              std::is_same_v<decltype(std_point_of_ours() - std_point_of_ours()), milliseconds>);

TEST(OnlyStd, TimePointsAndRemaindersKeepTheirMeaning) {
  const time_point<steady_clock, milliseconds> deadline(10s);
  EXPECT_EQ((deadline - 1s).time_since_epoch(), 9s);
  EXPECT_EQ((5ms + deadline).time_since_epoch(), 10005ms);
  EXPECT_EQ((deadline + 250ms) - deadline, 250ms);
  const milliseconds d(19);
  EXPECT_EQ((d + 1s) / 10ms, 101);
  EXPECT_EQ(milliseconds(10) % 7ms, 3ms);
  EXPECT_EQ(10ms % 7, 3ms);
  EXPECT_EQ(floor<seconds>(deadline + 999ms).time_since_epoch(), 10s);
  EXPECT_EQ(round<seconds>(-2500ms), -2s);
  auto t = deadline;
  t += 1s;
  t -= 500ms;
  EXPECT_EQ(t.time_since_epoch(), 10500ms);
#if __cplusplus >= 202002L && !(defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 16000)  // older libc++ lacks them
  ++t;
  t--;
  EXPECT_EQ((t++).time_since_epoch(), 10500ms);
  EXPECT_EQ((--t).time_since_epoch(), 10500ms);
#endif
}

}  // namespace
