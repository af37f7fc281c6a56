// The kernel itself refuses the 1.1 clocks' calls: a child process installs
// a seccomp filter that fails getrusage, clock_gettime(CLOCK_PROCESS_CPUTIME_ID)
// and clock_gettime of its own thread's CPU clock, then checks every read in
// all three forms. Once with an error, once with error 0: a "success" that
// fills nothing, which the clocks must report as EPERM, not as a reading.

#include <quendra/chrono/system_clocks.hpp>
#include <quendra/chrono/thread_clock.hpp>
#include <quendra/chrono/thread_cpu_clock.hpp>
#include <quendra/chrono/usage_clocks.hpp>
#include <quendra/system/system_error.hpp>

#include <gtest/gtest.h>

#include "seccomp_child.hpp"

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>

#include <linux/audit.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace qc = quendra::chrono;
namespace qs = quendra::system;

namespace {

using quendra_test::allow;
using quendra_test::child_result;
using quendra_test::filter_refused;
using quendra_test::jump_if;
using quendra_test::load;
using quendra_test::refuse;
using quendra_test::write_all;

// getrusage, and clock_gettime of CLOCK_PROCESS_CPUTIME_ID or of `thread_clock`,
// fail with `err`; everything else, and every other architecture, is allowed.
std::array<sock_filter, 13> program(int err, clockid_t thread_clock) {
  // A jump's two numbers count the instructions skipped when the value matches and when it does
  // not. Counting from 0, a call other than clock_gettime goes from instruction 6 over five to the
  // last allow at 12. At 8 the process clock skips two and at 9 the thread's clock skips one, both
  // landing on the refuse at 11; any other clock id falls through to the allow at 10.
  return {
      load(offsetof(seccomp_data, arch)),
      jump_if(AUDIT_ARCH_X86_64, 1, 0),
      allow(),
      load(offsetof(seccomp_data, nr)),
      jump_if(SYS_getrusage, 0, 1),
      refuse(err),
      jump_if(SYS_clock_gettime, 0, 5),
      load(offsetof(seccomp_data, args)),  // low half of the first argument, the clock id
      jump_if(CLOCK_PROCESS_CPUTIME_ID, 2, 0),
      jump_if(static_cast<unsigned>(thread_clock), 1, 0),
      allow(),
      refuse(err),
      allow(),
  };
}

using counts = std::array<long, 3>;

// Brings scalar and triple counts to one shape, so a single comparison with zero serves all the
// clocks. The branch must be if constexpr, since a scalar count has no members to name.
template <class Count>
counts as_counts(const Count& c) {
  if constexpr (std::is_same_v<Count, qc::cpu_time_triple>) {
    return {c.real, c.user, c.system};
  } else {
    return {c, 0, 0};
  }
}

// One clock under test. The function pointers hide its type, so clocks of different types fit in
// one array; text is what the thrown message must start with.
struct refused_clock {
  const char* name;
  const char* text;
  counts (*plain)();
  counts (*reporting)(qs::error_code&);
};

template <class Clock>
constexpr refused_clock row(const char* name, const char* text) {
  return {name, text, [] { return as_counts(Clock::now().time_since_epoch().count()); },
          [](qs::error_code& ec) { return as_counts(Clock::now(ec).time_since_epoch().count()); }};
}

// The last row is written out because thread_cpu_clock is read through the object this_thread()
// returns, while row() calls now() on the type itself.
const std::array<refused_clock, 5> refused_clocks = {
    row<qc::process_cputime_clock>("process_cputime_clock", "chrono::process_cputime_clock"),
    row<qc::process_usage_clock>("process_usage_clock", "chrono::process_usage_clock"),
    row<qc::thread_usage_clock>("thread_usage_clock", "chrono::thread_usage_clock"),
    row<qc::children_usage_clock>("children_usage_clock", "chrono::children_usage_clock"),
    {"thread_cpu_clock", "chrono::thread_cpu_clock",
     [] { return as_counts(qc::thread_cpu_clock::this_thread().now().time_since_epoch().count()); },
     [](qs::error_code& ec) {
       return as_counts(qc::thread_cpu_clock::this_thread().now(ec).time_since_epoch().count());
     }},
};

// Gathers failures instead of stopping at the first, so one child reports them all; an empty
// string means that every check held.
struct findings {
  std::string failures;
  void check(bool ok, const std::string& what) {
    if (!ok) failures += what + "\n";
  }
};

constexpr counts zero{0, 0, 0};

// The filter reaches the calls as the C library makes them.
void check_filter_reaches_the_calls(findings& f, int err, clockid_t thread_clock) {
  // With err 0 the kernel skips the call and returns 0, leaving errno alone; with EACCES the C
  // library returns -1 and sets errno.
  const long refused_result = err == 0 ? 0 : -1;
  rusage usage{};
  timespec ts{};
  // Cleared before each call because a call that returns 0 does not reset errno, and the err 0
  // case expects to find 0 there.
  errno = 0;
  f.check(::syscall(SYS_getrusage, RUSAGE_SELF, &usage) == refused_result && errno == err,
          "the raw getrusage system call was not refused");
  errno = 0;
  f.check(::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts) == refused_result && errno == err,
          "clock_gettime(CLOCK_PROCESS_CPUTIME_ID) was not refused");
  errno = 0;
  f.check(::clock_gettime(thread_clock, &ts) == refused_result && errno == err,
          "clock_gettime of the thread's CPU clock was not refused");
  // The calling thread's clock still answers under CLOCK_THREAD_CPUTIME_ID: the filter compares id
  // numbers, and the id from pthread_getcpuclockid is a different number for the same clock.
  f.check(::clock_gettime(CLOCK_MONOTONIC, &ts) == 0 && ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts) == 0,
          "the filter refused more than it should");
}

