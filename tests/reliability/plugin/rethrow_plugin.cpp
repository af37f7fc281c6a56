/*
 * Reads the steady clock twice and examines each failure through a different base, then throws a
 * clone of the second to the caller. The report is filled before that throw, so the caller can
 * read it after catching.
 */
#include "rethrow_plugin.hpp"

#include <quendra/chrono/system_clocks.hpp>
#include <quendra/exception/exception.hpp>
#include <quendra/system/system_error.hpp>

#include <memory>

namespace qc = quendra::chrono;
namespace qs = quendra::system;
namespace qe = quendra::exception_detail;

extern "C" void quendra_plugin_rethrow_clone(plugin_report* report) {
  try {
    (void)qc::steady_clock::now(qs::throws());
  } catch (const qs::system_error& e) {
    report->value_as_system_error = e.code().value();
  }

  // Declared outside the try block so that the clone is still there once the handler ends.
  std::unique_ptr<const qe::clone_base> copy;
  try {
    (void)qc::steady_clock::now(qs::throws());
  } catch (const quendra::exception& e) {
    report->caught_as_quendra_exception = true;
    report->origin_unset = e.get_origin_function() == nullptr &&
                           e.get_origin_file() == nullptr && e.get_origin_line() == -1;
    // When the cast fails, copy stays empty and nothing is rethrown.
    if (const auto* base = dynamic_cast<const qe::clone_base*>(&e)) copy.reset(base->clone());
  }
  // The clone outlives the handler that made it; the unique_ptr frees it as
  // its copy leaves this module.
  if (copy) copy->rethrow();
}
