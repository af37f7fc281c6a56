// The kernel itself refuses the clocks' calls: a child process installs a
// seccomp filter that fails times() and clock_gettime(CLOCK_THREAD_CPUTIME_ID)
// with one errno, then checks every affected read in all three forms; one
// child for each errno of the table. No shim: the refusal comes from the
// kernel, the way a sandbox would refuse.

#include <quendra/chrono/process_cpu_clocks.hpp>
#include <quendra/chrono/system_clocks.hpp>
#include <quendra/chrono/thread_clock.hpp>
#include <quendra/system/system_error.hpp>

#include <gtest/gtest.h>

#include "seccomp_child.hpp"

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <type_traits>

#include <linux/audit.h>
#include <sys/syscall.h>
#include <sys/times.h>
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

// times() and clock_gettime(CLOCK_THREAD_CPUTIME_ID, ...) fail with `err`;
// everything else, and every call of another architecture, is allowed.
constexpr std::array<sock_filter, 11> program_refusing(int err) {
  return {
      load(offsetof(seccomp_data, arch)),
      jump_if(AUDIT_ARCH_X86_64, 1, 0),
      allow(),
      load(offsetof(seccomp_data, nr)),
      jump_if(SYS_times, 0, 1),
      refuse(err),
      jump_if(SYS_clock_gettime, 0, 3),
      load(offsetof(seccomp_data, args)),  // low half of the first argument, the clock id
      jump_if(CLOCK_THREAD_CPUTIME_ID, 0, 1),
      refuse(err),
      allow(),
  };
}

using counts = std::array<long, 3>;

template <class Count>
counts as_counts(const Count& c) {
  if constexpr (std::is_same_v<Count, qc::cpu_time_triple>) {
    return {c.real, c.user, c.system};
  } else {
    return {c, 0, 0};
  }
}

struct refused_clock {
  const char* name;
  const char* text;
  bool plain_reads_zero;   // now() of the process clocks gives 0 on failure
  counts (*plain)();
  counts (*reporting)(qs::error_code&);
};

template <class Clock>
constexpr refused_clock row(const char* name, const char* text, bool process) {
  return {name, text, process, [] { return as_counts(Clock::now().time_since_epoch().count()); },
          [](qs::error_code& ec) { return as_counts(Clock::now(ec).time_since_epoch().count()); }};
}

const std::array<refused_clock, 5> refused_clocks = {
    row<qc::thread_clock>("thread_clock", "chrono::thread_clock", false),
    row<qc::process_real_cpu_clock>("process_real_cpu_clock", "chrono::process_real_cpu_clock", true),
    row<qc::process_user_cpu_clock>("process_user_cpu_clock", "chrono::process_user_cpu_clock", true),
    row<qc::process_system_cpu_clock>("process_system_cpu_clock", "chrono::process_system_cpu_clock",
                                      true),
    row<qc::process_cpu_clock>("process_cpu_clock", "chrono::process_clock", true),
};

// Collects what the child found wrong, one line each, and notes for the log.
struct findings {
  std::string failures;
  std::string notes;
  void check(bool ok, const std::string& what) {
    if (!ok) failures += what + "\n";
  }
};

bool refused_with(long result, int err) { return result == -1 && errno == err; }

// The filter reaches the calls as the library makes them: the thread clock is
// not served by the vDSO on x86_64, so the C library's call is the kernel's.
void check_filter_reaches_the_calls(findings& f, int err) {
  timespec ts{};
  tms record{};
  f.check(refused_with(::syscall(SYS_clock_gettime, CLOCK_THREAD_CPUTIME_ID, &ts), err),
          "the raw clock_gettime system call was not refused");
  f.check(refused_with(::syscall(SYS_times, &record), err), "the raw times system call was not refused");
  f.check(refused_with(::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts), err),
          "the C library answered clock_gettime(CLOCK_THREAD_CPUTIME_ID) without the kernel");
  f.check(::clock_gettime(CLOCK_MONOTONIC, &ts) == 0, "the filter refused more than it should");
}

