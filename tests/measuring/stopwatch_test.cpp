// stopwatch on injected clocks (semantics and the number of reads), and the
// exact text of cpu_report.

#include <quendra/chrono/duration.hpp>
#include <quendra/chrono/process_cpu_clocks.hpp>
#include <quendra/chrono/stopwatch.hpp>
#include <quendra/chrono/system_clocks.hpp>
#include <quendra/chrono/time_point.hpp>
#include <quendra/ratio.hpp>

#include <gtest/gtest.h>

#include <climits>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace {

namespace qc = quendra::chrono;
using qc::cpu_time_triple;

// A clock whose time the test sets, counting its reads.
struct manual_clock {
  using rep = long;
  using period = quendra::nano;
  using duration = qc::duration<rep, period>;
  using time_point = qc::time_point<manual_clock, duration>;
  static constexpr bool is_steady = true;
  static inline long ticks = 0;
  static inline int reads = 0;
  static time_point now() noexcept {
    ++reads;
    return time_point(duration(ticks));
  }
};

// The same with triples, the three counts moving at different speeds.
struct manual_triple_clock {
  using rep = cpu_time_triple;
  using period = quendra::nano;
  using duration = qc::duration<rep, period>;
  using time_point = qc::time_point<manual_triple_clock, duration>;
  static constexpr bool is_steady = true;
  static inline long ticks = 0;
  static time_point now() noexcept { return time_point(duration(cpu_time_triple{ticks, ticks / 2, ticks / 4})); }
};

static_assert(manual_clock::is_steady && manual_triple_clock::is_steady);
static_assert(std::is_same_v<qc::stopwatch<>::duration, qc::steady_clock::duration>);
static_assert(std::is_same_v<qc::stopwatch<manual_triple_clock>::duration, manual_triple_clock::duration>);
static_assert(noexcept(qc::stopwatch<manual_clock>().elapsed()));

enum class action { none, stop, resume, restart };

TEST(Stopwatch, SumsTheRunningIntervals) {
  struct step {
    long at;  // clock time before the action
    action act;
    long elapsed;  // then elapsed(), read at the same time
    bool running;
  };
  // Constructed at 100.
  const step steps[] = {
      {100, action::none, 0, true},
      {150, action::none, 50, true},  // live while running
      {170, action::stop, 70, false},
      {500, action::none, 70, false},  // frozen while stopped
      {600, action::stop, 70, false},  // stopping again changes nothing
      {1000, action::resume, 70, true},
      {1030, action::none, 100, true},
      {1040, action::resume, 110, true},  // resuming a running one changes nothing
      {1050, action::stop, 120, false},
      {2000, action::restart, 0, true},
      {2005, action::none, 5, true},
      {2010, action::stop, 10, false},
      {3000, action::restart, 0, true},  // restart also from stopped
      {3001, action::none, 1, true},
  };
  manual_clock::ticks = 100;
  qc::stopwatch<manual_clock> w;
  for (const step& s : steps) {
    manual_clock::ticks = s.at;
    switch (s.act) {
      case action::none: break;
      case action::stop: w.stop(); break;
      case action::resume: w.resume(); break;
      case action::restart: w.restart(); break;
    }
    EXPECT_EQ(w.elapsed().count(), s.elapsed) << "at " << s.at;
    EXPECT_EQ(w.is_running(), s.running) << "at " << s.at;
  }
}

TEST(Stopwatch, ReadsTheClockOnlyWhenItMust) {
  manual_clock::reads = 0;
  qc::stopwatch<manual_clock> w;
  EXPECT_EQ(manual_clock::reads, 1);
  (void)w.elapsed();
  EXPECT_EQ(manual_clock::reads, 2);  // one read while running
  w.stop();
  EXPECT_EQ(manual_clock::reads, 3);
  (void)w.elapsed();
  (void)w.is_running();
  w.stop();
  EXPECT_EQ(manual_clock::reads, 3);  // none while stopped
  w.resume();
  w.resume();
  EXPECT_EQ(manual_clock::reads, 4);
}

TEST(Stopwatch, TriplesSumElementWise) {
  manual_triple_clock::ticks = 400;
  qc::stopwatch<manual_triple_clock> w;
  manual_triple_clock::ticks = 800;
  w.stop();
  manual_triple_clock::ticks = 4000;
  w.resume();
  manual_triple_clock::ticks = 4400;
  EXPECT_EQ(w.elapsed().count(), (cpu_time_triple{800, 400, 200}));
  w.restart();
  EXPECT_EQ(w.elapsed(), manual_triple_clock::duration::zero());
}

TEST(Stopwatch, RealSteadyClockNeverGoesBack) {
  qc::stopwatch<> w;
  const auto a = w.elapsed();
  const auto b = w.elapsed();
  EXPECT_GE(a.count(), 0);
  EXPECT_GE(b, a);
  w.stop();
  EXPECT_EQ(w.elapsed(), w.elapsed());
}

