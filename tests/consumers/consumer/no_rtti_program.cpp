// Built with -fno-rtti and linked with the static archives: this program's
// own error types have no type information, but it constructs and throws the
// library's, and its handler library, built normally, must still inspect a
// clock failure fully. The failures come from the testing companion, linked
// into the same executable, acting on a read made inside libquendra_chrono.

#include "error_handler.hpp"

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
    text += e.what();
  }
  return text;
}

}  // namespace

int main() {
  const std::string own = own_use_of_the_error_types();
  check(own.find("program: ") == 0, "the program's own system_error composes its text");

  for (const int err : {EPERM, EIO}) {
    const qc::testing::failing<qc::thread_clock> refuse(err);
    const handler_report report = inspect_clock_failure();
    check(report.caught_as_quendra_exception, "caught as quendra::exception");
    check(report.typeid_is_thrown_type, "typeid names the thrown wrapper");
    check(report.cast_to_clone_base, "dynamic_cast to clone_base");
    check(report.clone_value == err, "the clone carries the error value");
    check(report.clone_what_matches, "the clone's text equals the original's");

    bool caught = false;
    try {
      rethrow_clock_failure();
    } catch (const std::runtime_error& e) {
      caught = true;
      check(std::string(e.what()) == std::string("chrono::thread_clock: ") + std::strerror(err),
            "the rethrown clone's text names the clock and the error");
    }
    check(caught, "the clone thrown by the handler library is caught here");
  }
  // Nothing armed: the same reads succeed.
  check(qc::thread_clock::now(qs::throws()).time_since_epoch().count() > 0, "an unarmed read succeeds");
  if (failures == 0) std::puts("no_rtti_program: the handler inspected every failure fully");
  return failures == 0 ? 0 : 1;
}
