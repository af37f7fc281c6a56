#ifndef QUENDRA_THROW_EXCEPTION_HPP
#define QUENDRA_THROW_EXCEPTION_HPP

#include <quendra/chrono/api.hpp>
#include <quendra/exception/exception.hpp>
#include <quendra/system/system_error.hpp>

#include <cstdlib>
#include <type_traits>

namespace quendra {

/// Throws a copy of `e`, in the most useful form `E` allows; `e` is not changed.
///
/// - An `E` that is neither of the below (`system_error` among them):
///   `clone_impl<error_info_injector<E>>`, which every handler can also catch
///   as `quendra::exception` and `exception_detail::clone_base`.
/// - An `E` that already derives from `quendra::exception`: `clone_impl<E>`,
///   cloneable and with `E`'s own `quendra::exception` part (its origin and a
///   duplicate of its error information).
/// - An `E` that already derives from `clone_base`, a `final` class (which
///   cannot be derived from) and a type that is not a class: `e` as it is.
///
/// In code built without exceptions (-fno-exceptions) this compiles too: for
/// `system_error` it calls the library's instance, which throws (with no
/// handler the program ends in std::terminate); for any other `E` it ends the
/// program with std::abort().
template <class E>
[[noreturn]] QUENDRA_CHRONO_API void throw_exception(const E& e) {
#if !defined(__cpp_exceptions)
  (void)e;
  std::abort();
#else
  using exception_detail::clone_base;
  using exception_detail::clone_impl;
  using exception_detail::error_info_injector;
  if constexpr (!std::is_class_v<E> || std::is_final_v<E> || std::is_base_of_v<clone_base, E>) {
    throw e;
  } else if constexpr (std::is_base_of_v<exception, E>) {
    throw clone_impl<E>(e);
  } else {
    throw clone_impl<error_info_injector<E>>(error_info_injector<E>(e));
  }
#endif
}

// Instantiated in the library, which throws every clock failure through it.
extern template void throw_exception<system::system_error>(const system::system_error&);

}  // namespace quendra

#endif
