// Every clock's two reads against the reporting rules: success and failure,
// with a real error_code that held an earlier error and with the sentinel.

#include <quendra/exception/exception.hpp>
#include <quendra/system/system_error.hpp>

#include "clock_table.hpp"
#include "os_shim.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace qs = quendra::system;
namespace qe = quendra::exception_detail;
using quendra_test::clock_row;
using quendra_test::counts;

namespace {

// Readings with a single count fill the last two elements with 0, so this one constant fits both
// them and the real, user and system triple.
constexpr counts zero{0, 0, 0};

// Compares element by element, both bounds included, because two reads in quick succession may
// return equal counts. For a single-count clock the last two elements compare 0 with 0 and pass.
bool between(const counts& lo, const counts& x, const counts& hi) {
  for (std::size_t i = 0; i < x.size(); ++i)
    if (x[i] < lo[i] || x[i] > hi[i]) return false;
  return true;
}

class ClockReports : public ::testing::TestWithParam<clock_row> {
protected:
  // Its destructor ends the row's failure and disarms the shim, so a test that stops early leaves
  // nothing armed for the next row in the same thread.
  quendra_test::scoped_rows shim;
};

TEST_P(ClockReports, SuccessClearsAnEarlierErrorOrLeavesItForTheCombinedClock) {
  const clock_row& row = GetParam();
  // EDOM in the generic category differs from a cleared code in both value and category, so a
  // reset and an untouched code can be told apart.
  qs::error_code ec(EDOM, qs::generic_category());
  const counts before = row.plain();
  const counts read = row.reporting(ec);
  const counts after = row.plain();
  EXPECT_TRUE(between(before, read, after));
  if (row.clears_on_success) {
    // Equality covers the category too: a value of 0 still in the generic category would fail
    // here.
    EXPECT_EQ(ec, qs::error_code(0, qs::system_category()));
  } else {
    EXPECT_EQ(ec, qs::error_code(EDOM, qs::generic_category()));
  }
}

TEST_P(ClockReports, SuccessWithTheSentinelReturnsTheReading) {
  const clock_row& row = GetParam();
  const counts before = row.plain();
  counts read{};
  EXPECT_NO_THROW(read = row.reporting(qs::throws()));
  // The upper bound is read only now, after the reading under test, which the bracket depends on.
  EXPECT_TRUE(between(before, read, row.plain()));
}

TEST_P(ClockReports, FailureStoresErrnoInTheSystemCategoryAndReturnsZero) {
  const clock_row& row = GetParam();
  for (const int err : {EPERM, EINVAL, 4321}) {
    qs::error_code ec(0, qs::generic_category());
    // Arming again replaces the failure of the previous round, so no end_failure() is needed
    // between errors.
    row.arm_failure(err);
    // Starts non-zero so that the comparison with zero proves the read assigned its result.
    counts read{1, 1, 1};
    EXPECT_NO_THROW(read = row.reporting(ec));
    EXPECT_EQ(read, zero);
    EXPECT_EQ(ec.value(), err);
    // Compares addresses: the code must refer to the one system_category() object, not to another
    // category of the same name.
    EXPECT_EQ(&ec.category(), &qs::system_category());
  }
}

TEST_P(ClockReports, PlainReadReportsNothingOnFailure) {
  const clock_row& row = GetParam();
  row.arm_failure(EPERM);
  counts read{1, 1, 1};
  EXPECT_NO_THROW(read = row.plain());
  EXPECT_EQ(read, zero);
}

TEST_P(ClockReports, FailureWithTheSentinelThrowsTheClocksText) {
  const clock_row& row = GetParam();
  row.arm_failure(EACCES);
  try {
    (void)row.reporting(qs::throws());
    FAIL() << "no exception";
  } catch (const qs::system_error& e) {
    EXPECT_EQ(e.code().value(), EACCES);
    EXPECT_EQ(&e.code().category(), &qs::system_category());
    // The qualified call bypasses the override in system_error and yields the bare text; the next
    // check covers the full form, such as "chrono::steady_clock: " followed by the strerror text.
    EXPECT_STREQ(e.std::runtime_error::what(), row.text);
    EXPECT_EQ(std::string(e.what()), std::string(row.text) + ": " + std::strerror(EACCES));
  }
}

// Arms a failure of `row`, reads with the sentinel and catches as `Handler`.
template <class Handler>
bool caught_as(const clock_row& row) {
  row.arm_failure(ENOSYS);
  try {
    (void)row.reporting(qs::throws());
  } catch (const Handler& h) {
    // The handler catches by reference, so the whole thrown object is still there and the cast can
    // reach system_error even from a base unrelated to it, such as clone_base. A failed cast would
    // throw std::bad_cast out of this function, since the catch (...) below does not cover its
    // sibling handlers.
    return dynamic_cast<const qs::system_error&>(h).code().value() == ENOSYS;
  } catch (...) {
  }
  // Reached when the read threw nothing as well as when it threw something that Handler does not
  // match.
  return false;
}

TEST_P(ClockReports, ThrownErrorIsCaughtAsEveryTypeOfTheWrapper) {
  const clock_row& row = GetParam();
  using injected = qe::error_info_injector<qs::system_error>;
  // caught_as arms the failure itself, so each of these lines throws and catches an exception of
  // its own.
  EXPECT_TRUE(caught_as<qe::clone_impl<injected>>(row));
  EXPECT_TRUE(caught_as<injected>(row));
  EXPECT_TRUE(caught_as<qs::system_error>(row));
  EXPECT_TRUE(caught_as<std::runtime_error>(row));
  EXPECT_TRUE(caught_as<std::exception>(row));
  EXPECT_TRUE(caught_as<quendra::exception>(row));
  EXPECT_TRUE(caught_as<qe::clone_base>(row));
}

TEST_P(ClockReports, SuccessiveFailuresHoldTheSameCategory) {
  const clock_row& row = GetParam();
  qs::error_code first;
  qs::error_code second;
  row.arm_failure(EPERM);
  (void)row.reporting(first);
  row.arm_failure(EIO);
  (void)row.reporting(second);
  EXPECT_EQ(&first.category(), &second.category());
  EXPECT_EQ(second.value(), EIO);
}

TEST_P(ClockReports, OnlyTheArmedCallFails) {
  const clock_row& row = GetParam();
  row.arm_failure(EPERM);
  qs::error_code ec;
  (void)row.reporting(ec);
  // Fatal on purpose: if the failure never took effect, the successful reads below would prove
  // nothing.
  ASSERT_EQ(ec.value(), EPERM);
  // A failure armed through arm_failure lasts for every read of the clock in this thread, so it
  // has to be ended before a read can succeed.
  quendra_test::end_failure();
  qs::error_code next(EDOM, qs::generic_category());
  EXPECT_NO_THROW((void)row.reporting(qs::throws()));
  (void)row.reporting(next);
  EXPECT_EQ(next.value(), row.clears_on_success ? 0 : EDOM);
}

// A C library that hands back -errno leaves a stale errno behind; a sandbox
// refusing with error 0 makes the call "succeed" without filling the record.
// Neither may pass for a reading.
class HiddenRefusals : public ClockReports {};

TEST_P(HiddenRefusals, AreStillFailures) {
  const clock_row& row = GetParam();
  // err is what the shim is armed with, reported is what the clock must pass on. They differ only
  // for the silent refusal, where error 0 has to come out as EPERM.
  struct refusal_case {
    quendra_test::refusal how;
    int err;
    int reported;
  };
  constexpr refusal_case cases[] = {
      {quendra_test::refusal::negated, EACCES, EACCES},
      {quendra_test::refusal::negated, ENOSYS, ENOSYS},
      {quendra_test::refusal::silent, 0, EPERM},
  };
  for (const refusal_case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.how));
    qs::error_code ec(EDOM, qs::generic_category());
    row.arm_refusal(c.err, c.how);
    // EXDEV matches no expected value, so a clock that took its code from the stale errno would
    // fail the comparison below.
    errno = EXDEV;  // what an earlier, unrelated call left
    EXPECT_EQ(row.reporting(ec), zero);
    EXPECT_EQ(ec, qs::error_code(c.reported, qs::system_category()));

