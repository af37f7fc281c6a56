/*
 * Provokes a clock failure through the throwing form of now() and examines it starting from
 * quendra::exception alone, reaching clone_base and system_error by dynamic_cast. Both entry
 * points share read_with_sentinel: one records its findings in the caller's report, the other
 * hands a clone on as a new exception.
 */
#include "handler.hpp"

#include <quendra/chrono/system_clocks.hpp>
#include <quendra/chrono/thread_clock.hpp>
#include <quendra/exception/exception.hpp>
#include <quendra/system/system_error.hpp>

#include <cstring>
#include <memory>
#include <typeinfo>

namespace qc = quendra::chrono;
namespace qs = quendra::system;
namespace qe = quendra::exception_detail;

namespace {

void read_with_sentinel(handler_clock clock) {
  if (clock == handler_clock::steady) {
    (void)qc::steady_clock::now(qs::throws());
  } else {
    (void)qc::thread_clock::now(qs::throws());
  }
}

}  // namespace

extern "C" void quendra_handle_clock_failure(handler_clock clock, handler_report* out) {
  handler_report& report = *out;
  try {
    read_with_sentinel(clock);
  } catch (const quendra::exception& e) {
    report.caught_as_quendra_exception = true;
    report.typeid_is_thrown_type =
        typeid(e) == typeid(qe::clone_impl<qe::error_info_injector<qs::system_error>>);
    const auto* base = dynamic_cast<const qe::clone_base*>(&e);
    // The fields not yet reached keep the values the caller gave them.
    if (base == nullptr) return;
    report.cast_to_clone_base = true;
    const std::unique_ptr<const qe::clone_base> copy(base->clone());
    if (const auto* error = dynamic_cast<const qs::system_error*>(copy.get())) {
      report.clone_value = error->code().value();
      // The reference form throws std::bad_cast if the original is not a system_error, unlike the
      // pointer casts above.
      const auto& original = dynamic_cast<const qs::system_error&>(e);
      report.clone_what_matches = std::strcmp(error->what(), original.what()) == 0;
    }
  }
}

extern "C" void quendra_rethrow_clock_failure(handler_clock clock) {
  std::unique_ptr<const qe::clone_base> copy;
  try {
    read_with_sentinel(clock);
  } catch (const quendra::exception& e) {
    if (const auto* base = dynamic_cast<const qe::clone_base*>(&e)) copy.reset(base->clone());
  }
  // Thrown after the handler has ended, so the clone must carry the error without the caught
  // object.
  if (copy) copy->rethrow();
}