// Here `reported` is the errno the library must give, which differs from the filter's own when
// that is 0.
void check_refused(findings& f, const refused_clock& c, int reported) {
  const std::string name = c.name;
  f.check(c.plain() == zero, name + ": now() did not give 0");

  // Starts with a value and a category that no refusal here produces, so a read that leaves ec
  // untouched fails both checks below.
  qs::error_code ec(EDOM, qs::generic_category());
  f.check(c.reporting(ec) == zero, name + ": now(ec) did not give 0");
  f.check(ec.value() == reported, name + ": now(ec) stored " + std::to_string(ec.value()));
  f.check(&ec.category() == &qs::system_category(), name + ": now(ec) stored another category");

  try {
    (void)c.reporting(qs::throws());
    f.check(false, name + ": now(throws()) did not throw");
  } catch (const qs::system_error& e) {
    f.check(e.code().value() == reported, name + ": thrown value " + std::to_string(e.code().value()));
    f.check(&e.code().category() == &qs::system_category(), name + ": thrown with another category");
    // For EACCES on the first row this is "chrono::process_cputime_clock: " followed by the
    // strerror text of EACCES.
    f.check(std::string(e.what()) == std::string(c.text) + ": " + std::strerror(reported),
            name + ": thrown text \"" + e.what() + "\"");
  } catch (...) {
    f.check(false, name + ": now(throws()) threw something other than system_error");
  }
}

void check_unaffected_clocks(findings& f) {
  qs::error_code ec(EDOM, qs::generic_category());
  f.check(qc::steady_clock::now(ec).time_since_epoch().count() > 0 && !ec,
          "steady_clock failed under the filter");
  // Set again because the successful read above has cleared ec; !ec then shows that this read
  // cleared it too.
  ec.assign(EDOM, qs::generic_category());
  f.check(qc::thread_clock::now(ec).time_since_epoch().count() > 0 && !ec,
          "thread_clock failed under the filter");
}

// Runs in the child: writes findings to `out`, returns the exit code.
int child(int out, int err) {
  // Asked for in the child, since the id belongs to the thread that runs the reads, and before the
  // filter is built, since the filter has the id written into it.
  clockid_t thread_clock{};
  if (::pthread_getcpuclockid(::pthread_self(), &thread_clock) != 0) return 1;
  const int refused = quendra_test::install_filter(program(err, thread_clock));
  if (refused != 0) return quendra_test::refused_filter(out, refused);
  findings f;
  check_filter_reaches_the_calls(f, err, thread_clock);
  // The silent refusal is expected as EPERM, any other error unchanged: 0 becomes EPERM, EACCES
  // stays EACCES.
  for (const refused_clock& c : refused_clocks) check_refused(f, c, err == 0 ? EPERM : err);
  check_unaffected_clocks(f);
  write_all(out, f.failures);
  return f.failures.empty() ? 0 : 1;
}

class UsageRefusal : public ::testing::TestWithParam<int> {};

TEST_P(UsageRefusal, EveryReadReportsTheRefusalInAllThreeForms) {
#if !defined(__x86_64__)
  GTEST_SKIP() << "the filter is written for x86_64 system call numbers";
#endif
  const child_result r = quendra_test::run_in_child(child, GetParam());
  // Only a filter that could not be installed skips the test. A child that died from a signal has
  // status -1 and fails the check below.
  if (r.status == filter_refused)
    GTEST_SKIP() << "the kernel would not install a seccomp filter (" << r.text << ")";
  EXPECT_EQ(r.status, 0) << r.text;
}

// EACCES: a sandbox's error, reported as it is; 0: a refusal that claims
// success, reported as EPERM.
INSTANTIATE_TEST_SUITE_P(Errors, UsageRefusal, ::testing::Values(EACCES, 0),
                         [](const ::testing::TestParamInfo<int>& param_info) {
                           // Names the two cases by word, so the test names do not depend on the
                           // errno's number.
                           return param_info.param == 0 ? std::string("silent") : std::string("eacces");
                         });

}  // namespace