    // A refusal covers one OS call only, so each of the three reads needs its own arming.
    row.arm_refusal(c.err, c.how);
    EXPECT_EQ(row.plain(), zero);

    row.arm_refusal(c.err, c.how);
    try {
      (void)row.reporting(qs::throws());
      // Not fatal, unlike FAIL(), so the remaining cases still run.
      ADD_FAILURE() << "no exception";
    } catch (const qs::system_error& e) {
      EXPECT_EQ(e.code(), qs::error_code(c.reported, qs::system_category()));
      EXPECT_STREQ(e.std::runtime_error::what(), row.text);
    }
  }
}

// The name becomes the suffix of the test name, so it must be unique in the table and hold only
// letters, digits and underscores.
std::string row_name(const ::testing::TestParamInfo<clock_row>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(AllClocks, ClockReports, ::testing::ValuesIn(quendra_test::all_clocks()),
                         row_name);

// Not the times() clocks: glibc turns a refused times() into 0 ticks.
std::vector<clock_row> refusable_clocks() {
  // Rows with a null arm_refusal must stay out, because the test calls that pointer unchecked. Of
  // the twelve clocks, the four built by times_row drop out and eight remain.
  std::vector<clock_row> rows;
  for (const clock_row& row : quendra_test::all_clocks())
    if (row.arm_refusal != nullptr) rows.push_back(row);
  return rows;
}

// Deriving from ClockReports shares only the fixture: the tests of the base suite are not run
// again for these rows.
INSTANTIATE_TEST_SUITE_P(RefusableClocks, HiddenRefusals, ::testing::ValuesIn(refusable_clocks()),
                         row_name);

}  // namespace
