#ifndef QUENDRA_SYSTEM_ERROR_CODE_HPP
#define QUENDRA_SYSTEM_ERROR_CODE_HPP

#include <quendra/system/api.hpp>
#include <quendra/system/error_code_fwd.hpp>

#include <string>
#include <system_error>

namespace quendra::system {

/// A family of error values and their texts. Categories are compared by
/// identity: there is one object per category, never copied.
class QUENDRA_SYSTEM_API error_category {
public:
  error_category(const error_category&) = delete;
  error_category& operator=(const error_category&) = delete;

  /// A short name of the category, such as "system".
  [[nodiscard]] virtual const char* name() const noexcept = 0;

  /// The text of `value` in this category.
  [[nodiscard]] virtual std::string message(int value) const = 0;

  /// The standard library category that codes of this category convert to.
  /// The default adapts this category; it lives as long as the process.
  [[nodiscard]] virtual const std::error_category& std_category() const noexcept;

protected:
  constexpr error_category() noexcept = default;
  // Not virtual and trivial: a category is never destroyed through this
  // base, and categories stay constant-initialised with no exit-time work.
  // No friends either, so GCC's -Wnon-virtual-dtor sees it out of reach.
  ~error_category() = default;
};

/// Categories compare by address.
inline bool operator==(const error_category& a, const error_category& b) noexcept {
  return &a == &b;
}
inline bool operator!=(const error_category& a, const error_category& b) noexcept {
  return &a != &b;
}
inline bool operator<(const error_category& a, const error_category& b) noexcept {
  return system_detail::category_before(&a, &b);
}

inline auto error_code::message() const { return category_->message(value_); }

/// The same value in the category's `std_category()`: lets a code convert to
/// `std::error_code` (`std::error_code e = ec;`), through the standard's own
/// conversion of the types below.
inline std::error_code make_error_code(const error_code& ec) noexcept {
  return std::error_code(ec.value(), ec.category().std_category());
}

}  // namespace quendra::system

namespace std {
/// Codes of ours are among the types that std::error_code converts from.
template <>
struct is_error_code_enum<quendra::system::error_code> : true_type {};
}  // namespace std

#endif
