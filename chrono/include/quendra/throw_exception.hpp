#ifndef QUENDRA_THROW_EXCEPTION_HPP
#define QUENDRA_THROW_EXCEPTION_HPP

#include <quendra/chrono/api.hpp>
#include <quendra/exception/exception.hpp>
#include <quendra/system/system_error.hpp>

namespace quendra {

/// Throws a copy of `e` that every handler can also catch as
/// `quendra::exception` and `exception_detail::clone_base`. `e` is not changed.
template <class E>
[[noreturn]] QUENDRA_CHRONO_API void throw_exception(const E& e) {
  throw exception_detail::clone_impl<exception_detail::error_info_injector<E>>(
      exception_detail::error_info_injector<E>(e));
}

// Instantiated in the library, which throws every clock failure through it.
extern template void throw_exception<system::system_error>(const system::system_error&);

}  // namespace quendra

#endif
