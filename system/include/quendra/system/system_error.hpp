#ifndef QUENDRA_SYSTEM_SYSTEM_ERROR_HPP
#define QUENDRA_SYSTEM_SYSTEM_ERROR_HPP

#include <quendra/system/api.hpp>
#include <quendra/system/error_code.hpp>

#include <stdexcept>
#include <string>

namespace quendra::system {

/// An operating-system failure: an error code and a short text naming where
/// it happened. The full message ("text: category message") is composed on
/// the first `what()`, so building and throwing one costs only string copies.
///
/// Any number of threads may call `what()` on one object and copy it at once
/// (an exception rethrown from one `std::exception_ptr` in several threads):
/// the cache is filled once under a lock chosen by the object's address.
class QUENDRA_SYSTEM_API system_error : public std::runtime_error {
public:
  /// Failure `value` in `category`; `text` names where it happened. Out of
  /// line: the std::string it makes would be compiled in every includer.
  system_error(int value, const error_category& category, const char* text);

  /// Copies the base text, the code and the composed text if there is one:
  /// a copy made while another thread composes sees the whole text or none.
  system_error(const system_error& other);
  system_error& operator=(const system_error& other);
  /// Defined in libquendra_system, which alone emits the vtable and the type
  /// information: no user's translation unit (even one built -fno-rtti) does.
  ~system_error() override;

  /// The value and category given at construction.
  [[nodiscard]] const error_code& code() const noexcept { return stored_code; }

  /// The base text, ": " when that text is not empty, then the category's
  /// message for the value. Never throws: if composing fails, returns the base
  /// text and leaves the cache empty so that a later call tries again. The
  /// text lives as long as the object.
  [[nodiscard]] const char* what() const noexcept override;

private:
  error_code stored_code;
  mutable std::string what_cache;
};

}  // namespace quendra::system

#endif
