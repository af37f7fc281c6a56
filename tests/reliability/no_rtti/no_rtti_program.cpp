// Built with -fno-rtti: this program's own error types have no type
// information, but it constructs and throws the library's. A handler in a
// library built normally must still inspect a clock failure fully.

#include "handler.hpp"

#include <quendra/system/system_error.hpp>
#include <quendra/throw_exception.hpp>

#include "os_shim.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

namespace qs = quendra::system;

namespace {

int failures = 0;

void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "FAILED: %s\n", what);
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

}  // namespace

int main() {
  const std::string own = own_use_of_the_error_types();
  check(own.find("program: ") == 0, "the program's own system_error composes its text");

  const quendra_test::scoped_shim shim;
  for (const int err : {EPERM, EIO}) {
    quendra_test::fail_clock(CLOCK_MONOTONIC, err);
    handler_report report;
    quendra_handle_clock_failure(&report);
    check(report.caught_as_quendra_exception, "caught as quendra::exception");
    check(report.typeid_is_thrown_type, "typeid names the thrown wrapper");
    check(report.cast_to_clone_base, "dynamic_cast to clone_base");
    check(report.clone_value == err, "the clone carries the error value");
    check(report.clone_what_matches, "the clone's text equals the original's");
  }
  if (failures == 0) std::puts("handler inspected every failure fully");
  return failures == 0 ? 0 : 1;
}
