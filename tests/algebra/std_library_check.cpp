// The std::chrono conversions, built against whichever standard library the
// compiler is given (the test framework is built against only one): the
// compile-time rules, and a few values at run time. Exits non-zero on a
// wrong value.

#include "std_conversion_rules.hpp"
#include "std_mixed_rules.hpp"

#include <quendra/chrono/duration.hpp>
#include <quendra/chrono/hash.hpp>
#include <quendra/chrono/std_interop.hpp>
#include <quendra/chrono/system_clocks.hpp>

#include <chrono>
#include <cstdio>
#include <functional>

namespace {

namespace qc = quendra::chrono;
using namespace std::chrono_literals;

// Repeats a handful of conversions and mixed operations on a count read at run time and reports
// through the exit status. main hands each condition to check, which prints the failing ones and
// adds them to this counter. main then turns the total into the exit code.
int failures = 0;

// Goes on after a failure, so one run names every wrong value.
void check(bool ok, const char* what) {
  if (!ok) {
    std::printf("wrong: %s\n", what);
    ++failures;
  }
}

#ifdef QUENDRA_CHRONO_THREE_WAY_COMPARISON
static_assert((qc::seconds(1) <=> 999ms) > 0 && (1000ms <=> qc::seconds(1)) == 0);
#endif

}  // namespace

int main() {
  // volatile makes the count a run-time value, so the compiler cannot fold the conversions below
  // into constants.
  volatile long count = 1500;
  const std::chrono::milliseconds theirs(count);
  const qc::microseconds widened = theirs;
  check(widened.count() == 1500000, "std ms -> our us");
  const std::chrono::nanoseconds back = qc::milliseconds(count);
  check(back.count() == 1500000000, "our ms -> std ns");
  check(qc::seconds(theirs).count() == 1, "explicit std ms -> our s");
  check(std::chrono::seconds(qc::milliseconds(count)).count() == 1, "explicit our ms -> std s");
  check(qc::seconds(1) < theirs && theirs < qc::seconds(2) && theirs != qc::seconds(1), "mixed comparisons");
  check((theirs + qc::seconds(1)).count() == 2500 && (qc::seconds(2) - theirs).count() == 500, "mixed + and -");
  check(std::hash<qc::milliseconds>{}(qc::milliseconds(count)) == std::hash<long>{}(count), "hash");
  const auto start = qc::steady_clock::now();
  // Only offsets from the clock reading are compared, so its value does not matter: 1500 ms less 1
  // s leaves 500 ms.
  check(start + theirs - start == qc::milliseconds(1500) && (theirs + start) - 1s == start + 500ms,
        "our time point with std durations");
  const auto std_start = std::chrono::steady_clock::now();
  check((std_start + qc::milliseconds(count)) - std_start == theirs &&
            (qc::seconds(2) + std_start) - qc::milliseconds(count) == std_start + 500ms,
        "std time point with our durations");
  // 1500 = 214 * 7 + 2, whichever side is ours.
  check(qc::milliseconds(count) / 7ms == 214 && (qc::milliseconds(count) % 7ms).count() == 2 &&
            theirs / qc::milliseconds(7) == 214 && (theirs % qc::milliseconds(7)).count() == 2,
        "mixed / and %");
  // -1.5 s floors to -2 and ceils to -1; 1.5 s is a tie, which rounds to the even 2.
  check(qc::floor<qc::seconds>(-theirs).count() == -2 && qc::ceil<qc::seconds>(-theirs).count() == -1 &&
            qc::round<qc::seconds>(theirs).count() == 2 && qc::abs(-theirs).count() == 1500,
        "rounding and abs of std durations");
  std::printf("%d wrong\n", failures);
  return failures == 0 ? 0 : 1;
}
