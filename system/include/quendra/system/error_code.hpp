#ifndef QUENDRA_SYSTEM_ERROR_CODE_HPP
#define QUENDRA_SYSTEM_ERROR_CODE_HPP

#include <quendra/system/api.hpp>

#include <functional>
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
  return std::less<const error_category*>()(&a, &b);
}

/// The category of operating-system `errno` values. Leaves `errno` as it
/// found it; safe to call from any thread without a lock.
QUENDRA_SYSTEM_API const error_category& system_category() noexcept;

/// The category of portable `errno` values.
QUENDRA_SYSTEM_API const error_category& generic_category() noexcept;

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
  /// The category's text for the value.
  [[nodiscard]] std::string message() const { return category_->message(value_); }

  /// True when the code holds an error (a value other than 0).
  explicit operator bool() const noexcept { return value_ != 0; }

  /// The same value in the category's `std_category()`.
  operator std::error_code() const noexcept {
    return std::error_code(value_, category_->std_category());
  }

  /// Equal when both category and value are; ordered by category, then value.
  friend bool operator==(const error_code& a, const error_code& b) noexcept {
    return a.category_ == b.category_ && a.value_ == b.value_;
  }
  friend bool operator!=(const error_code& a, const error_code& b) noexcept {
    return !(a == b);
  }
  friend bool operator<(const error_code& a, const error_code& b) noexcept {
    return *a.category_ < *b.category_ ||
           (*a.category_ == *b.category_ && a.value_ < b.value_);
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