TEST(CpuReport, ExactText) {
  struct row {
    cpu_time_triple t;
    const char* want;
  };
  const row rows[] = {
      {{120000000, 100000000, 10000000}, "0.120s wall, 0.100s user + 0.010s system = 0.110s CPU (91.7%)"},
      {{0, 0, 0}, "0.000s wall, 0.000s user + 0.000s system = 0.000s CPU"},
      {{0, 5000000, 0}, "0.000s wall, 0.005s user + 0.000s system = 0.005s CPU"},  // no share of nothing
      // No share below a millisecond of real time: the reads' latency would be most of it.
      {{1, 0, 0}, "0.000s wall, 0.000s user + 0.000s system = 0.000s CPU"},
      {{10000, 45800, 0}, "0.000s wall, 0.000s user + 0.000s system = 0.000s CPU"},
      {{999999, 999999, 0}, "0.001s wall, 0.001s user + 0.000s system = 0.001s CPU"},
      {{1000000, 999999, 0}, "0.001s wall, 0.001s user + 0.000s system = 0.001s CPU (100.0%)"},
      // Seconds rounded to the millisecond, halfway away from zero.
      {{1499999, 500000, 1499999}, "0.001s wall, 0.001s user + 0.001s system = 0.002s CPU (133.3%)"},
      {{999499999, 999500000, 0}, "0.999s wall, 1.000s user + 0.000s system = 1.000s CPU (100.0%)"},
      {{61234567890, 1000, 0}, "61.235s wall, 0.000s user + 0.000s system = 0.000s CPU (0.0%)"},
      // The share from the exact counts, to a tenth, halfway away from zero.
      {{3000000, 1000000, 1000000}, "0.003s wall, 0.001s user + 0.001s system = 0.002s CPU (66.7%)"},
      {{16000000, 1000000, 0}, "0.016s wall, 0.001s user + 0.000s system = 0.001s CPU (6.3%)"},
      {{2000000000, 1000000, 0}, "2.000s wall, 0.001s user + 0.000s system = 0.001s CPU (0.1%)"},
      {{2000000001, 1000000, 0}, "2.000s wall, 0.001s user + 0.000s system = 0.001s CPU (0.0%)"},
      {{1000000000, 1500000000, 500000000}, "1.000s wall, 1.500s user + 0.500s system = 2.000s CPU (200.0%)"},
      // Negative: a minus and the rounded magnitude; no minus on a zero; no share of a negative real.
      {{-1000000, -499999, 0}, "-0.001s wall, 0.000s user + 0.000s system = 0.000s CPU"},
      {{1000000, -2000000, 0}, "0.001s wall, -0.002s user + 0.000s system = -0.002s CPU (-200.0%)"},
      {{-2001, 1, 0}, "0.000s wall, 0.000s user + 0.000s system = 0.000s CPU"},
      // Extreme counts: the sum and the share do not overflow.
      {{LONG_MAX, LONG_MAX, LONG_MAX},
       "9223372036.855s wall, 9223372036.855s user + 9223372036.855s system = 18446744073.710s CPU (200.0%)"},
      {{LONG_MIN, LONG_MIN, LONG_MIN},
       "-9223372036.855s wall, -9223372036.855s user + -9223372036.855s system = -18446744073.710s CPU"},
      {{1000000, LONG_MIN, LONG_MIN},
       "0.001s wall, -9223372036.855s user + -9223372036.855s system = -18446744073.710s CPU "
       "(-1844674407370955.2%)"},
  };
  for (const row& r : rows) {
    const qc::duration<cpu_time_triple, quendra::nano> d(r.t);
    EXPECT_EQ(qc::cpu_report(d), r.want);
    EXPECT_EQ(qc::cpu_report(d, 3), r.want);
  }
}

TEST(CpuReport, DecimalPlacesOfASecond) {
  struct row {
    cpu_time_triple t;
    int places;
    const char* want;
  };
  const row rows[] = {
      {{1234567891, 1000000000, 5}, 0, "1s wall, 1s user + 0s system = 1s CPU (81.0%)"},
      {{1500000000, 500000000, 0}, 0, "2s wall, 1s user + 0s system = 1s CPU (33.3%)"},  // halves away from zero
      {{1234567891, 1000000000, 5}, 1, "1.2s wall, 1.0s user + 0.0s system = 1.0s CPU (81.0%)"},
      {{1234567891, 1000000000, 5}, 6, "1.234568s wall, 1.000000s user + 0.000000s system = 1.000000s CPU (81.0%)"},
      {{1234567891, 1000000000, 5}, 9,
       "1.234567891s wall, 1.000000000s user + 0.000000005s system = 1.000000005s CPU (81.0%)"},
      // Short intervals gain their digits, not a share.
      {{12000, 4000, 1000}, 6, "0.000012s wall, 0.000004s user + 0.000001s system = 0.000005s CPU"},
      {{-1500000000, -500000000, 0}, 0, "-2s wall, -1s user + 0s system = -1s CPU"},
      {{-400000, 0, 0}, 0, "0s wall, 0s user + 0s system = 0s CPU"},
      {{LONG_MIN, 0, LONG_MAX}, 9,
       "-9223372036.854775808s wall, 0.000000000s user + 9223372036.854775807s system = 9223372036.854775807s CPU"},
  };
  for (const row& r : rows)
    EXPECT_EQ(qc::cpu_report(qc::duration<cpu_time_triple, quendra::nano>(r.t), r.places), r.want) << r.places;
}

TEST(CpuReport, PlacesOutsideZeroToNineAreRefused) {
  const qc::duration<cpu_time_triple, quendra::nano> d(cpu_time_triple{1, 1, 1});
  for (const int places : {-1, 10, INT_MIN, INT_MAX}) EXPECT_THROW((void)qc::cpu_report(d, places), std::invalid_argument);
}

}  // namespace
