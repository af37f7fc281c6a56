// Built with -fno-rtti: this program's own error types have no type
// information, but it constructs and throws the library's. A handler in a
// library built normally must still inspect a clock failure fully. The
// failures come from the testing companion linked into the program.

#include "handler.hpp"

#include <quendra/chrono/testing.hpp>
#include <quendra/system/system_error.hpp>
#include <quendra/throw_exception.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

namespace qc = quendra::chrono;
namespace qs = quendra::system;

namespace {

int failures = 0;

void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "no_rtti_program: FAILED: %s\n", what);
  ++failures;
}

// Builds and throws the library's types in this translation unit, so that
// nothing of them is left for the compiler to decide not to emit.
[[gnu::noinline]] std::string own_use_of_the_error_types() {
  const qs::system_error local(EBUSY, qs::system_category(), "program");
  std::string text = local.what();
  try {
    quendra::throw_exception(local);
  } catch (const std::runtime_error& e) {
    // Not caught as system_error: that would give this program its own copy
    // of the type information, which AddressSanitizer's global checks take
    // for an overflow when the library's copy is the same object.
    text += e.what();
  }
  return text;
}

// The handler inspects and rethrows each failure of `Clock`, whose text
// starts with `name`.
template <class Clock>
void check_failures_of(handler_clock clock, const char* name) {
  for (const int err : {EPERM, EIO}) {
    const qc::testing::failing<Clock> refuse(err);
    handler_report report;
    quendra_handle_clock_failure(clock, &report);
    check(report.caught_as_quendra_exception, "caught as quendra::exception");
    check(report.typeid_is_thrown_type, "typeid names the thrown wrapper");
    check(report.cast_to_clone_base, "dynamic_cast to clone_base");
    check(report.clone_value == err, "the clone carries the error value");
    check(report.clone_what_matches, "the clone's text equals the original's");

    bool caught = false;
    try {
      quendra_rethrow_clock_failure(clock);
    } catch (const std::runtime_error& e) {
      caught = true;
      check(std::string(e.what()) == std::string(name) + ": " + std::strerror(err),
            "the rethrown clone's text names the clock and the error");
    }
    check(caught, "the clone thrown by the handler library is caught here");
  }
  // Nothing armed: the same reads succeed.
  check(Clock::now(qs::throws()).time_since_epoch().count() > 0, "an unarmed read succeeds");
}

}  // namespace

int main() {
  const std::string own = own_use_of_the_error_types();
  check(own.find("program: ") == 0, "the program's own system_error composes its text");

  check_failures_of<qc::steady_clock>(handler_clock::steady, "chrono::steady_clock");
  check_failures_of<qc::thread_clock>(handler_clock::thread, "chrono::thread_clock");
  if (failures == 0) std::puts("no_rtti_program: the handler inspected every failure fully");
  return failures == 0 ? 0 : 1;
}
