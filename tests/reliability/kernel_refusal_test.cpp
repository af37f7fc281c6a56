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

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <type_traits>

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/times.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qc = quendra::chrono;
namespace qs = quendra::system;

namespace {

constexpr int filter_refused = 77;  // child's exit code: no filter could be installed

// Classic BPF, spelt out instead of the casting macros of <linux/filter.h>.
constexpr sock_filter statement(unsigned code, unsigned k) {
  return {static_cast<unsigned short>(code), 0, 0, k};
}
constexpr sock_filter jump_if(unsigned k, unsigned char if_true, unsigned char if_false) {
  return {static_cast<unsigned short>(BPF_JMP | BPF_JEQ | BPF_K), if_true, if_false, k};
}
constexpr sock_filter load(std::size_t offset) {
  return statement(BPF_LD | BPF_W | BPF_ABS, static_cast<unsigned>(offset));
}

// times() and clock_gettime(CLOCK_THREAD_CPUTIME_ID, ...) fail with `err`;
// everything else, and every call of another architecture, is allowed.
constexpr std::array<sock_filter, 11> program_refusing(int err) {
  const unsigned refuse = SECCOMP_RET_ERRNO | (static_cast<unsigned>(err) & SECCOMP_RET_DATA);
  return {
      load(offsetof(seccomp_data, arch)),
      jump_if(AUDIT_ARCH_X86_64, 1, 0),
      statement(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      load(offsetof(seccomp_data, nr)),
      jump_if(SYS_times, 0, 1),
      statement(BPF_RET | BPF_K, refuse),
      jump_if(SYS_clock_gettime, 0, 3),
      load(offsetof(seccomp_data, args)),  // low half of the first argument, the clock id
      jump_if(CLOCK_THREAD_CPUTIME_ID, 0, 1),
      statement(BPF_RET | BPF_K, refuse),
      statement(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
}

// 0, or the errno with which the kernel turned the filter down.
int install_filter(int err) {
  auto code = program_refusing(err);
  sock_fprog prog{static_cast<unsigned short>(code.size()), code.data()};
  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return errno;
  if (::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &prog) != 0) return errno;
  return 0;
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

void write_all(int out, const std::string& text) {
  for (std::size_t done = 0; done < text.size();) {
    const ssize_t n = ::write(out, text.data() + done, text.size() - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
}

// Runs in the child: writes findings to `out`, returns the exit code.
int child(int out, int err) {
  const int refused = install_filter(err);
  if (refused != 0) {
    write_all(out, std::strerror(refused));
    // EINVAL: no seccomp filters in this kernel; EACCES: not allowed to install one.
    return refused == EINVAL || refused == EACCES ? filter_refused : 1;
  }
  findings f;
  check_all(f, err);
  write_all(out, f.failures + f.notes);
  return f.failures.empty() ? 0 : 1;
}

struct child_result {
  int status = -1;
  std::string text;
};

child_result run_in_child(int err) {
  int fds[2];
  child_result r;
  if (::pipe(fds) != 0) return r;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    ::_exit(child(fds[1], err));
  }
  ::close(fds[1]);
  char buffer[512];
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
    r.text.append(buffer, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) r.status = WEXITSTATUS(status);
  return r;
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
  const child_result r = run_in_child(GetParam().err);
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
