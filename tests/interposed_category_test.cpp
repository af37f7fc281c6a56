// A program may interpose system_category() (a fault injector, a tracer), and
// such a definition need not leave errno alone. Every clock's failed read
// must still call it afresh and take errno only after it returns: an
// optimiser told that the call touches no memory reads errno before it, or
// drops the call. This executable defines system_category() itself, so the
// libraries' calls reach the probe below instead of libquendra_system's.

#include <quendra/system/error_code.hpp>
#include <quendra/system/system_error.hpp>

#include "clock_table.hpp"
#include "os_shim.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include <dlfcn.h>

namespace qs = quendra::system;
using quendra_test::clock_row;

namespace {

using category_fn = const qs::error_category& (*)() noexcept;

// What the probe saw in this thread since it was last armed.
struct category_probe {
  int calls = 0;
  int errno_at_first_call = 0;
  int errno_left = 0;  // what the probe sets as it returns; 0: errno untouched
};

thread_local category_probe probe;

// libquendra_system's definition, the next one after ours.
category_fn real_system_category() noexcept {
  static const category_fn real = [] {
    void* address = ::dlsym(RTLD_NEXT, "_ZN7quendra6system15system_categoryEv");
    category_fn fn = nullptr;
    static_assert(sizeof fn == sizeof address);
    std::memcpy(&fn, &address, sizeof fn);  // object to function pointer, as POSIX allows
    return fn;
  }();
  return real;
}

// From now on, every call of system_category() in this thread is counted and
// leaves `errno_left` in errno.
void arm_probe(int errno_left) noexcept { probe = category_probe{0, 0, errno_left}; }

}  // namespace

// The interposer: the real category, with errno changed on the way out when armed.
const qs::error_category& qs::system_category() noexcept {
  const qs::error_category& category = real_system_category()();
  if (probe.errno_left != 0) {
    if (probe.calls == 0) probe.errno_at_first_call = errno;
    ++probe.calls;
    errno = probe.errno_left;
  }
  return category;
}

namespace {

// One failing read: its reported value and category.
struct reported {
  int value;
  const qs::error_category* category;
};

// Both arm the probe (with `left`) just before the read, after anything of
// their own that calls system_category().
reported read_storing(const clock_row& row, int left) {
  qs::error_code ec;
  arm_probe(left);
  (void)row.reporting(ec);
  return {ec.value(), &ec.category()};
}

reported read_throwing(const clock_row& row, int left) {
  arm_probe(left);
  try {
    (void)row.reporting(qs::throws());
  } catch (const qs::system_error& e) {
    return {e.code().value(), &e.code().category()};
  }
  return {0, nullptr};
}

// The clock's next OS call fails with -1 and `err` in errno, through the shim.
// Rows without a refusal arming read times().
void fail_next_call(const clock_row& row, int err) {
  if (row.arm_refusal != nullptr) {
    row.arm_refusal(err, quendra_test::refusal::minus_one);
  } else {
    quendra_test::fail_times(err);
  }
}

class InterposedCategory : public ::testing::TestWithParam<clock_row> {
protected:
  void TearDown() override { arm_probe(0); }
  quendra_test::scoped_rows shim;
};

TEST(InterposedCategoryProbe, StandsInForTheLibrarysDefinition) {
  ASSERT_NE(real_system_category(), nullptr);
  arm_probe(ENOTSUP);
  errno = EIO;
  const qs::error_code ec;  // its default constructor calls system_category()
  EXPECT_EQ(&ec.category(), &real_system_category()());
  EXPECT_EQ(probe.calls, 1);
  EXPECT_EQ(probe.errno_at_first_call, EIO);
  EXPECT_EQ(errno, ENOTSUP);
  arm_probe(0);
}

TEST_P(InterposedCategory, EachFailedReadCallsTheCategoryThenTakesErrno) {
  const clock_row& row = GetParam();
  struct form {
    const char* name;
    reported (*read)(const clock_row&, int left);
  };
  constexpr form forms[] = {{"now(ec)", read_storing}, {"now(throws())", read_throwing}};
  // The OS call's errno, and what the interposer leaves after it.
  constexpr int cases[][2] = {{EACCES, ENOTSUP}, {EINVAL, EOVERFLOW}, {4321, 1234}};
  for (const form& f : forms) {
    for (const auto& [os_errno, left] : cases) {
      SCOPED_TRACE(::testing::Message() << f.name << " errno " << os_errno);
      fail_next_call(row, os_errno);
      const reported r = f.read(row, left);
      const int calls = probe.calls;
      const int seen = probe.errno_at_first_call;
      arm_probe(0);
      EXPECT_GE(calls, 1) << "the failed read did not call system_category()";
      EXPECT_EQ(seen, os_errno) << "system_category() was not called just after the failed call";
      EXPECT_EQ(r.value, left) << "errno was taken before system_category() returned";
      EXPECT_EQ(r.category, &real_system_category()());
    }
  }
}

std::string row_name(const ::testing::TestParamInfo<clock_row>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(AllClocks, InterposedCategory,
                         ::testing::ValuesIn(quendra_test::all_clocks()), row_name);

}  // namespace
