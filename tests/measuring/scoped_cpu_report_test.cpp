// scoped_cpu_report and stopwatch over the process's usage clock, against the
// real system and with getrusage made to fail through the shim.

#include <quendra/chrono/process_cpu_clocks.hpp>
#include <quendra/chrono/stopwatch.hpp>
#include <quendra/chrono/system_clocks.hpp>
#include <quendra/chrono/thread_clock.hpp>
#include <quendra/chrono/thread_cpu_clock.hpp>
#include <quendra/chrono/usage_clocks.hpp>
#include <quendra/system/error_code.hpp>

#include <os_shim.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <ios>
#include <regex>
#include <sstream>
#include <streambuf>
#include <string>
#include <type_traits>

#include <sys/resource.h>

namespace {

namespace qc = quendra::chrono;
using quendra_test::refusal;

// Burns at least `ns` of this thread's CPU time.
void burn(long ns) {
  const auto start = qc::thread_usage_clock::now().time_since_epoch().count();
  volatile unsigned long x = 1;
  for (;;) {
    for (int i = 0; i < 10000; ++i) x = x * 6364136223846793005UL + 1;
    const auto now = qc::thread_usage_clock::now().time_since_epoch().count();
    if ((now.user + now.system) - (start.user + start.system) >= ns) return;
  }
}

TEST(ScopedCpuReport, WritesTheLabelAndTheReportOnDestruction) {
  std::ostringstream out;
  {
    qc::scoped_cpu_report report("work", out);
    burn(3000000);
    EXPECT_EQ(out.str(), "");
  }
  const std::string text = out.str();
  const std::regex line(
      R"(work: (\d+)\.(\d{3})s wall, \d+\.\d{3}s user \+ \d+\.\d{3}s system = (\d+)\.(\d{3})s CPU \(\d+\.\d%\)\n)");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(text, m, line)) << text;
  // At least the 3 ms burnt, on the CPU and on the wall.
  EXPECT_GE(std::stol(m[3]) * 1000 + std::stol(m[4]), 2) << text;
  EXPECT_GE(std::stol(m[1]) * 1000 + std::stol(m[2]), 2) << text;
}

TEST(ScopedCpuReport, AnEmptyScopeShowsNoShare) {
  std::ostringstream out;
  { qc::scoped_cpu_report report("nothing", out); }
  const std::regex line(R"(nothing: (\d+)\.(\d{3})s wall, .* CPU( \(.*\))?\n)");
  const std::string text = out.str();
  std::smatch m;
  ASSERT_TRUE(std::regex_match(text, m, line)) << text;
  // A share only where the scope lasted a millisecond (a slow machine). The
  // wall time is shown rounded, so a shown 0.001s may have no share.
  const long shown_ms = std::stol(m[1]) * 1000 + std::stol(m[2]);
  if (shown_ms == 0) {
    EXPECT_FALSE(m[3].matched) << text;
  }
  if (shown_ms >= 2) {
    EXPECT_TRUE(m[3].matched) << text;
  }
}

TEST(ScopedCpuReport, AFailedReadReportsTheReasonNotFigures) {
  const std::string reason = quendra::system::error_code(EPERM, quendra::system::system_category()).message();
  for (const bool at_start : {true, false}) {
    for (const refusal how : {refusal::minus_one, refusal::negated, refusal::silent}) {
      quendra_test::scoped_shim shim;
      std::ostringstream out;
      if (at_start) quendra_test::fail_getrusage(RUSAGE_SELF, EPERM, 1, how);
      {
        qc::scoped_cpu_report report("work", out);
        if (!at_start) quendra_test::fail_getrusage(RUSAGE_SELF, EPERM, 1, how);
      }
      const std::string text = out.str();
      if (how == refusal::silent) {
        // A refusal that fills nothing carries no errno of its own.
        EXPECT_EQ(text.rfind("work: no CPU report (", 0), 0u) << text;
      } else {
        EXPECT_EQ(text, "work: no CPU report (" + reason + ")\n") << at_start;
      }
      EXPECT_EQ(text.find("wall"), std::string::npos) << text;
    }
  }
}

// A buffer that refuses every character.
struct refusing_buffer : std::streambuf {
  int_type overflow(int_type) override { return traits_type::eof(); }
};

TEST(ScopedCpuReport, AStreamThatThrowsDoesNotEscapeTheDestructor) {
  refusing_buffer buffer;
  std::ostream out(&buffer);
  out.exceptions(std::ios::badbit);
  { qc::scoped_cpu_report report("work", out); }
  EXPECT_TRUE(out.bad());
}

TEST(StopwatchOverUsageClock, ElapsedIsATripleThatGrowsWithCpuTime) {
  qc::stopwatch<qc::process_usage_clock> w;
  burn(2000000);
  w.stop();
  const qc::cpu_time_triple t = w.elapsed().count();
  EXPECT_GE(t.user + t.system, 1500000);
  EXPECT_GE(t.real, 1500000);
  EXPECT_EQ(w.elapsed(), w.elapsed());
}

TEST(StopwatchOverUsageClock, AShortIntervalNeverShowsMoreCpuThanRealTime) {
  // Another thread's CPU time joins the process's at that thread's next
  // scheduler event, in any interval: the promise holds for one thread.
  if (qc::thread_cpu_times().size() != 1) GTEST_SKIP() << "other threads run in this process (a sanitizer's?)";
  long worst = LONG_MIN;
  int above = 0;
  qc::stopwatch<qc::process_usage_clock> kept;
  for (int i = 0; i < 100000; ++i) {
    qc::cpu_time_triple t{};
    if (i % 2 == 0) {
      qc::stopwatch<qc::process_usage_clock> w;
      w.stop();
      t = w.elapsed().count();
    } else {
      kept.restart();  // the start of restart() and resume() too
      kept.stop();
      const qc::cpu_time_triple first = kept.elapsed().count();
      kept.resume();
      kept.stop();
      t = kept.elapsed().count() - first;
    }
    // user and system are each whole microseconds: 2 us of rounding at most.
    const long excess = t.user + t.system - t.real;
    worst = std::max(worst, excess);
    if (excess > 2000) ++above;
  }
  EXPECT_EQ(above, 0) << "the worst interval showed " << worst << " ns more CPU than real time";
}

// Every clock of the library whose now is static drives a stopwatch.
template <class Clock>
class StopwatchOverEveryClock : public ::testing::Test {};
using static_clocks =
    ::testing::Types<qc::system_clock, qc::steady_clock, qc::thread_clock, qc::process_real_cpu_clock,
                     qc::process_user_cpu_clock, qc::process_system_cpu_clock, qc::process_cpu_clock,
                     qc::process_cputime_clock, qc::process_usage_clock, qc::thread_usage_clock,
                     qc::children_usage_clock>;
// Names the cases by the clock's place in the list above.
struct clock_index {
  template <class Clock>
  static std::string GetName(int i) {
    return std::to_string(i);
  }
};
TYPED_TEST_SUITE(StopwatchOverEveryClock, static_clocks, clock_index);

TYPED_TEST(StopwatchOverEveryClock, ElapsedNeverNegativeAndFrozenWhenStopped) {
  qc::stopwatch<TypeParam> w;
  burn(100000);
  const auto running = w.elapsed();
  w.stop();
  const auto stopped = w.elapsed();
  static_assert(std::is_same_v<decltype(stopped), const typename TypeParam::duration>);
  EXPECT_FALSE(running < TypeParam::duration::zero());
  EXPECT_FALSE(stopped < running);
  EXPECT_EQ(w.elapsed(), stopped);
}

}  // namespace
