// std::hash of durations and time points: the hash of the count, usable as
// the key of an unordered container, disabled where the count has no hash.

#include <quendra/chrono/hash.hpp>
#include <quendra/chrono/system_clocks.hpp>

#include <gtest/gtest.h>

#include <climits>
#include <cstddef>
#include <functional>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>

namespace {

namespace qc = quendra::chrono;

// Checks that std::hash of a duration or time point equals the hash of its count, and that both
// work as keys of unordered containers. The static_asserts settle where the hash exists at all,
// using this count type, which has no std::hash, for the negative case. The tests then compare
// hash values at the edges of long and look keys up again.
struct unhashed_count {
  long value;
};

static_assert(std::is_default_constructible_v<std::hash<qc::seconds>> &&
              std::is_default_constructible_v<std::hash<qc::duration<double, quendra::milli>>> &&
              std::is_default_constructible_v<std::hash<qc::system_clock::time_point>>);
// A disabled std::hash can be neither default constructed nor copied, so an unordered container of
// such keys fails to compile. The time point must pass this on from its duration.
static_assert(!std::is_default_constructible_v<std::hash<qc::duration<unhashed_count>>> &&
              !std::is_copy_constructible_v<std::hash<qc::duration<unhashed_count>>> &&
              !std::is_default_constructible_v<std::hash<qc::time_point<qc::system_clock, qc::duration<unhashed_count>>>>);
static_assert(noexcept(std::hash<qc::nanoseconds>{}(qc::nanoseconds())));

TEST(Hash, IsTheHashOfTheCount) {
  const long counts[] = {0, 1, -1, 86400, LONG_MAX, LONG_MIN};
  for (const long c : counts) {
    EXPECT_EQ(std::hash<qc::milliseconds>{}(qc::milliseconds(c)), std::hash<long>{}(c));
    EXPECT_EQ(std::hash<qc::system_clock::time_point>{}(qc::system_clock::time_point(qc::nanoseconds(c))),
              std::hash<long>{}(c));
  }
  // 0.0 and -0.0 compare equal although their bits differ, and equal keys must have equal hashes.
  EXPECT_EQ(std::hash<qc::duration<double>>{}(qc::duration<double>(0.0)),
            std::hash<qc::duration<double>>{}(qc::duration<double>(-0.0)));
}

TEST(Hash, KeysUnorderedContainers) {
  std::unordered_set<qc::seconds> seen;
  // i % 10 inserts each of 0 to 9 ten times, and the duplicates must be dropped.
  for (long i = 0; i < 100; ++i) seen.insert(qc::seconds(i % 10));
  EXPECT_EQ(seen.size(), 10u);
  EXPECT_EQ(seen.count(qc::seconds(3)), 1u);
  EXPECT_EQ(seen.count(qc::seconds(10)), 0u);

  std::unordered_map<qc::steady_clock::time_point, std::string> events;
  const qc::steady_clock::time_point t(qc::nanoseconds(42));
  events[t] = "start";
  // One nanosecond apart is already a different key.
  events[t + qc::nanoseconds(1)] = "next";
  EXPECT_EQ(events.size(), 2u);
  EXPECT_EQ(events.at(qc::steady_clock::time_point(qc::nanoseconds(42))), "start");
}

}  // namespace
