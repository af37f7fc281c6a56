/*
 * Holds the path by which a failed clock read reaches the caller. Each reporting function settles
 * on an error value, from errno, from the call's result or as given, and hands it to report(),
 * which throws for the sentinel and otherwise stores it. Those that read errno need it untouched
 * since the failure.
 */
#include "clock_read.hpp"

#include <quendra/chrono/system_clocks.hpp>

#include <quendra/system/system_error.hpp>
#include <quendra/throw_exception.hpp>

#include <cerrno>

namespace quendra {

// The key functions of the exception types and the one copy of the throw
// path and the thrown types for the whole process.
exception::exception() noexcept = default;
exception::exception(const exception&) noexcept = default;
exception::~exception() noexcept = default;
exception_detail::clone_base::~clone_base() noexcept = default;

template class exception_detail::error_info_injector<system::system_error>;
template class exception_detail::clone_impl<exception_detail::error_info_injector<system::system_error>>;
template void throw_exception<system::system_error>(const system::system_error&);

namespace chrono::chrono_detail {
namespace {

[[noreturn, gnu::noinline]] void throw_failure(int value, const system::error_category& category,
                                               const char* text) {
  throw_exception(system::system_error(value, category, text));
}

[[gnu::cold]] void report(system::error_code& ec, const system::error_category& category,
                          int value, const char* text) {
  // throw_failure doesn't return, so the sentinel itself is never assigned to.
  if (system::system_detail::is_throws(ec)) throw_failure(value, category, text);
  ec.assign(value, category);
}

}  // namespace

void report_failure(system::error_code& ec, const char* text) {
  const system::error_category& category = system::system_category();
  const int value = errno;
  report(ec, category, value, text);
}

void report_call_failure(system::error_code& ec, const char* text, long result) {
  const system::error_category& category = system::system_category();
  // A result of -13 gives 13, while -1 gives errno, or EPERM when errno is 0.
  report(ec, category, failure_value(result), text);
}

void report_error(system::error_code& ec, const char* text, int value) {
  report(ec, system::system_category(), value, text);
}

void report_read_failure(system::error_code& ec, const char* text, int result) {
  // Widening int to long keeps the sign, which failure_value needs to tell -1 and negated errno
  // values from the rest.
  report_call_failure(ec, text, result);
}

void report_tick_rate_failure(system::error_code& ec, const char* text) {
  const system::error_category& category = system::system_category();
  const int value = errno;
  report(ec, category, value != 0 ? value : EINVAL, text);
}

}  // namespace chrono::chrono_detail
}  // namespace quendra
