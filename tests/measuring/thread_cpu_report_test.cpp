// The exact text of thread_cpu_report from made-up snapshots.

#include <quendra/chrono/duration.hpp>
#include <quendra/chrono/thread_cpu_clock.hpp>

#include <gtest/gtest.h>

#include <climits>
#include <cstddef>
#include <string>
#include <vector>

namespace {

namespace qc = quendra::chrono;
using qc::nanoseconds;
using samples = std::vector<qc::thread_cpu_sample>;

// Takes the CPU time as a plain count of nanoseconds, so rows can state times down to LONG_MIN
// directly.
qc::thread_cpu_sample s(int tid, const char* name, long cpu) { return {tid, name, nanoseconds(cpu)}; }

// A line's time is the CPU of a tid in the second snapshot less its CPU in the first, and the
// share is that over the wall time. For worker-half, 506200000 - 5000000 = 501200000 ns gives
// 501.2ms, and over 1004000000 ns that is 49.9%.
TEST(ThreadCpuReport, ExactText) {
  struct row {
    const char* what;
    // Paired with `after` by tid alone. A tid found only here adds one to the "ended" line, and
    // its CPU time is not shown.
    samples before;
    samples after;
    // Nanoseconds. From 1000000 up the share column appears; 999999 or a negative value drops it.
    long wall;
    // The whole text, with names padded on the right and tids and times on the left, two spaces
    // between columns and a newline after each line.
    const char* want;
  };
  // In the row of extreme times, LONG_MAX - LONG_MIN and LONG_MAX - (-1) both exceed a long, so
  // both lines show LONG_MAX ns. The equal results then fall back to tid order. In the rounding
  // row, 500 ns of 1000000 is exactly 0.05% and becomes 0.1%, while 1499 ns is 0.1499% and also
  // becomes 0.1%.
  const row rows[] = {
      {"busiest first, columns padded, shares of the wall time",
       {s(4712, "main", 1000000), s(4713, "worker-busy", 0), s(4714, "worker-half", 5000000)},
       {s(4712, "main", 2234000), s(4713, "worker-busy", 1002000000), s(4714, "worker-half", 506200000)},
       1004000000,
       "worker-busy  4713   1.002s  99.8%\n"
       "worker-half  4714  501.2ms  49.9%\n"
       "main         4712  1.234ms   0.1%\n"},
      {"a thread started in the interval counts whole; one that ended is counted",
       {s(10, "main", 0), s(11, "gone", 5000), s(12, "gone too", 7)},
       {s(10, "main", 3000000), s(99999, "new", 9000000)},
       10000000,
       "new   99999  9ms  90.0%\n"
       "main     10  3ms  30.0%\n"
       "ended: 2 threads\n"},
      {"a tid whose time went back is a newer thread: whole, and the old one ended",
       {s(7, "old", 50000000)},
       {s(7, "reused", 2000000)},
       100000000,
       "reused  7  2ms  2.0%\n"
       "ended: 1 threads\n"},
      {"names are not matched: a thread that renamed itself continues",
       {s(7, "a.out", 1000)},
       {s(7, "worker", 3000)},
       1000000,
       "worker  7  2us  0.2%\n"},
      {"equal times by tid; no time is 0s",
       {s(3, "c", 0), s(1, "a", 0), s(2, "b", 0)},
       {s(3, "c", 0), s(1, "a", 0), s(2, "b", 5)},
       1000000,
       "b  2  5ns  0.0%\n"
       "a  1   0s  0.0%\n"
       "c  3   0s  0.0%\n"},
      {"no share column below a millisecond of wall time, negative included",
       {s(1, "main", 0)},
       {s(1, "main", 400000), s(2, "helper", 12500)},
       999999,
       "main    1   400us\n"
       "helper  2  12.5us\n"},
      {"negative wall", {}, {s(1, "main", 400000)}, -5000000, "main  1  400us\n"},
      {"one millisecond shows a share, rounded to a tenth, halves away from zero",
       {},
       {s(1, "main", 500), s(2, "w", 1499)},
       1000000,
       "w     2  1.499us  0.1%\n"
       "main  1    500ns  0.1%\n"},
      {"an empty name pads as any other", {}, {s(5, "", 2000000), s(6, "named", 1000000)}, 4000000,
       "       5  2ms  50.0%\n"
       "named  6  1ms  25.0%\n"},
      {"more CPU than wall (a sample taken late) shows as it is",
       {},
       {s(1, "main", 3000000)},
       2000000,
       "main  1  3ms  150.0%\n"},
      {"extreme times do not overflow: a difference beyond the count saturates",
       {s(1, "min", LONG_MIN), s(2, "two", -1)},
       {s(1, "min", LONG_MAX), s(2, "two", LONG_MAX)},
       1000000000,
       "min  1  2562047h47m16.855s  922337203685.5%\n"
       "two  2  2562047h47m16.855s  922337203685.5%\n"},
      {"nothing after: only the ended line", {s(1, "main", 0)}, {}, 1000000, "ended: 1 threads\n"},
      {"nothing at all", {}, {}, 1000000, ""},
  };
  // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and `what` names the
  // row that failed.
  for (const row& r : rows) EXPECT_EQ(qc::thread_cpu_report(r.before, r.after, nanoseconds(r.wall)), r.want) << r.what;
}

// Every name on one line and the columns in line: control characters and
// bytes that are not UTF-8 escaped, padding counted in code points.
TEST(ThreadCpuReport, NamesAreEscapedOnOneLineAndPaddedByCodePoints) {
  struct row {
    const char* what;
    const char* name;
    const char* shown;  // the name as the table shows it
    // Counted after escaping and written by hand, since the byte length of `shown` is too large
    // once UTF-8 is kept: "w\xc3\xb6rker" has 7 bytes but 6 columns. An escaped byte such as \x85
    // takes 4.
    int columns;        // the code points it takes on the line
  };
  // A hex escape in a literal swallows every hex digit that follows, so the character after one
  // here is never 0-9 or a-f. A new row needing such a character must split the literal.
  const row rows[] = {
      {"a newline", "bad\nname", "bad\\nname", 9},
      {"a tab and a carriage return", "a\tb\rc", "a\\tb\\rc", 7},
      {"a terminal escape", "\x1b[31mred", "\\x1b[31mred", 11},
      {"other C0 controls and DEL", "\x01z\x7f", "\\x01z\\x7f", 9},
      {"a backslash, so that the escapes are unambiguous", "a\\nb", "a\\\\nb", 5},
      {"two-byte UTF-8, one column each", "w\xc3\xb6rker", "w\xc3\xb6rker", 6},
      {"three-byte UTF-8", "\xe7\xba\xbf\xe7\xa8\x8b-7", "\xe7\xba\xbf\xe7\xa8\x8b-7", 4},
      {"four-byte UTF-8", "\xf0\x9f\x94\xa5hot", "\xf0\x9f\x94\xa5hot", 4},
      {"a C1 control (U+0085) is a control", "x\xc2\x85y", "x\\xc2\\x85y", 10},
      {"a character cut short by the 15-byte limit", "pool-\xe7\xba", "pool-\\xe7\\xba", 13},
      {"a stray continuation byte and an invalid lead", "\x80\xff", "\\x80\\xff", 8},
      {"an overlong form is not UTF-8", "\xc0\xaf", "\\xc0\\xaf", 8},
      {"a surrogate is not UTF-8", "\xed\xa0\x80", "\\xed\\xa0\\x80", 12},
      {"beyond U+10FFFF is not UTF-8", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80", 16},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    // Beside a name of 8 columns, the wider of the two sets the width.
    const std::size_t width = r.columns > 8 ? static_cast<std::size_t>(r.columns) : 8;
    // The tested name comes first because its 2ms beats the 1ms of "ascii-08". With 5 columns the
    // width stays 8, so it gets 8 - 5 + 2 = 5 spaces and "ascii-08" gets 2; with 16 columns it
    // gets 2 and "ascii-08" gets 10.
    const std::string want = std::string(r.shown) + std::string(width - static_cast<std::size_t>(r.columns) + 2, ' ') +
                             "1  2ms  50.0%\n" + "ascii-08" + std::string(width - 8 + 2, ' ') + "2  1ms  25.0%\n";
    // With an empty first snapshot both threads count whole, so 2000000 and 1000000 ns of 4000000
    // give the 50.0% and 25.0% expected above.
    EXPECT_EQ(qc::thread_cpu_report({}, {s(1, r.name, 2000000), s(2, "ascii-08", 1000000)}, nanoseconds(4000000)),
              want);
  }
}
}  // namespace