// glibc's times() does not report the refusal the POSIX way: it returns
// minus the errno (0 for EPERM, whose -1 could be a tick count), errno left
// alone and the record unfilled. Noted for the log, since the library must
// see through it.
std::string what_the_c_library_says(int err) {
  tms record{};
  errno = 0;
  const clock_t elapsed = ::times(&record);
  const int left = errno;
  if (refused_with(elapsed, err)) return "";
  return "times() refused with " + std::to_string(err) + " returned " + std::to_string(elapsed) +
         ", errno " + std::to_string(left) + "\n";
}

constexpr counts zero{0, 0, 0};

// errno holds a stale EDOM before every read: what is reported must come from
// the refused call, not from whatever the thread did before.
void check_reported(findings& f, const refused_clock& c, int err) {
  const std::string name = c.name;
  errno = EDOM;
  if (c.plain_reads_zero) f.check(c.plain() == zero, name + ": now() did not give 0");

  qs::error_code ec(EDOM, qs::generic_category());
  errno = EDOM;
  f.check(c.reporting(ec) == zero, name + ": now(ec) did not give 0");
  f.check(ec.value() == err, name + ": now(ec) stored " + std::to_string(ec.value()));
  f.check(&ec.category() == &qs::system_category(), name + ": now(ec) stored another category");

  try {
    errno = EDOM;
    (void)c.reporting(qs::throws());
    f.check(false, name + ": now(throws()) did not throw");
  } catch (const qs::system_error& e) {
    f.check(e.code().value() == err, name + ": thrown value " + std::to_string(e.code().value()));
    f.check(&e.code().category() == &qs::system_category(), name + ": thrown with another category");
    f.check(std::string(e.what()) == std::string(c.text) + ": " + std::strerror(err),
            name + ": thrown text \"" + e.what() + "\"");
  } catch (...) {
    f.check(false, name + ": now(throws()) threw something other than system_error");
  }
}

void check_unaffected_clocks(findings& f) {
  qs::error_code ec(EDOM, qs::generic_category());
  f.check(qc::steady_clock::now(ec).time_since_epoch().count() > 0 && !ec,
          "steady_clock failed under the filter");
  ec.assign(EDOM, qs::generic_category());
  f.check(qc::system_clock::now(ec).time_since_epoch().count() > 0 && !ec,
          "system_clock failed under the filter");
}

void check_all(findings& f, int err) {
  check_filter_reaches_the_calls(f, err);
  f.notes += what_the_c_library_says(err);
  for (const refused_clock& c : refused_clocks) check_reported(f, c, err);
  check_unaffected_clocks(f);
}

// Runs in the child: writes findings to `out`, returns the exit code.
int child(int out, int err) {
  const int refused = quendra_test::install_filter(program_refusing(err));
  if (refused != 0) return quendra_test::refused_filter(out, refused);
  findings f;
  check_all(f, err);
  write_all(out, f.failures + f.notes);
  return f.failures.empty() ? 0 : 1;
}

struct refusal {
  int err;
  const char* name;
};

// EPERM, which glibc turns into a reading of 0; errnos that it hands back as
// negative tick counts; one the kernel would give for a missing call.
void PrintTo(const refusal& r, std::ostream* out) { *out << r.name; }

const refusal refusals[] = {{EPERM, "EPERM"}, {EACCES, "EACCES"}, {ENOSYS, "ENOSYS"}};

class KernelRefusal : public ::testing::TestWithParam<refusal> {};

TEST_P(KernelRefusal, EveryAffectedReadReportsTheErrnoInAllThreeForms) {
#if !defined(__x86_64__)
  GTEST_SKIP() << "the filter is written for x86_64 system call numbers";
#endif
  const child_result r = quendra_test::run_in_child(child, GetParam().err);
  if (r.status == filter_refused)
    GTEST_SKIP() << "the kernel would not install a seccomp filter (" << r.text
                 << "), so it cannot be made to refuse times() and clock_gettime here";
  EXPECT_EQ(r.status, 0) << r.text;
  if (r.status == 0 && !r.text.empty()) {
    RecordProperty("note", r.text);
    std::fputs(r.text.c_str(), stdout);
  }
}

INSTANTIATE_TEST_SUITE_P(Errnos, KernelRefusal, ::testing::ValuesIn(refusals),
                         [](const ::testing::TestParamInfo<refusal>& row) { return row.param.name; });

}  // namespace
