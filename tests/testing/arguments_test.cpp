// What the companion refuses, and scripted failures: bad arguments throw and
// leave nothing armed, a held time the clock's call cannot return is never
// held, and failing(e, after, count) fails exactly `count` reads.

#include <quendra/chrono/testing.hpp>
#include <quendra/system/system_error.hpp>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <dlfcn.h>

namespace qc = quendra::chrono;
namespace qs = quendra::system;
namespace qt = quendra::chrono::testing;

namespace {

// No scope of steady_clock is left acting: a read is real and succeeds.
void expect_steady_real() {
  // A new error_code starts without an error, so the check below reflects this read alone. The
  // bound above zero also catches a clock still held at 0.
  qs::error_code ec;
  const long read = qc::steady_clock::now(ec).time_since_epoch().count();
  EXPECT_FALSE(ec);
  EXPECT_GT(read, 0);
}

// `what` labels the case in the failure trace; `make` builds the scope that must be refused, so
// construction is delayed until the loop calls it.
struct refused_case {
  const char* what;
  std::function<void()> make;
};

TEST(RefusedArguments, FailingNeedsAnErrorNumberAndACount) {
  // Covers the constructor forms with and without `after`, `count` and all_threads, so that a form
  // which skips the check is noticed. Each row has one bad argument, apart from the rows that
  // repeat errno 0 beside otherwise valid values.
  const std::vector<refused_case> cases = {
      {"errno 0", [] { qt::failing<qc::steady_clock> f(0); }},
      {"errno -1", [] { qt::failing<qc::steady_clock> f(-1); }},
      {"errno 0, after 3", [] { qt::failing<qc::process_user_cpu_clock> f(0, 3); }},
      {"errno 0, all threads", [] { qt::failing<qc::steady_clock> f(0, qt::all_threads); }},
      {"errno 0, after 1, all threads", [] { qt::failing<qc::thread_usage_clock> f(0, 1, qt::all_threads); }},
      {"negative after", [] { qt::failing<qc::steady_clock> f(EIO, -1); }},
      {"count 0", [] { qt::failing<qc::steady_clock> f(EIO, 0, 0); }},
      {"count -2", [] { qt::failing<qc::process_cpu_clock> f(EIO, 1, -2); }},
      {"count 0, all threads", [] { qt::failing<qc::steady_clock> f(EIO, 0, 0, qt::all_threads); }},
      {"errno 0 with a count", [] { qt::failing<qc::system_clock> f(0, 0, 1); }},
  };
  for (const refused_case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_THROW(c.make(), std::invalid_argument);
    // An object whose constructor throws gets no destructor call, so anything it had armed by then
    // would stay armed. This read shows that steady_clock was left alone.
    expect_steady_real();
  }
  // Written as try and catch because the message matters here: it must name the clock that was
  // refused. FAIL() returns from the test if the constructor accepts 0.
  try {
    qt::failing<qc::process_user_cpu_clock> f(0);
    FAIL() << "accepted";
  } catch (const std::invalid_argument& e) {
    EXPECT_NE(std::string(e.what()).find("failing<process_user_cpu_clock>"), std::string::npos) << e.what();
  }
}

// For clocks whose count is a single number of nanoseconds.
template <class Clock>
typename Clock::time_point at_count(long n) {
  return typename Clock::time_point(typename Clock::duration(n));
}
// For clocks whose count holds real, user and system times together.
template <class Clock>
typename Clock::time_point at_triple(long real, long user, long system) {
  return typename Clock::time_point(typename Clock::duration(qc::cpu_time_triple{real, user, system}));
}

TEST(RefusedArguments, FrozenTimesNoCallCanReturn) {
  constexpr long lowest = std::numeric_limits<long>::min();
  // A triple must be refused for one bad part, and the rows put the negative value in a different
  // place each time: system in (5, 5, -1), user in (1000, -1000, 0) and real in (lowest, 0, 0).
  const std::vector<refused_case> cases = {
      // times() reports failure as (clock_t)-1, and never gives another negative count.
      {"process_real_cpu_clock -1ns", [] { qt::frozen<qc::process_real_cpu_clock> z(at_count<qc::process_real_cpu_clock>(-1)); }},
      {"process_user_cpu_clock -10ms",
       [] { qt::frozen<qc::process_user_cpu_clock> z(at_count<qc::process_user_cpu_clock>(-10000000)); }},
      {"process_system_cpu_clock min", [] { qt::frozen<qc::process_system_cpu_clock> z(qc::process_system_cpu_clock::time_point::min()); }},
      {"process_cpu_clock negative system",
       [] { qt::frozen<qc::process_cpu_clock> z(at_triple<qc::process_cpu_clock>(5, 5, -1)); }},
      // getrusage and CLOCK_MONOTONIC never go below zero.
      {"process_usage_clock min", [] { qt::frozen<qc::process_usage_clock> z(qc::process_usage_clock::time_point::min()); }},
      {"thread_usage_clock negative user",
       [] { qt::frozen<qc::thread_usage_clock> z(at_triple<qc::thread_usage_clock>(1000, -1000, 0), qt::all_threads); }},
      {"children_usage_clock negative real",
       [] { qt::frozen<qc::children_usage_clock> z(at_triple<qc::children_usage_clock>(lowest, 0, 0)); }},
      {"steady_clock -1ns", [] { qt::frozen<qc::steady_clock> z(at_count<qc::steady_clock>(-1)); }},
      {"steady_clock auto_advance min", [] { qt::frozen<qc::steady_clock> z(qc::steady_clock::time_point::min(), qt::auto_advance); }},
      {"thread_clock -1ns", [] { qt::frozen<qc::thread_clock> z(at_count<qc::thread_clock>(-1)); }},
      {"process_cputime_clock min", [] { qt::frozen<qc::process_cputime_clock> z(qc::process_cputime_clock::time_point::min()); }},
      {"thread_cpu_clock -5ns", [] { qt::frozen<qc::thread_cpu_clock> z(at_count<qc::thread_cpu_clock>(-5)); }},
  };
  for (const refused_case& c : cases) {
    SCOPED_TRACE(c.what);
    // An impossible time is reported as out_of_range, unlike the invalid_argument that bad
    // arguments to `failing` give.
    EXPECT_THROW(c.make(), std::out_of_range);
    expect_steady_real();
  }
}

TEST(RefusedArguments, TheEdgesThatCallsCanReturnAreHeld) {
  {
    // Zero is the smallest count that the clocks refusing negative times accept, so this is the
    // edge next to the refused -1.
    const qt::frozen<qc::process_user_cpu_clock> z(at_count<qc::process_user_cpu_clock>(0));
    qs::error_code ec;
    EXPECT_EQ(qc::process_user_cpu_clock::now(ec).time_since_epoch().count(), 0);
    EXPECT_FALSE(ec);
  }
  {
    // Before 1970 is a time CLOCK_REALTIME can give.
    const qt::frozen<qc::system_clock> z(at_count<qc::system_clock>(-1500000000L));
    EXPECT_EQ(qc::system_clock::now().time_since_epoch().count(), -1500000000L);
    // The standard library's clock shows the held time too, so the hold acts on the
    // operating-system call beneath both clocks and not inside this library.
    EXPECT_EQ(std::chrono::system_clock::now().time_since_epoch(), std::chrono::nanoseconds(-1500000000L));
  }
  // The upper edge: the largest representable time is accepted and comes back unchanged.
  const qt::frozen<qc::steady_clock> z(qc::steady_clock::time_point::max());
  EXPECT_EQ(qc::steady_clock::now(), qc::steady_clock::time_point::max());
}

TEST(RefusedArguments, ARefusedSetOrAdvanceLeavesTheHeldTime) {
  qt::frozen<qc::steady_clock> steady(at_count<qc::steady_clock>(1000));
  // Both refusals aim at -1 ns, once directly and once as 1000 - 1001, and the read after them
  // must still give 1000.
  EXPECT_THROW(steady.set(at_count<qc::steady_clock>(-1)), std::out_of_range);
  EXPECT_THROW(steady.advance(qc::nanoseconds(-1001)), std::out_of_range);
  EXPECT_EQ(qc::steady_clock::now().time_since_epoch().count(), 1000);
  // Ten below the maximum, so that advancing by 11 overflows by one while advancing by 10 lands
  // exactly on the maximum.
  steady.set(qc::steady_clock::time_point::max() - qc::nanoseconds(10));
  EXPECT_THROW(steady.advance(qc::nanoseconds(11)), std::out_of_range);  // never wraps to min()
  EXPECT_EQ(qc::steady_clock::now(), qc::steady_clock::time_point::max() - qc::nanoseconds(10));
  steady.advance(qc::nanoseconds(10));
  EXPECT_EQ(qc::steady_clock::now(), qc::steady_clock::time_point::max());

  // system_clock may hold negative times, so only leaving the range of long is refused here: three
  // above the minimum, a step of -4 goes one too far.
  qt::frozen<qc::system_clock> system(qc::system_clock::time_point::min() + qc::nanoseconds(3));
  EXPECT_THROW(system.advance(qc::nanoseconds(-4)), std::out_of_range);
  EXPECT_EQ(qc::system_clock::now(), qc::system_clock::time_point::min() + qc::nanoseconds(3));

  // One part of a triple out of range refuses the whole move.
  qt::frozen<qc::process_usage_clock> usage(at_triple<qc::process_usage_clock>(5000, 4000, 3000));
  // Real would become 6000 and user 5000, both valid, but system would become 3000 - 4000 = -1000.
  EXPECT_THROW(usage.advance(qc::process_usage_clock::duration(qc::cpu_time_triple{1000, 1000, -4000})),
               std::out_of_range);
  // Here the real part overflows, since 5000 is added to the largest long; the other two would not
  // change.
  EXPECT_THROW(usage.advance(qc::process_usage_clock::duration(
                   qc::cpu_time_triple{std::numeric_limits<long>::max(), 0, 0})),
               std::out_of_range);
  // All three parts are compared, so a move that updated some parts before it was refused would
  // show.
  EXPECT_EQ(qc::process_usage_clock::now().time_since_epoch().count(), (qc::cpu_time_triple{5000, 4000, 3000}));

  qt::frozen<qc::process_real_cpu_clock> ticks(at_count<qc::process_real_cpu_clock>(0));
  EXPECT_THROW(ticks.advance(qc::nanoseconds(-1)), std::out_of_range);  // would read as times()'s -1
  EXPECT_EQ(qc::process_real_cpu_clock::now(qs::throws()).time_since_epoch().count(), 0);
}

// A companion that the program does not call, linked into a library that it
// opens, says so instead of arming nothing.
TEST(RefusedArguments, ACompanionInALibraryOpenedWithDlopenSaysSo) {
  // RTLD_NOW resolves the plugin's functions at once, so an unresolved one fails here and not in
  // the middle of the test. RTLD_LOCAL keeps its symbols from being used to resolve libraries
  // loaded later.
  void* plugin = ::dlopen(QUENDRA_COMPANION_PLUGIN, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(plugin, nullptr) << ::dlerror();
  void* entry = ::dlsym(plugin, "quendra_plugin_arm");
  ASSERT_NE(entry, nullptr);
  int (*arm)(char*, std::size_t) = nullptr;
  static_assert(sizeof arm == sizeof entry);
  std::memcpy(&arm, &entry, sizeof arm);  // object to function pointer, as POSIX allows
  // The initialiser zeroes the whole buffer, so it can be read as an empty string even if nothing
  // is written to it.
  char text[512] = "";
  EXPECT_EQ(arm(text, sizeof text), 1);
  EXPECT_NE(std::string(text).find("opened with dlopen"), std::string::npos) << text;
  // This executable's own companion is the one called.
  EXPECT_NO_THROW(qt::failing<qc::steady_clock>(EPERM));
  ::dlclose(plugin);
}

// ---- Scripted failures -------------------------------------------------------

// The code under test: reads the clock, trying again up to `attempts` times.
struct retried_read {
  // False both when the attempts run out and when an error other than EAGAIN stops the loop;
  // `tries` tells the two apart if attempts were left.
  bool ok;
  // Counts every read made, including the one that succeeds.
  int tries;
  qc::steady_clock::time_point read;
};
retried_read read_with_retry(int attempts) {
  // With `attempts` of 0 the loop is skipped and the result is a failure with no tries.
  retried_read r{false, 0, {}};
  while (r.tries < attempts) {
    ++r.tries;
    qs::error_code ec;
    r.read = qc::steady_clock::now(ec);
    if (!ec) {
      r.ok = true;
      return r;
    }
    // Only EAGAIN is worth another try; any other error returns at once with the tries used so
    // far.
    if (ec.value() != EAGAIN) return r;
  }
  return r;
}

TEST(ScriptedFailures, ARetryLoopRecoversAfterTwoFailures) {
  const qt::frozen<qc::steady_clock> held(at_count<qc::steady_clock>(777));
  // Declared after `held`, so it acts first: reads 1 and 2 fail with EAGAIN, and the third reaches
  // the frozen 777. That makes three tries out of the five allowed.
  const qt::failing<qc::steady_clock> twice(EAGAIN, 0, 2);
  const retried_read r = read_with_retry(5);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.tries, 3);
  EXPECT_EQ(r.read.time_since_epoch().count(), 777);  // the scope below gives the good read
  EXPECT_EQ(read_with_retry(1).tries, 1);             // and every read after
  // The same two failures use up both attempts this time, so the loop gives up just before the
  // read that would have succeeded.
  const qt::failing<qc::steady_clock> again(EAGAIN, 0, 2);
  EXPECT_FALSE(read_with_retry(2).ok);
}

// The outcome of each read in turn: true for a good one.
template <class Read>
std::vector<bool> outcomes(int n, Read read) {
  std::vector<bool> seen;
  // Reads run strictly one after another, so position i in the result is the outcome of read i +
  // 1.
  for (int i = 0; i < n; ++i) seen.push_back(read());
  return seen;
}

// Uses the error_code form of now(), so a scripted failure comes back as false and does not end
// the sequence with an exception.
template <class Clock>
bool reads_well() {
  qs::error_code ec;
  (void)Clock::now(ec);
  return !ec;
}

TEST(ScriptedFailures, AfterCountAndBackToGoodReads) {
  struct script {
    int after;
    int count;
    std::vector<bool> want;
  };
  // `after` good reads come first, then `count` failures, then good reads again: after 1 and count
  // 2 give good, bad, bad, good, good. The length of `want` also sets how many reads are made, and
  // each list runs past the last failure to show the recovery.
  const std::vector<script> scripts = {
      {0, 1, {false, true, true, true}},
      {1, 2, {true, false, false, true, true}},
      {3, 1, {true, true, true, false, true}},
  };
  for (const script& s : scripts) {
    SCOPED_TRACE(testing::Message() << "after " << s.after << ", count " << s.count);
    {
      // Each block has its own scope, so every clock starts the script from its first read.
      const qt::failing<qc::steady_clock> f(EIO, s.after, s.count);
      EXPECT_EQ(outcomes(static_cast<int>(s.want.size()), reads_well<qc::steady_clock>), s.want);
    }
    {
      // times() clocks share one call and one count.
      const qt::failing<qc::process_cpu_clock> f(EIO, s.after, s.count);
      // Armed through process_cpu_clock but read through process_real_cpu_clock, which shows that
      // the script belongs to the call and not to the clock type.
      EXPECT_EQ(outcomes(static_cast<int>(s.want.size()), reads_well<qc::process_real_cpu_clock>), s.want);
    }
    {
      const qt::failing<qc::thread_usage_clock> f(EIO, s.after, s.count);
      EXPECT_EQ(outcomes(static_cast<int>(s.want.size()), reads_well<qc::thread_usage_clock>), s.want);
    }
  }
}

TEST(ScriptedFailures, AllThreadsCountsEveryThreadsReads) {
  // The reads are numbered across threads: 1 here is good, 2 in the other thread and 3 here fail,
  // 4 in another thread and 5 here are good. A count kept per thread would let the first read of
  // the new thread succeed.
  const qt::failing<qc::system_clock> f(ENOMEM, 1, 2, qt::all_threads);
  EXPECT_TRUE(reads_well<qc::system_clock>());
  // Starts as the opposite of what the first thread must report, so the check cannot pass if the
  // thread never wrote it. join() comes before each look at the variable, which keeps the two
  // threads from touching it at once.
  bool theirs = true;
  std::thread([&theirs] { theirs = reads_well<qc::system_clock>(); }).join();
  EXPECT_FALSE(theirs);
  EXPECT_FALSE(reads_well<qc::system_clock>());
  std::thread([&theirs] { theirs = reads_well<qc::system_clock>(); }).join();
  EXPECT_TRUE(theirs);
  EXPECT_TRUE(reads_well<qc::system_clock>());
}

TEST(ScriptedFailures, AnInnerScopeActsAgainOnceTheOuterIsDone) {
  qt::frozen<qc::steady_clock> held(at_count<qc::steady_clock>(50));
  // One good read, one failure, then nothing more: reads give 50, EINTR and then the held time
  // again.
  const qt::failing<qc::steady_clock> f(EINTR, 1, 1);
  EXPECT_EQ(qc::steady_clock::now().time_since_epoch().count(), 50);
  qs::error_code ec;
  (void)qc::steady_clock::now(ec);
  EXPECT_EQ(ec.value(), EINTR);
  // The frozen scope can still be moved while a newer scope sits above it, so the third read gives
  // 50 + 5 = 55.
  held.advance(qc::nanoseconds(5));
  EXPECT_EQ(qc::steady_clock::now(qs::throws()).time_since_epoch().count(), 55);
}

}  // namespace
