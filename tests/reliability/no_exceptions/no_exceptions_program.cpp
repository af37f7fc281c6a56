// Built with -fno-exceptions. The headers compile and error codes work; what
// the library throws finds no handler here and ends the program in
// std::terminate, and throw_exception of a type the library has no instance
// for ends it with std::abort. Each case runs in a child process.

#include <quendra/chrono/system_clocks.hpp>
#include <quendra/system/system_error.hpp>
#include <quendra/throw_exception.hpp>

#include "os_shim.hpp"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include <sys/wait.h>
#include <unistd.h>

namespace qc = quendra::chrono;
namespace qs = quendra::system;

namespace {

constexpr int terminated = 3;  // the child's exit status from std::terminate

struct plain_error {
  int value;
};

void read_with_sentinel() {
  quendra_test::fail_clock(CLOCK_MONOTONIC, EIO);
  (void)qc::steady_clock::now(qs::throws());
}
void throw_system_error() {
  quendra::throw_exception(qs::system_error(EIO, qs::system_category(), "program"));
}
void throw_plain_error() { quendra::throw_exception(plain_error{1}); }

// How a child running `body` ended: its exit status, or minus the signal.
int run_in_child(void (*body)()) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::alarm(10);
    std::set_terminate([] { ::_exit(terminated); });
    body();
    ::_exit(0);
  }
  int status = 0;
  if (pid == -1 || ::waitpid(pid, &status, 0) != pid) return -1000;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

struct case_row {
  const char* name;
  void (*body)();
  int expected;
};

}  // namespace

int main() {
  int failures = 0;

  qs::error_code ec;
  quendra_test::fail_clock(CLOCK_MONOTONIC, EIO);
  (void)qc::steady_clock::now(ec);
  if (ec.value() != EIO) {
    std::fprintf(stderr, "FAILED: now(ec) stores the failure, got %d\n", ec.value());
    ++failures;
  }
  quendra_test::reset();

  const case_row cases[] = {
      {"now(throws()) terminates", read_with_sentinel, terminated},
      {"throw_exception(system_error) terminates", throw_system_error, terminated},
      {"throw_exception(other type) aborts", throw_plain_error, -SIGABRT},
  };
  for (const case_row& c : cases) {
    const int ended = run_in_child(c.body);
    if (ended != c.expected) {
      std::fprintf(stderr, "FAILED: %s: ended with %d, expected %d\n", c.name, ended, c.expected);
      ++failures;
    }
  }
  if (failures == 0) std::puts("every failure ended the program as documented");
  return failures == 0 ? 0 : 1;
}
