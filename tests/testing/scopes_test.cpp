// failing<> and frozen<> on every clock, in all three forms of read: what the
// caller sees, how scopes nest, and which threads they act in.

#include <quendra/chrono/testing.hpp>
#include <quendra/exception/exception.hpp>
#include <quendra/system/system_error.hpp>

#include "clock_rows.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

namespace qc = quendra::chrono;
namespace qs = quendra::system;
namespace qt = quendra::chrono::testing;
using quendra_test::triple;

namespace {

template <class Row>
using time_point_of = typename Row::clock::time_point;
template <class Row>
using rep_of = typename Row::clock::rep;

// Brings a reading into the one triple form that the checks compare, so the same test bodies serve
// clocks with a single count and clocks with three.
template <class Row>
triple counts(const time_point_of<Row>& t) {
  return quendra_test::as_triple(t.time_since_epoch().count());
}

// The way back from counts(): builds a time point in the clock's own representation, which is what
// frozen's constructor and set() are given.
template <class Row>
time_point_of<Row> at(const triple& t) {
  using duration = typename Row::clock::duration;
  return time_point_of<Row>(duration(quendra_test::as_rep<rep_of<Row>>(t)));
}

// A held time with parts below every grain, so that rounding shows.
template <class Row>
triple sample(long shift = 0) {
  // The trip through at() and back gives the triple the same form as a real reading of this clock,
  // so the two can be compared directly.
  return counts<Row>(at<Row>({123456789123L + shift, 7654321987L + shift, 1234567891L + shift}));
}

long round_down(long v, long grain) {
  // Division truncates toward zero, so a negative value with a remainder needs one more step down:
  // -1500 with grain 1000 gives -1 - 1 = -2, hence -2000. The grain must be positive.
  const long q = v / grain - (v % grain < 0 ? 1 : 0);
  return q * grain;
}

// What the clock reads while `held` is frozen: rounded to its call's grain.
template <class Row>
triple expected(const triple& held) {
  switch (Row::grain) {
    case quendra_test::grain_kind::nanosecond: return held;
    case quendra_test::grain_kind::tick: {
      // The factor is the nanoseconds in one tick. If it were 10000000, the sample's first part,
      // 123456789123, would read as 123450000000.
      const long f = qc::chrono_detail::tick_factor();
      return {round_down(held[0], f), round_down(held[1], f), round_down(held[2], f)};
    }
    // Only user and system lose their digits below a microsecond, so 7654321987 becomes
    // 7654321000; the real part keeps its nanoseconds.
    case quendra_test::grain_kind::usage: return {held[0], round_down(held[1], 1000), round_down(held[2], 1000)};
  }
  return held;
}

constexpr triple zero{0, 0, 0};

// All three reads fail with `err`, exactly as a refused call makes them fail.
template <class Row>
void expect_failure(int err) {
  // This form has no way to report an error, so the zero reading is the only sign of failure.
  EXPECT_EQ(counts<Row>(Row::read()), zero);
  qs::error_code ec;
  EXPECT_EQ(counts<Row>(Row::read(ec)), zero);
  EXPECT_EQ(ec, qs::error_code(err, qs::system_category()));
  try {
    (void)Row::read(qs::throws());
    ADD_FAILURE() << "no exception";
  } catch (const qs::system_error& e) {
    EXPECT_EQ(e.code(), qs::error_code(err, qs::system_category()));
    // The qualified call bypasses the override and gives the bare text held by the base class;
    // e.what() below must add a colon and the system's message to it.
    EXPECT_STREQ(e.std::runtime_error::what(), Row::text);
    EXPECT_EQ(std::string(e.what()), std::string(Row::text) + ": " + std::strerror(err));
    // A cross-cast: it succeeds only if the thrown object also derives publicly from
    // quendra::exception.
    EXPECT_NE(dynamic_cast<const quendra::exception*>(&e), nullptr);
  }
}

// All three reads succeed and give `want`.
template <class Row>
void expect_reading(const triple& want) {
  EXPECT_EQ(counts<Row>(Row::read()), want);
  // Starts with an error no read would leave, so the check below can tell a cleared code from an
  // untouched one; which is right depends on the row.
  qs::error_code ec(EDOM, qs::generic_category());
  EXPECT_EQ(counts<Row>(Row::read(ec)), want);
  EXPECT_EQ(ec, Row::clears_on_success ? qs::error_code(0, qs::system_category())
                                       : qs::error_code(EDOM, qs::generic_category()));
  EXPECT_EQ(counts<Row>(Row::read(qs::throws())), want);
}

// The real clock: a read succeeds and differs from what a test held.
template <class Row>
void expect_real(const triple& held) {
  // Must start empty, since some clocks leave the code alone on success.
  qs::error_code ec;
  const triple read = counts<Row>(Row::read(ec));
  EXPECT_FALSE(ec) << ec.message();
  // Compares with the rounded value because that is what a scope still acting would give; the raw
  // sample could differ from it and hide the leak.
  EXPECT_NE(read, expected<Row>(held));
}

// Runs `body` in a thread of its own and waits for it.
template <class Body>
void in_other_thread(Body body) {
  // The join keeps the caller's scopes and captured locals alive until the body has finished.
  std::thread(body).join();
}

template <class Row>
class Scopes : public ::testing::Test {};

using rows = ::testing::Types<quendra_test::system_clock_row, quendra_test::steady_clock_row,
                              quendra_test::thread_clock_row, quendra_test::process_real_cpu_clock_row,
                              quendra_test::process_user_cpu_clock_row, quendra_test::process_system_cpu_clock_row,
                              quendra_test::process_cpu_clock_row, quendra_test::process_cputime_clock_row,
                              quendra_test::process_usage_clock_row, quendra_test::thread_usage_clock_row,
                              quendra_test::children_usage_clock_row, quendra_test::thread_cpu_clock_row>;

struct row_names {
  template <class Row>
  static std::string GetName(int) {
    return Row::name;
  }
};

TYPED_TEST_SUITE(Scopes, rows, row_names);

TYPED_TEST(Scopes, FailingFailsEveryFormOfReadAsTheSystemWould) {
  using clock = typename TypeParam::clock;
  // Each pass ends its scope before the next error is armed, so no scope is left when expect_real
  // runs after the loop.
  for (const int err : {EPERM, EINVAL, EACCES}) {
    SCOPED_TRACE(err);
    const qt::failing<clock> f(err);
    expect_failure<TypeParam>(err);
  }
  expect_real<TypeParam>(sample<TypeParam>());
}

TYPED_TEST(Scopes, FailingAfterGoodReadsFailsFromThenOn) {
  using clock = typename TypeParam::clock;
  // The two good reads are spent by different forms, one with an error code and one that may
  // throw, so both must draw on the same count.
  const qt::failing<clock> f(EIO, 2);
  qs::error_code ec;
  (void)TypeParam::read(ec);
  EXPECT_FALSE(ec);
  EXPECT_NO_THROW((void)TypeParam::read(qs::throws()));
  // Each call makes three reads, so nine in a row must fail: the failure does not wear off after
  // its first use.
  for (int i = 0; i < 3; ++i) expect_failure<TypeParam>(EIO);
}

TYPED_TEST(Scopes, FrozenHoldsTheTimeRoundedToTheCallsGrain) {
  using clock = typename TypeParam::clock;
  const triple held = sample<TypeParam>();
  qt::frozen<clock> z(at<TypeParam>(held));
  expect_reading<TypeParam>(expected<TypeParam>(held));

  const triple later = sample<TypeParam>(5000000000L);
  z.set(at<TypeParam>(later));
  expect_reading<TypeParam>(expected<TypeParam>(later));

  // Goes back to the first time so that advance() has to cover the whole five seconds itself and
  // land where set() did.
  z.set(at<TypeParam>(held));
  z.advance(at<TypeParam>(sample<TypeParam>(5000000000L)).time_since_epoch() -
            at<TypeParam>(held).time_since_epoch());
  expect_reading<TypeParam>(expected<TypeParam>(later));
}

TYPED_TEST(Scopes, InnerScopeTakesOverUntilItEnds) {
  using clock = typename TypeParam::clock;
  const triple outer = sample<TypeParam>();
  // A minute apart, so the inner and outer readings stay distinct after rounding.
  const triple inner = sample<TypeParam>(60000000000L);
  {
    const qt::frozen<clock> z(at<TypeParam>(outer));
    {
      const qt::failing<clock> f(EPERM);
      expect_failure<TypeParam>(EPERM);
      {
        const qt::frozen<clock> y(at<TypeParam>(inner));
        expect_reading<TypeParam>(expected<TypeParam>(inner));
      }
      expect_failure<TypeParam>(EPERM);
    }
    expect_reading<TypeParam>(expected<TypeParam>(outer));
  }
  expect_real<TypeParam>(outer);
}

TYPED_TEST(Scopes, ScopesEndingOutOfOrderLeaveTheNewestLiveOneActing) {
  using clock = typename TypeParam::clock;
  const triple held = sample<TypeParam>();
  // Optionals let the scopes end in a chosen order, which block nesting would not allow.
  std::optional<qt::failing<clock>> older;
  std::optional<qt::frozen<clock>> newer;
  older.emplace(ENOSYS);
  newer.emplace(at<TypeParam>(held));
  // Ending the older scope must not disturb the newer one, which goes on holding the time.
  older.reset();
  expect_reading<TypeParam>(expected<TypeParam>(held));
  // Age counts from when the scope is made, not from the order of the variables: made again, this
  // one outranks the frozen scope.
  older.emplace(ENOSYS);  // now the newest
  expect_failure<TypeParam>(ENOSYS);
  older.reset();
  expect_reading<TypeParam>(expected<TypeParam>(held));
  newer.reset();
  expect_real<TypeParam>(held);
}

TYPED_TEST(Scopes, OtherThreadsReadTheRealClock) {
  using clock = typename TypeParam::clock;
  const triple held = sample<TypeParam>();
  {
    const qt::failing<clock> f(EPERM);
    // Without all_threads a scope acts only in the thread that made it, so this read must succeed
    // while the same read here fails.
    in_other_thread([&] { expect_real<TypeParam>(held); });
    expect_failure<TypeParam>(EPERM);
  }
  const qt::frozen<clock> z(at<TypeParam>(held));
  in_other_thread([&] { expect_real<TypeParam>(held); });
  expect_reading<TypeParam>(expected<TypeParam>(held));
}

TYPED_TEST(Scopes, AllThreadsActsInEveryThread) {
  using clock = typename TypeParam::clock;
  const triple held = sample<TypeParam>();
  {
    const qt::failing<clock> f(EPERM, qt::all_threads);
    in_other_thread([] { expect_failure<TypeParam>(EPERM); });
    expect_failure<TypeParam>(EPERM);
  }
  {
    qt::frozen<clock> z(at<TypeParam>(held), qt::all_threads);
    in_other_thread([&] { expect_reading<TypeParam>(expected<TypeParam>(held)); });
    // A thread's own scope takes over there only.
    in_other_thread([&] {
      // Made and ended inside the lambda, since a scope has to end in the thread that made it.
      const qt::failing<clock> f(EIO);
      expect_failure<TypeParam>(EIO);
    });
    expect_reading<TypeParam>(expected<TypeParam>(held));
    // set() from another thread reaches every thread.
    const triple later = sample<TypeParam>(7000000000L);
    // Unlike ending a scope, moving its time is allowed from a thread that did not make it.
    in_other_thread([&] { z.set(at<TypeParam>(later)); });
    expect_reading<TypeParam>(expected<TypeParam>(later));
  }
  in_other_thread([&] { expect_real<TypeParam>(held); });
}

TYPED_TEST(Scopes, AllThreadsGoodReadsAreCountedAcrossThreads) {
  using clock = typename TypeParam::clock;
  // One budget of two serves all threads: the new thread spends one read and this thread the
  // other. With a count per thread, the fresh thread below would still have good reads left and
  // its failure check would not hold.
  const qt::failing<clock> f(EAGAIN, 2, qt::all_threads);
  in_other_thread([] {
    qs::error_code ec;
    (void)TypeParam::read(ec);
    EXPECT_FALSE(ec);
  });
  qs::error_code ec;
  (void)TypeParam::read(ec);
  EXPECT_FALSE(ec);
  in_other_thread([] { expect_failure<TypeParam>(EAGAIN); });
  expect_failure<TypeParam>(EAGAIN);
}

}  // namespace
