// What C++20 users of an installed library rely on: std::chrono durations
// mixing with ours, three-way comparison, hashing and the version macros.

#include <quendra/chrono.hpp>

#include <chrono>
#include <compare>
#include <cstdio>
#include <functional>
#include <unordered_set>

namespace qc = quendra::chrono;
using namespace std::chrono_literals;

namespace {

// Counts only the run-time checks; the static_asserts in main stop the build instead.
int failures = 0;

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "modern: %s\n", what);
    ++failures;
  }
}

}  // namespace

int main() {
  // Copy initialization compiles only if the conversion is implicit, so this line is a check in
  // itself.
  const qc::milliseconds from_std = 5ms;                     // lossless: implicit
  check(from_std.count() == 5, "5ms does not convert to milliseconds(5)");
  const std::chrono::microseconds to_std = qc::milliseconds(3);
  check(to_std.count() == 3000, "milliseconds(3) does not convert to 3000us");
  // Direct initialization allows the explicit conversion, which truncates: 1500 ms become 1 s and
  // the remaining 500 ms are dropped.
  const qc::seconds lossy(1500ms);                           // lossy: only explicitly
  check(lossy.count() == 1, "explicit 1500ms is not 1s");
  // The sum is taken in the finer unit: 5 ms + 1000 ms = 1005 ms.
  check(from_std + 1s == qc::milliseconds(1005), "5ms + 1s is not 1005ms");
  check(qc::seconds(2) > 1999ms, "2s is not above 1999ms");

  check((qc::seconds(1) <=> qc::milliseconds(1000)) == std::strong_ordering::equal, "<=> of equal durations");
  // Compared in the common unit, 60 s against 61 s, not by the raw counts 1 and 61.
  check((qc::minutes(1) <=> qc::seconds(61)) == std::strong_ordering::less, "<=> of 1min and 61s");
  const auto t = qc::steady_clock::now();
  check((t <=> t + qc::nanoseconds(1)) == std::strong_ordering::less, "<=> of time points");
  check(qc::days(1) == qc::hours(24) && qc::weeks(1) == qc::days(7), "days and weeks");

  // No hasher is named, so this needs std::hash specialized for our durations. The second
  // nanoseconds(1) is a duplicate, which leaves two elements out of three.
  std::unordered_set<qc::nanoseconds> seen{qc::nanoseconds(1), qc::nanoseconds(2), qc::nanoseconds(1)};
  check(seen.size() == 2, "hash of durations");
  // Equal values must hash alike; nothing is asked of different ones, which may collide.
  check(std::hash<qc::steady_clock::time_point>{}(t) == std::hash<qc::steady_clock::time_point>{}(t),
        "hash of time points");

  // Two decimal digits each for minor and patch: 1.2.3 would give 10203.
  static_assert(QUENDRA_CHRONO_VERSION ==
                QUENDRA_CHRONO_VERSION_MAJOR * 10000 + QUENDRA_CHRONO_VERSION_MINOR * 100 + QUENDRA_CHRONO_VERSION_PATCH);
  // Accepts any 1.x release from 1.1 on; a new major version has to be admitted here.
  static_assert(QUENDRA_CHRONO_VERSION_MAJOR == 1 && QUENDRA_CHRONO_VERSION_MINOR >= 1);
  std::printf("modern: quendra chrono %d.%d.%d, %d failures\n", QUENDRA_CHRONO_VERSION_MAJOR,
              QUENDRA_CHRONO_VERSION_MINOR, QUENDRA_CHRONO_VERSION_PATCH, failures);
  return failures == 0 ? 0 : 1;
}
