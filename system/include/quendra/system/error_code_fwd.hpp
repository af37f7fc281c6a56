#ifndef QUENDRA_SYSTEM_ERROR_CODE_FWD_HPP
#define QUENDRA_SYSTEM_ERROR_CODE_FWD_HPP

// error_code, system_category() and throws(), with error_category only
// declared: what the clock headers need to pass a failure on, without the
// standard library's <system_error> and <string>. <quendra/system/error_code.hpp>
// completes error_category, error_code::message() and the conversion to
// std::error_code.

#include <quendra/system/api.hpp>

#include <cstdint>

namespace quendra::system {

class error_category;

// Not declared const or pure: a program may interpose either function, and a
// clock's failure branch must call system_category() afresh and take errno
// only after it returns, which an optimiser told "no memory touched" may
// reorder or drop.

/// The category of operating-system `errno` values. Leaves `errno` as it
/// found it; safe to call from any thread without a lock.
QUENDRA_SYSTEM_API const error_category& system_category() noexcept;

/// The category of portable `errno` values.
QUENDRA_SYSTEM_API const error_category& generic_category() noexcept;

namespace system_detail {

/// The total order of categories: by address, compared as integers.
inline bool category_before(const error_category* a, const error_category* b) noexcept {
  return reinterpret_cast<std::uintptr_t>(a) < reinterpret_cast<std::uintptr_t>(b);
}

}  // namespace system_detail

/// An error value and its category. Exactly these two members, in this
/// order: the value, then the category's address.
class error_code {
public:
  /// Value 0 in the system category: no error.
  error_code() noexcept : value_(0), category_(&system_category()) {}
  /// `value` in `category`.
  error_code(int value, const error_category& category) noexcept
      : value_(value), category_(&category) {}

  /// Now `value` in `category`.
  void assign(int value, const error_category& category) noexcept {
    value_ = value;
    category_ = &category;
  }
  /// Back to value 0 in the system category.
  void clear() noexcept { assign(0, system_category()); }

  /// The error value; 0 means no error.
  [[nodiscard]] int value() const noexcept { return value_; }
  /// The category the value belongs to.
  [[nodiscard]] const error_category& category() const noexcept { return *category_; }
  /// The category's text for the value, a `std::string`. Defined with the
  /// category in `<quendra/system/error_code.hpp>`, which a caller includes.
  [[nodiscard]] auto message() const;

  /// True when the code holds an error (a value other than 0).
  explicit operator bool() const noexcept { return value_ != 0; }

  /// Equal when both category and value are; ordered by category, then value.
  friend bool operator==(const error_code& a, const error_code& b) noexcept {
    return a.category_ == b.category_ && a.value_ == b.value_;
  }
  friend bool operator!=(const error_code& a, const error_code& b) noexcept {
    return !(a == b);
  }
  friend bool operator<(const error_code& a, const error_code& b) noexcept {
    return system_detail::category_before(a.category_, b.category_) ||
           (a.category_ == b.category_ && a.value_ < b.value_);
  }

private:
  int value_;
  const error_category* category_;
};

/// The throwing sentinel: a reference whose address is zero. Hand it to a
/// clock's `now(error_code&)` to have a failure thrown as `system_error`.
/// Defined out of line so that no caller's optimiser sees the null address.
QUENDRA_SYSTEM_API error_code& throws() noexcept;

namespace system_detail {

/// True when `ec` is the throwing sentinel. The address passes through an
/// empty asm so that neither compiler may assume a reference is non-null and
/// fold the test away.
inline bool is_throws(const error_code& ec) noexcept {
  const error_code* address = &ec;
  __asm__("" : "+r"(address));
  return address == nullptr;
}

}  // namespace system_detail

}  // namespace quendra::system

#endif
